#pragma once

#include "shell/plugin.h"

#include <cstdint>

namespace shell {

// Reads files and folders by path for the page: read_file (raw bytes), read_text_file, read_dir and
// exists. A relative path is taken from the working directory. There is no command that writes, creates,
// removes or renames anything, so the page can read any file but change none through this plugin.
class FsPlugin final : public Plugin {
public:
    // The largest file read_file and read_text_file hand to the page: far above any book, and a bound on
    // the memory one call may take.
    static constexpr std::uint64_t max_file_size = 256ull * 1024 * 1024;

    std::string_view name() const override { return "fs"; }
    bool handle(std::string_view command, Invocation& call, Context& context) override;
};

}
