/*
 * Applies the library's schema migrations to real SQLite files and inspects the result. The
 * fixture owns a test context whose data folder holds the database; SqlCaller sends the load,
 * select and execute commands, while a separate reader opens the file itself to see which
 * migrations were recorded. A load brings the file up to the newest version in the list given to
 * the caller, so a test can build an old database with a short list and upgrade it with the full
 * one. The remaining tests cover repeated loads, column defaults, constraints and the line endings
 * of the scripts.
 */
#include "lib/library_migrations.h"
#include "database_file.h"
#include "sql_caller.h"

#include <gtest/gtest.h>

using shell::Json;

namespace {

constexpr char DB[] = "sqlite:orvel.db";

class LibraryDatabaseTest : public ::testing::Test {
protected:
    // Callers made in one test share the context and so the same file, which lets a second one act
    // as a later run of the program.
    SqlCaller run_with(std::vector<shell::SqlMigration> migrations) { return SqlCaller(context, {{DB, std::move(migrations)}}); }

    // Every column of a table as "name type notnull default pk".
    static Json columns(SqlCaller& sql, std::string const& table)
    {
        // "notnull" is quoted because it is also an SQL keyword. concat_ws drops nulls, so a
        // missing default is written as '-' to keep five fields: "size INTEGER 0 0 0" is a
        // nullable column with default 0 outside the primary key.
        return sql.column(DB,
            "SELECT concat_ws(' ', name, type, \"notnull\", ifnull(dflt_value, '-'), pk) FROM pragma_table_info('" + table
                + "') ORDER BY cid");
    }

    // Reads the file without going through the SqlCaller under test. The applied_at value is
    // included so that comparing two results also reveals a migration that was recorded a second
    // time.
    Json recorded() const
    {
        return read_database_file(context.paths().app_data_dir / "orvel.db",
            "SELECT version, description, applied_at FROM shell_migrations ORDER BY version");
    }

    TestContext context;
};

TEST_F(LibraryDatabaseTest, AFreshDatabaseGetsTheFourTablesAndIndexesOfAllFourVersions)
{
    auto sql = run_with(orvel::library_migrations());
    ASSERT_EQ(sql.ok("load", {{"db", DB}}), DB);
    EXPECT_TRUE(std::filesystem::is_regular_file(context.paths().app_data_dir / "orvel.db"));

    // sqlite_schema also lists the automatic indexes SQLite makes for the TEXT primary keys; the
    // 'sqlite%' filter drops them. Ordering by rowid gives the order of creation, with tables
    // ahead of indexes.
    EXPECT_EQ(sql.column(DB,
                  "SELECT type || ' ' || name FROM sqlite_schema WHERE name NOT LIKE 'sqlite%' AND name <> 'shell_migrations' ORDER BY rowid"),
        Json({"table library", "table highlights", "table bookmarks", "table sessions", "index idx_highlights_book",
            "index idx_bookmarks_book", "index idx_sessions_book", "index idx_sessions_date"}));

    struct Table {
        char const* name;
        Json columns;
    };
    // "id TEXT 0 - 1" shows notnull 0 for a key: SQLite implies NOT NULL only for some primary
    // keys, and a plain TEXT one is not among them. The last three library columns come from
    // versions two to four, so they stand at the end.
    Table const tables[] = {
        {"library",
            {"id TEXT 0 - 1", "name TEXT 1 - 0", "title TEXT 0 - 0", "author TEXT 0 - 0", "file_type TEXT 0 - 0",
                "size INTEGER 0 0 0", "added_at INTEGER 0 0 0", "last_opened INTEGER 0 0 0", "last_page INTEGER 0 1 0",
                "total_pages INTEGER 0 0 0", "word_count INTEGER 0 0 0", "cover TEXT 0 - 0", "folder TEXT 0 - 0",
                "subjects TEXT 0 '[]' 0", "content_hash TEXT 0 - 0", "needs_reopen INTEGER 0 0 0", "disk_stored INTEGER 0 0 0",
                "from_orvl INTEGER 0 0 0", "orvl_source TEXT 0 - 0", "gut_id INTEGER 0 - 0", "read_status TEXT 0 - 0",
                "custom_cover TEXT 0 - 0", "modified_at INTEGER 0 0 0"}},
        {"highlights",
            {"id TEXT 0 - 1", "book_key TEXT 1 - 0", "text TEXT 1 - 0", "color TEXT 0 'yellow' 0", "page INTEGER 0 1 0",
                "note TEXT 0 - 0", "tags TEXT 0 '[]' 0", "epub_href TEXT 0 - 0", "ts INTEGER 0 0 0"}},
        {"bookmarks",
            {"id TEXT 0 - 1", "book_key TEXT 1 - 0", "label TEXT 0 - 0", "page INTEGER 0 1 0", "epub_href TEXT 0 - 0",
                "ts INTEGER 0 0 0"}},
        {"sessions",
            {"id INTEGER 0 - 1", "book_key TEXT 1 - 0", "book_title TEXT 0 - 0", "date INTEGER 1 - 0", "duration INTEGER 0 0 0",
                "start_page INTEGER 0 1 0", "end_page INTEGER 0 1 0", "pages INTEGER 0 0 0"}},
    };
    for (auto const& table : tables) {
        EXPECT_EQ(columns(sql, table.name), table.columns) << table.name;
        // The book_key columns are plain text without a foreign key, so the database itself does
        // not tie these rows to the library table.
        EXPECT_EQ(sql.select(DB, std::string("SELECT * FROM pragma_foreign_key_list('") + table.name + "')"), Json::array());
    }
    EXPECT_EQ(sql.column(DB, "SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')"), Json({0}));
    EXPECT_EQ(sql.column(DB,
                  "SELECT group_concat(i.name || ':' || c.name || (CASE c.desc WHEN 1 THEN ' DESC' ELSE '' END), ', ') "
                  "FROM sqlite_schema i, pragma_index_xinfo(i.name) c WHERE i.type = 'index' AND i.name LIKE 'idx%' AND c.key"),
        Json({"idx_highlights_book:book_key, idx_bookmarks_book:book_key, idx_sessions_book:book_key, idx_sessions_date:date DESC"}));

    auto versions = recorded();
    ASSERT_EQ(versions.size(), 4u);
    Json const descriptions[] = {"create library/highlights/bookmarks/sessions tables", "add read_status column to library",
        "add custom_cover column to library", "add modified_at column to library"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Versions count from 1 without gaps, so index 0 holds version 1 and index 3 holds version
        // 4.
        EXPECT_EQ(versions[i]["version"], i + 1);
        EXPECT_EQ(versions[i]["description"], descriptions[i]);
    }
}

TEST_F(LibraryDatabaseTest, ADatabaseOfVersionOneGetsTheLaterVersionsAndKeepsItsRows)
{
    {
        // Only the first migration is given, which leaves a file as version one would have written
        // it. The inner scope ends this caller before the next one opens the file.
        auto version_one = run_with({orvel::library_migrations().front()});
        version_one.ok("load", {{"db", DB}});
        // Proves the starting point really lacks the later column; otherwise the upgrade below
        // would show nothing.
        EXPECT_EQ(version_one.failure(DB, "SELECT read_status FROM library"), "no such column: read_status");
        version_one.execute(DB, "INSERT INTO library (id, name, title) VALUES ('b1', 'book.pdf', 'A book')");
    }
    auto sql = run_with(orvel::library_migrations());
    sql.ok("load", {{"db", DB}});
    // The row from before the upgrade takes the defaults of the added columns: null for the two
    // text columns, 0 for modified_at.
    EXPECT_EQ(sql.select(DB, "SELECT id, title, read_status, custom_cover, modified_at FROM library"),
        Json::parse(R"([{"id":"b1","title":"A book","read_status":null,"custom_cover":null,"modified_at":0}])"));
    auto versions = recorded();
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_EQ(versions[3]["version"], 4);
}

TEST_F(LibraryDatabaseTest, AMigratedDatabaseGetsNothingAppliedAgainInThisRunOrALaterOne)
{
    // A repeated ALTER TABLE would fail the load with "duplicate column name".
    Json first;
    {
        auto sql = run_with(orvel::library_migrations());
        sql.ok("load", {{"db", DB}});
        // Later comparisons use this snapshot, taken after the first load. The steps that follow
        // cover a load while already open, a load after close, and a load by a new caller.
        first = recorded();
        sql.ok("load", {{"db", DB}});
        sql.ok("close", {{"db", DB}});
        sql.ok("load", {{"db", DB}});
        EXPECT_EQ(recorded(), first);
    }
    auto later_run = run_with(orvel::library_migrations());
    later_run.ok("load", {{"db", DB}});
    EXPECT_EQ(recorded(), first);
}

TEST_F(LibraryDatabaseTest, LibraryRowsTakeTheDefaultsAndKeepTheConstraints)
{
    auto sql = run_with(orvel::library_migrations());
    sql.ok("load", {{"db", DB}});
    EXPECT_EQ(sql.execute(DB, "INSERT INTO library (id, name) VALUES (?, ?)", {"b1", "book.epub"}), Json({1, 1}));
    // Comparing the dumped text also pins the order of the keys, which follows the order of the
    // table's columns.
    EXPECT_EQ(sql.select(DB, "SELECT * FROM library").dump(),
        R"([{"id":"b1","name":"book.epub","title":null,"author":null,"file_type":null,"size":0,"added_at":0,)"
        R"("last_opened":0,"last_page":1,"total_pages":0,"word_count":0,"cover":null,"folder":null,"subjects":"[]",)"
        R"("content_hash":null,"needs_reopen":0,"disk_stored":0,"from_orvl":0,"orvl_source":null,"gut_id":null,)"
        R"("read_status":null,"custom_cover":null,"modified_at":0}])");

    EXPECT_EQ(sql.failure(DB, "INSERT INTO library (id) VALUES ('b2')"), "NOT NULL constraint failed: library.name");
    EXPECT_EQ(sql.failure(DB, "INSERT INTO library (id, name) VALUES ('b1', 'other.epub')"), "UNIQUE constraint failed: library.id");
    // OR REPLACE deletes the old 'b1' row and inserts a new one, yet SQLite counts this as one
    // changed row. Columns not named in the statement go back to their defaults instead of keeping
    // the old values.
    EXPECT_EQ(sql.execute(DB, "INSERT OR REPLACE INTO library (id, name) VALUES ('b1', 'other.epub')")[0], 1);
    EXPECT_EQ(sql.select(DB, "SELECT id, name FROM library"), Json::parse(R"([{"id":"b1","name":"other.epub"}])"));
}

TEST(LibraryMigrations, EveryLineEndsInCrLfAndEachScriptInASemicolon)
{
    for (auto const& migration : orvel::library_migrations()) {
        auto const& sql = migration.sql;
        // Fatal, so the scan below starts only on a script known to end in a full line.
        ASSERT_TRUE(sql.ends_with(";\r\n")) << migration.version;
        // Visits the line feeds one by one and looks at the byte before; i is the offset printed
        // on a mismatch.
        for (std::size_t i = sql.find('\n'); i != std::string::npos; i = sql.find('\n', i + 1))
            EXPECT_EQ(sql[i - 1], '\r') << migration.version << " at " << i;
    }
}

}
