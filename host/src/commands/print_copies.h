#pragma once

#include "shell/byte_file.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace orvel {

// Each character of the title stays when it is a letter (the Unicode Alphabetic property), a number (a
// decimal digit, letter number or other number), a space, "-" or "_", and becomes "_" otherwise.
std::string sanitize_print_name(std::string_view title);

// The print copy's file name: the trimmed, sanitised title cut to fit a file name, then ".pdf";
// "book.pdf" for an empty stem.
std::string print_file_name(std::string_view title);

// The folder of print copies: `Orvel` under the temporary directory, which other users share, so it
// must be the user's own: created 0700, and refused when it is a link or has another owner or mode.
shell::Result<std::filesystem::path> print_copy_dir(std::filesystem::path const& temp_dir);
// The same folder without making it: an error when it is missing or not the user's private folder.
shell::Result<std::filesystem::path> existing_print_copy_dir(std::filesystem::path const& temp_dir);

// Writes the print copy and opens it with the system's default handler.
shell::Result<std::filesystem::path> open_print_file(shell::Context& context, std::string_view title, shell::ByteFile const& bytes);

void print_open(shell::Invocation& call, shell::Context& context);
void print_open_stored(shell::Invocation& call, shell::Context& context);

}
