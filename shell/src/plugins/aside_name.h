#pragma once

#include <filesystem>
#include <string_view>

namespace shell {

// The name under which a damaged file is kept beside where it was: "<name>.<mark>-<UTC time>", with a
// counter when one from the same second is already there (a companion file with that name and a suffix
// counts too).
std::filesystem::path aside_name(std::filesystem::path const& path, std::string_view mark,
    std::initializer_list<std::string_view> companion_suffixes = {});

}
