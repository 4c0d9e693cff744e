#include "shell/paths.h"

#include <cstdlib>

namespace shell {

namespace {

// TMPDIR when it names a folder, else /tmp: the library's look-up throws for a TMPDIR that names none,
// and the program did not start at all.
std::filesystem::path temporary_dir()
{
    std::error_code failure;
    auto path = std::filesystem::temp_directory_path(failure);
    return failure ? std::filesystem::path("/tmp") : path;
}

std::filesystem::path home_dir()
{
    char const* home = std::getenv("HOME");
    return home && *home ? std::filesystem::path(home) : temporary_dir();
}

// An XDG base directory: the variable when it holds an absolute path, else the default under HOME.
std::filesystem::path xdg_dir(char const* variable, char const* default_below_home)
{
    char const* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    return home_dir() / default_below_home;
}

// The runtime directory has no default: without the variable there is none.
std::filesystem::path xdg_runtime_dir()
{
    char const* value = std::getenv("XDG_RUNTIME_DIR");
    return value && *value == '/' ? std::filesystem::path(value) : std::filesystem::path();
}

}

Paths Paths::for_identifier(std::string_view identifier)
{
    return Paths{
        .app_data_dir = xdg_dir("XDG_DATA_HOME", ".local/share") / identifier,
        .webview_data_dir = xdg_dir("XDG_STATE_HOME", ".local/state") / identifier,
        .temp_dir = temporary_dir(),
        .runtime_dir = xdg_runtime_dir(),
    };
}

}
