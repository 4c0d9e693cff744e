#pragma once

#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/result.h"

#include <filesystem>
#include <string_view>

namespace orvel {

// A book id names one stored file: one plain file-name component, never a path.
bool is_valid_book_id(std::string_view id);
std::string book_id_refusal_text(std::string_view id);

// The books directory under the application data directory.
shell::Result<std::filesystem::path> books_dir(shell::Context& context);

// The stored file of a valid id, or the refusal / resolver error.
shell::Result<std::filesystem::path> stored_book_path(shell::Context& context, std::string_view id);

void book_save(shell::Invocation& call, shell::Context& context);
void book_load(shell::Invocation& call, shell::Context& context);
void book_delete(shell::Invocation& call, shell::Context& context);
void book_exists(shell::Invocation& call, shell::Context& context);

}
