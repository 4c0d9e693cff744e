/*
 * Words a system error number as its message followed by the number.
 */
#include "shell/os_error.h"

#include <cstring>

namespace shell {

std::string os_error_text(int error_number)
{
    return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

}
