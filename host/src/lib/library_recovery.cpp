/*
 * Gives book files that lost their database row a new one, using only the file's name and its
 * attributes. reattach_stored_books reads the ids that still have rows, walks the books folder and
 * passes each unknown regular file's name to stored_book_name. A name that parses becomes an
 * inserted row; one that does not is only reported. Running it again adds nothing for files that
 * already got their row.
 */
#include "library_recovery.h"

#include <chrono>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace orvel {

namespace {

// The extensions a stored book can have, with the reader's format code of each.
constexpr std::pair<std::string_view, std::string_view> BOOK_EXTENSIONS[] = {
    {"pdf", "pdf"}, {"epub", "epub"}, {"txt", "txt"}, {"md", "md"}, {"doc", "docx"}, {"docx", "docx"},
    {"mobi", "mobi"}, {"azw", "mobi"}, {"azw3", "mobi"}, {"fb2", "fb2"}, {"cbz", "cbz"}, {"html", "html"},
    {"htm", "html"},
};

bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Leading underscores vanish, a run of them becomes one space, and a trailing space is cut:
// "__a__b_" gives "a b".
std::string words_of(std::string_view cleaned)
{
    std::string title;
    for (char c : cleaned) {
        if (c == '_') {
            if (!title.empty() && title.back() != ' ')
                title += ' ';
        } else {
            title += c;
        }
    }
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    return title;
}

// Whole milliseconds since the epoch, the rest cut off: 12 s and 345678901 ns give 12345.
std::int64_t milliseconds(struct timespec const& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

}

// Works from the end, since the cleaned name may itself hold underscores and digits.
// "my_book__2__pdf_48213" splits at the last underscore into the size 48213 and "my_book__2__pdf";
// taking off "_pdf" leaves the stem "my_book__2_", hence the name "my_book__2_.pdf" and the title
// "my book 2". The size is only checked for being digits.
std::optional<StoredBookName> stored_book_name(std::string_view id)
{
    auto const last = id.rfind('_');
    if (last == std::string_view::npos || last + 1 == id.size())
        return std::nullopt;
    for (char c : id.substr(last + 1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    auto const cleaned = id.substr(0, last);
    for (char c : cleaned) {
        if (c != '_' && !is_lower_alnum(c))
            return std::nullopt;
    }
    for (auto const& [extension, type] : BOOK_EXTENSIONS) {
        std::string const ending = "_" + std::string(extension);
        // The strict comparison refuses a name that is nothing but the ending, such as "_pdf". As
        // the ending includes its underscore, "_doc" cannot match "x_docx", and the order of the
        // table does not matter.
        if (cleaned.size() > ending.size() && cleaned.ends_with(ending)) {
            auto const stem = cleaned.substr(0, cleaned.size() - ending.size());
            auto title = words_of(stem);
            // A stem of underscores alone has no words, so the stem itself serves as the title.
            return StoredBookName{std::string(stem) + "." + std::string(extension),
                title.empty() ? std::string(stem) : title, std::string(type)};
        }
    }
    return std::nullopt;
}

shell::Result<shell::Json> reattach_stored_books(shell::SqlConnection& library, std::filesystem::path const& data_folder)
{
    auto const books = data_folder / "books";
    shell::Json reattached = shell::Json::array();
    shell::Json not_in_library = shell::Json::array();
    shell::Json const report_of_nothing
        = {{"reattachedBooks", reattached}, {"booksNotInLibrary", not_in_library}, {"booksFolder", books.string()}};
    std::error_code error;
    std::filesystem::directory_iterator entries(books, error);
    if (error)
        return report_of_nothing; // no books folder: nothing was stored

    std::set<std::string> ids;
    for (auto const& row : SHELL_TRY(library.select("SELECT id FROM library", shell::Json::array())))
        ids.insert(row["id"].get<std::string>());

    // Collected into a set first, so that rows and reports follow the order of the names and not
    // that of the directory.
    std::set<std::string> names;
    for (auto const& entry : entries)
        names.insert(entry.path().filename().string());
    for (auto const& id : names) {
        // The temporary files of writes under way or cut short are no books.
        if (id.starts_with(".") || ids.contains(id))
            continue;
        struct stat status {};
        // lstat does not follow links, so links are passed over like folders and files that have
        // just vanished, without being reported.
        if (::lstat((books / id).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        auto const book = stored_book_name(id);
        if (!book) {
            not_in_library.push_back(id);
            continue;
        }
        // The file's modification time stands in for both added_at and last_opened, as the true
        // times went with the row.
        auto const time = milliseconds(status.st_mtim);
        shell::Json const values = {id, book->name, book->title, book->file_type, static_cast<std::int64_t>(status.st_size),
            time, time};
        // A failed insert ends the whole step with its error, and no report is returned.
        SHELL_TRY(library.execute("INSERT INTO library (id, name, title, file_type, size, added_at, last_opened, "
                                  "disk_stored, needs_reopen) VALUES (?, ?, ?, ?, ?, ?, ?, 1, 0)",
            values));
        reattached.push_back(id);
    }
    return shell::Json{{"reattachedBooks", reattached}, {"booksNotInLibrary", not_in_library}, {"booksFolder", books.string()}};
}

}
