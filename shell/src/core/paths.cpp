#include "shell/paths.h"

#include <cstdlib>

namespace shell {

namespace {

std::filesystem::path home_dir()
{
    char const* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

// An XDG base directory: the variable when it holds an absolute path, else the default under HOME.
std::filesystem::path xdg_dir(char const* variable, char const* default_below_home)
{
    char const* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    return home_dir() / default_below_home;
}

}

Paths Paths::for_identifier(std::string_view identifier)
{
    return Paths{
        .app_data_dir = xdg_dir("XDG_DATA_HOME", ".local/share") / identifier,
        .webview_data_dir = xdg_dir("XDG_STATE_HOME", ".local/state") / identifier,
        .temp_dir = std::filesystem::temp_directory_path(),
    };
}

}
