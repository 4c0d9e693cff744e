#pragma once

#include "shell/byte_file.h"
#include "shell/bytes.h"
#include "shell/result.h"

#include <cstdint>
#include <string>

namespace shell {

// Opens a regular file for reading whole. Anything else (a folder, a device, a FIFO) and a file over the
// limit are refused before a byte is read; opening never blocks, so a FIFO with no writer cannot hang a
// worker. The size at opening is the payload: a file that grows meanwhile is cut there, one that shrinks
// ends early.
Result<ByteFile> open_regular_file(std::string const& path, std::uint64_t size_limit);

// Reads such a file into memory.
Result<Bytes> read_regular_file(std::string const& path, std::uint64_t size_limit);

}
