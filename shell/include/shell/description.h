#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Identity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

struct WindowRecord {
    std::string label;
    std::string page;
    // Shown instead of the page when its web process died again soon after a restart.
    std::string stopped_page;
    std::string title;
    double inner_width = 800.0;
    double inner_height = 600.0;
    bool resizable = true;
    bool decorated = true;
    bool visible = true;
    bool focused = true;
    bool file_drop = true;
};

// One embedded user-interface file: its request path ("/index.html") and its bytes as one brotli stream.
struct EmbeddedAsset {
    std::string_view path;
    std::span<std::uint8_t const> brotli;
};

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// One command of a plugin or of the shell's core that a window may call ("fs.read_file"), with the
// address patterns its URL argument must match when the command takes one ("https://**").
struct Grant {
    std::string command;
    std::vector<std::string> url_scopes;
};

struct PermissionTable {
    std::string window;
    std::vector<Grant> grants;
};

// Everything fixed about the application: built once at start, read-only afterwards.
struct Description {
    Identity identity;
    std::vector<WindowRecord> windows;
    std::span<EmbeddedAsset const> assets;
    std::vector<std::string> page_scripts;
    WindowIcon icon;
    std::vector<PermissionTable> permissions;
};

// The shell's page API: the core script that creates window.__SHELL__, then one namespace script per
// named plugin, each adding its namespace only when the core object exists.
std::vector<std::string> page_api_scripts(std::vector<std::string_view> const& plugin_names);

}
