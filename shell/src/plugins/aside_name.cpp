/*
 * Builds a timestamped sibling name and probes the disk until neither it nor it with a companion
 * suffix is found.
 */
#include "aside_name.h"

#include <chrono>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace shell {

namespace {

bool path_exists(std::filesystem::path const& path)
{
    struct stat status {};
    // lstat does not follow links, so a link whose target is gone still counts as taken.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string utc_timestamp()
{
    auto const now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts {};
    ::gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}

std::filesystem::path aside_name(
    std::filesystem::path const& path, std::string_view mark, std::initializer_list<std::string_view> companion_suffixes)
{
    auto const base = path.string() + "." + std::string(mark) + "-" + utc_timestamp();
    auto taken = [&](std::string const& name) {
        if (path_exists(name))
            return true;
        for (auto suffix : companion_suffixes) {
            if (path_exists(name + std::string(suffix)))
                return true;
        }
        return false;
    };
    std::string aside = base;
    // The bare base is tried first; when it is taken the next candidates end in "-2", "-3" and so
    // on.
    for (int counter = 2; taken(aside); ++counter)
        aside = base + "-" + std::to_string(counter);
    return aside;
}

}
