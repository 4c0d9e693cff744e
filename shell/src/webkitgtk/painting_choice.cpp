#include "painting_choice.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace shell::webkitgtk {

namespace {

// WebKit's own switch; its web processes inherit the program's environment.
constexpr char CPU_PAINTING[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}

bool has_gpu_render_node(std::filesystem::path const& folder)
{
    std::error_code failure;
    for (std::filesystem::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure)) {
        if (entry->path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}

// Skia paints through GL by default. Without a GPU that GL is a software rasteriser, and painting
// through it held the page's frames for over a second at every start (its shaders compiled in
// software on first use): a book opened then waited that long for its first page. Skia's own CPU
// painting has no such cost. Layers composited through that software GL bring nothing either, and
// the compositor's GL held 50-90 MiB more of the web process's memory while a long PDF loaded.
Painting choose_painting(std::filesystem::path const& render_nodes)
{
    bool const gpu = has_gpu_render_node(render_nodes);
    bool on_cpu = !gpu;
    if (char const* chosen = std::getenv(CPU_PAINTING))
        on_cpu = std::string_view(chosen) != "0";
    else if (on_cpu)
        setenv(CPU_PAINTING, "1", 0);
    return { on_cpu, gpu || !on_cpu };
}

}
