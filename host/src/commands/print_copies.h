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

// Writes the print copy into the program's runtime folder and opens it with the system's default handler.
shell::Result<std::filesystem::path> open_print_file(shell::Context& context, std::string_view title, shell::ByteFile const& bytes);

void print_open(shell::Invocation& call, shell::Context& context);
void print_open_stored(shell::Invocation& call, shell::Context& context);

}
