#pragma once

#include <filesystem>

namespace shell::webkitgtk {

// Whether `folder` (the machine's /dev/dri) holds a GPU render node.
bool has_gpu_render_node(std::filesystem::path const& folder);

// Chooses how the web processes this program starts paint (call before the first one starts), and
// answers whether they paint with Skia on the CPU: the user's own setting of WebKit's switch stands;
// without one, they do on a machine without a GPU render node, whose GL would be a software one.
bool choose_painting();

}
