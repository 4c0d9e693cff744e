#pragma once

#include "shell/json.h"
#include "shell/result.h"
#include "sql_connection.h"

#include <filesystem>
#include <string_view>

namespace orvel {

// What a stored book file's name tells of its book: a book id is the cleaned file name (ASCII letters
// and digits, everything else an underscore, lower-cased), an underscore and the size, and the cleaned
// name ends in the extension. Empty when the name is no book id of a type the reader opens.
struct StoredBookName {
    std::string name;      // the file name as near as the id gives it back: "my_book__2_.pdf"
    std::string title;     // the words of the name: "my book 2"
    std::string file_type; // the reader's format code: "pdf"
};
std::optional<StoredBookName> stored_book_name(std::string_view id);

// After the library's rows were read back from a damaged database: each stored book file whose id has
// no row gets a minimal record of a stored book (its name, title and type from the id, its size and
// time from the file), and stored files whose names are no book id are listed, never touched. Answers
// {"reattachedBooks": [ids], "booksNotInLibrary": [file names], "booksFolder": path}.
shell::Result<shell::Json> reattach_stored_books(shell::SqlConnection& library, std::filesystem::path const& data_folder);

}
