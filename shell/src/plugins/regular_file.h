#pragma once

#include "shell/bytes.h"
#include "shell/result.h"

#include <cstdint>
#include <string>

namespace shell {

// Reads a whole regular file. Anything else (a folder, a device, a FIFO) and a file over the limit are
// refused before a byte is read; opening never blocks, so a FIFO with no writer cannot hang a worker.
Result<Bytes> read_regular_file(std::string const& path, std::uint64_t size_limit);

}
