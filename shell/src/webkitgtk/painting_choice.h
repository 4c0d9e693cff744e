#pragma once

#include <filesystem>

namespace shell::webkitgtk {

// How the web processes paint.
struct Painting {
    // Skia paints on the CPU rather than through GL.
    bool on_cpu = false;
    // The page's layers are composited through GL.
    bool composited = true;
};

// Whether `folder` (the machine's /dev/dri) holds a GPU render node.
bool has_gpu_render_node(std::filesystem::path const& folder);

// Chooses how the web processes this program starts paint (call before the first one starts), given
// the folder of the machine's render nodes: the user's own setting of WebKit's switch stands; without
// one, they paint on the CPU on a machine without a GPU render node, whose GL would be a software one,
// and there they composite nothing through GL either.
Painting choose_painting(std::filesystem::path const& render_nodes = "/dev/dri");

}
