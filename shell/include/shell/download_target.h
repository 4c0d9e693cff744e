#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Where a download from the page lands: the user's download folder, under the name the page
// suggested reduced to one plain file name, and never over a file that is already there.

// The configured download folder when it is an absolute path, else ~/Downloads.
std::filesystem::path download_folder(std::optional<std::string> const& configured, std::filesystem::path const& home);

// The last component of a suggested name, without control characters and leading dots; "download"
// when nothing is left. Never a path, never hidden, at most 255 bytes.
std::string plain_download_name(std::string_view suggested);

// folder/name, or folder/"stem (n).ext" with the smallest n for which taken answers false; nullopt
// when every candidate up to a bound is taken.
std::optional<std::filesystem::path> free_download_path(std::filesystem::path const& folder, std::string const& name,
    std::function<bool(std::filesystem::path const&)> const& taken);

}
