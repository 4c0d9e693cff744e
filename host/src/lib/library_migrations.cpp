/*
 * Supplies the SQL that brings the library database to its present form, as four scripts with
 * rising version numbers. The first creates the tables and indexes, and each later one adds a
 * single column to library. The full shape of that table is therefore the first script plus
 * read_status, custom_cover and modified_at.
 */
#include "library_migrations.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace orvel {

namespace {

// Every line of a migration ends in CR LF: the text of a migration, once shipped, is fixed to the byte.
std::string script(std::initializer_list<std::string_view> lines)
{
    // Two lines "a" and "b" become a, CR LF, b, CR LF: the last line gets its ending too, and an
    // empty line is a bare CR LF.
    std::string text;
    for (auto line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}

// A column added to the first script would never reach an existing database, because CREATE TABLE
// IF NOT EXISTS skips a table that is already there. The later scripts have no such guard: SQLite
// refuses to add a column that exists, so each must run once only, after the table has been
// created.
std::vector<shell::SqlMigration> library_migrations()
{
    // The tables refer to each other by value only: book_key is declared without a foreign key, so
    // SQLite itself neither checks it nor removes highlights, bookmarks or sessions along with a
    // book. Rows that exist when versions 2 and 3 run read NULL in the new columns.
    // reattach_stored_books inserts into library naming only some columns, so a further column
    // needs a default or must allow NULL.
    return {
        {1, "create library/highlights/bookmarks/sessions tables",
            script({
                "CREATE TABLE IF NOT EXISTS library (",
                "    id TEXT PRIMARY KEY,",
                "    name TEXT NOT NULL,",
                "    title TEXT,",
                "    author TEXT,",
                "    file_type TEXT,",
                "    size INTEGER DEFAULT 0,",
                "    added_at INTEGER DEFAULT 0,",
                "    last_opened INTEGER DEFAULT 0,",
                "    last_page INTEGER DEFAULT 1,",
                "    total_pages INTEGER DEFAULT 0,",
                "    word_count INTEGER DEFAULT 0,",
                "    cover TEXT,",
                "    folder TEXT,",
                "    subjects TEXT DEFAULT '[]',",
                "    content_hash TEXT,",
                "    needs_reopen INTEGER DEFAULT 0,",
                "    disk_stored INTEGER DEFAULT 0,",
                "    from_orvl INTEGER DEFAULT 0,",
                "    orvl_source TEXT,",
                "    gut_id INTEGER",
                ");",
                "",
                "CREATE TABLE IF NOT EXISTS highlights (",
                "    id TEXT PRIMARY KEY,",
                "    book_key TEXT NOT NULL,",
                "    text TEXT NOT NULL,",
                "    color TEXT DEFAULT 'yellow',",
                "    page INTEGER DEFAULT 1,",
                "    note TEXT,",
                "    tags TEXT DEFAULT '[]',",
                "    epub_href TEXT,",
                "    ts INTEGER DEFAULT 0",
                ");",
                "",
                "CREATE TABLE IF NOT EXISTS bookmarks (",
                "    id TEXT PRIMARY KEY,",
                "    book_key TEXT NOT NULL,",
                "    label TEXT,",
                "    page INTEGER DEFAULT 1,",
                "    epub_href TEXT,",
                "    ts INTEGER DEFAULT 0",
                ");",
                "",
                "CREATE TABLE IF NOT EXISTS sessions (",
                "    id INTEGER PRIMARY KEY AUTOINCREMENT,",
                "    book_key TEXT NOT NULL,",
                "    book_title TEXT,",
                "    date INTEGER NOT NULL,",
                "    duration INTEGER DEFAULT 0,",
                "    start_page INTEGER DEFAULT 1,",
                "    end_page INTEGER DEFAULT 1,",
                "    pages INTEGER DEFAULT 0",
                ");",
                "",
                "CREATE INDEX IF NOT EXISTS idx_highlights_book ON highlights(book_key);",
                "CREATE INDEX IF NOT EXISTS idx_bookmarks_book ON bookmarks(book_key);",
                "CREATE INDEX IF NOT EXISTS idx_sessions_book ON sessions(book_key);",
                "CREATE INDEX IF NOT EXISTS idx_sessions_date ON sessions(date DESC);",
            })},
        {2, "add read_status column to library", script({"ALTER TABLE library ADD COLUMN read_status TEXT;"})},
        {3, "add custom_cover column to library", script({"ALTER TABLE library ADD COLUMN custom_cover TEXT;"})},
        // When a record's own fields were last changed on this machine; rows from before read 0,
        // older than any change.
        {4, "add modified_at column to library", script({"ALTER TABLE library ADD COLUMN modified_at INTEGER DEFAULT 0;"})},
    };
}

}
