/*
 * Prints one line to standard error, flushes it and ends through std::_Exit, which skips
 * destructors and atexit handlers.
 */
#include "fatal.h"

#include <cstdio>
#include <cstdlib>

namespace orvel {

void fatal(std::string_view message)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(FATAL_EXIT_CODE);
}

}
