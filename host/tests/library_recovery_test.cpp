/*
 * Checks how book files on disk are joined again with a library database that has no record of
 * them. An id used as a file name carries enough to rebuild the book's name, title and type, and
 * the first test covers that decoding alone. The others run the whole recovery on a migrated
 * database beside a books folder, then compare the report, the table rows and the files' bytes.
 * Files that are not recognised may be reported but must stay as they are.
 */
#include "lib/library_migrations.h"
#include "lib/library_recovery.h"
#include "sql_connection.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using shell::Json;

namespace {

std::string read_bytes(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(std::filesystem::path const& file, std::string const& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
    // disk before the recovery looks.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class StoredBooksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Also creates the data folder above it, which has to exist before SQLite can create the
        // database file there.
        std::filesystem::create_directories(books);
        // A failure here is fatal, and googletest then skips the test body.
        ASSERT_TRUE(library.open().ok());
    }

    TestContext context;
    // Order matters from here on: members are initialised from top to bottom, and books and
    // library both build on data.
    std::filesystem::path const data = context.paths().app_data_dir;
    std::filesystem::path const books = data / "books";
    shell::SqlConnection library{data / "orvel.db", orvel::library_migrations()};
};

TEST(StoredBookName, AnIdGivesBackTheNameTitleAndTypeOfItsBook)
{
    struct Case {
        char const* id;
        char const* name;
        char const* title;
        char const* type;
    };
    // An id reads from the right: digits, then the extension, then the stem.
    // "my_book__2__pdf_1234" loses "_1234" and "_pdf", leaving "my_book__2_" for the name; in the
    // title runs of underscores become one space and the ends are trimmed. The stem "_" would
    // leave an empty title, so it is kept as it is. The name keeps its extension while the type
    // may be another, as with doc and docx or azw3 and mobi.
    Case const cases[] = {
        {"my_book__2__pdf_1234", "my_book__2_.pdf", "my book 2", "pdf"},
        {"war_and_peace_epub_9", "war_and_peace.epub", "war and peace", "epub"},
        {"notes_doc_1", "notes.doc", "notes", "docx"},
        {"saga_azw3_77", "saga.azw3", "saga", "mobi"},
        {"__pdf_3", "_.pdf", "_", "pdf"},
    };
    for (auto const& c : cases) {
        auto const book = orvel::stored_book_name(c.id);
        ASSERT_TRUE(book.has_value()) << c.id;
        EXPECT_EQ(book->name, c.name) << c.id;
        EXPECT_EQ(book->title, c.title) << c.id;
        EXPECT_EQ(book->file_type, c.type) << c.id;
    }
    // In turn: no id form, no digits, a letter after the digits, a capital, an unknown type, no
    // stem, a dot in place of the underscore, and nothing at all.
    for (char const* id : {"readme.txt", "book_pdf_", "book_pdf_12a", "Book_pdf_12", "book_exe_12", "pdf_12", "book.pdf_12", ""})
        EXPECT_FALSE(orvel::stored_book_name(id).has_value()) << id;
}

TEST_F(StoredBooksTest, AFileNamedByABookIdGetsARecordAndTheOthersAreListedUntouched)
{
    write_bytes(books / "my_book__2__pdf_5", "%PDF-");
    // Four bytes long, while its row below is inserted without a size. The size still being 0
    // afterwards shows that existing records are not rewritten.
    write_bytes(books / "kept_epub_4", "PK..");
    write_bytes(books / "holiday photo.jpg", "not a book");
    write_bytes(books / ".orphan_pdf_3.part", "abc");
    write_bytes(books / ".hidden", "x");
    // A directory whose name would pass as a book id: only files may be attached.
    std::filesystem::create_directories(books / "folder_pdf_1");
    ASSERT_TRUE(library.execute("INSERT INTO library (id, name, title, disk_stored) VALUES ('kept_epub_4', 'Kept.epub', 'Kept', 1)",
        Json::array()).ok());

    auto report = orvel::reattach_stored_books(library, data);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ((*report)["reattachedBooks"], Json({"my_book__2__pdf_5"}));
    // The dot files and the directory are left out of this list too, not just out of the library.
    EXPECT_EQ((*report)["booksNotInLibrary"], Json({"holiday photo.jpg"}));
    EXPECT_EQ((*report)["booksFolder"], books.string());

    auto rows = library.select(
        "SELECT id, name, title, file_type, size, disk_stored, needs_reopen FROM library ORDER BY id", Json::array());
    ASSERT_TRUE(rows.ok());
    // The size of 5 is the length of "%PDF-", so it was taken from the file.
    EXPECT_EQ(*rows,
        Json::parse(R"([
            {"id": "kept_epub_4", "name": "Kept.epub", "title": "Kept", "file_type": null, "size": 0, "disk_stored": 1, "needs_reopen": 0},
            {"id": "my_book__2__pdf_5", "name": "my_book__2_.pdf", "title": "my book 2", "file_type": "pdf", "size": 5, "disk_stored": 1, "needs_reopen": 0}
        ])"));
    auto times = library.select("SELECT added_at, last_opened FROM library WHERE id = 'my_book__2__pdf_5'", Json::array());
    ASSERT_TRUE(times.ok());
    // The exact time differs between runs; anything above 0 tells it from the column's default.
    EXPECT_GT((*times)[0]["added_at"].get<std::int64_t>(), 0);

    EXPECT_EQ(read_bytes(books / "holiday photo.jpg"), "not a book");
    EXPECT_EQ(read_bytes(books / ".orphan_pdf_3.part"), "abc");
    EXPECT_EQ(read_bytes(books / ".hidden"), "x");
    EXPECT_EQ(read_bytes(books / "my_book__2__pdf_5"), "%PDF-");
}

TEST_F(StoredBooksTest, WithoutABooksFolderNothingIsAttachedOrListed)
{
    // Undoes what SetUp created. A missing folder counts as an empty one: the call succeeds and
    // both lists are present but empty.
    std::filesystem::remove_all(books);
    auto report = orvel::reattach_stored_books(library, data);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ((*report)["reattachedBooks"], Json::array());
    EXPECT_EQ((*report)["booksNotInLibrary"], Json::array());
}

}
