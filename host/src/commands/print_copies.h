#pragma once

#include "shell/byte_file.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/paths.h"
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

// Where print copies go: `Orvel` in the user's runtime directory when there is one of the user's
// own, else `Orvel-{uid}` in the temporary directory, which other users share: a folder another
// user made there under the plain name never stands in the way.
std::filesystem::path print_copy_location(shell::Paths const& paths);

// The folder of print copies, which must be the user's own: created 0700, and refused when it is a
// link or has another owner or mode.
shell::Result<std::filesystem::path> print_copy_dir(shell::Paths const& paths);
// The same folder without making it: an error when it is missing or not the user's private folder.
shell::Result<std::filesystem::path> existing_print_copy_dir(shell::Paths const& paths);

// Writes the print copy and opens it with the system's default handler.
shell::Result<std::filesystem::path> open_print_file(shell::Context& context, std::string_view title, shell::ByteFile const& bytes);

void print_open(shell::Invocation& call, shell::Context& context);
void print_open_stored(shell::Invocation& call, shell::Context& context);

}
