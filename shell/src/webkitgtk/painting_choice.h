#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace shell::webkitgtk {

// Whether this program should set the web view to paint with Skia on the CPU: when the user has not
// set WebKit's switch either way (their setting always stands), and the machine has no GPU render
// node (GL would then be Mesa's software rasteriser).
bool should_switch_to_cpu_painting(std::optional<std::string> const& chosen, std::filesystem::path const& render_nodes);

// Makes that choice for the web processes this program starts; call before the first one starts.
void choose_painting();

}
