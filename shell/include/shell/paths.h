#pragma once

#include <filesystem>
#include <string_view>

namespace shell {

// Where the application keeps its files, after the XDG base directory rules.
struct Paths {
    std::filesystem::path app_data_dir;    // $XDG_DATA_HOME/<identifier>: database, books, store files
    std::filesystem::path webview_data_dir; // $XDG_STATE_HOME/<identifier>: the web view's profile
    std::filesystem::path temp_dir;
    std::filesystem::path runtime_dir;     // $XDG_RUNTIME_DIR when it is an absolute path, else empty

    static Paths for_identifier(std::string_view identifier);
};

}
