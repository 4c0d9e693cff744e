#pragma once

#include <string_view>

namespace orvel {

inline constexpr int FATAL_EXIT_CODE = 101;

// Writes the message to standard error and ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message);

}
