/*
 * Checks what the sql plugin does on loading a SQLite file that is healthy, cut short, partly
 * overwritten or no database at all. Each test writes the file directly with SQLite, may spoil its
 * bytes, and only then lets a SqlCaller send `load`, the call that opens it. The `recovery`
 * command afterwards answers a report, or null when nothing had to be rebuilt. The tests hold that
 * report against the rows, the raw bytes and the list of files in the fixture's temporary data
 * folder.
 */
#include "database_file.h"
#include "sql_caller.h"
#include "sql_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using shell::Json;

namespace {

constexpr char DB[] = "sqlite:test.db";
constexpr int PAGE_SIZE = 4096;
constexpr int ROWS = 300;

std::vector<shell::SqlMigration> test_migrations()
{
    // The label is NOT NULL here but nullable in the table that write_database makes under the
    // same version 1. A healthy file keeps its old table because that version is already recorded,
    // while a rebuilt file gets this stricter one.
    return {{1, "items", "CREATE TABLE items (id TEXT PRIMARY KEY, label TEXT NOT NULL, amount REAL);\r\n"}};
}

std::string read_bytes(std::filesystem::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(std::filesystem::path const& file, std::string const& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> files_in(std::filesystem::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A database as an earlier run left it: the migration applied and recorded, and ROWS items spread over
// many pages, the last of them without a label (which the table allowed then, and does no longer).
void write_database(std::filesystem::path const& file)
{
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The page size has to be set before the first table is written, and damage() relies on it for
    // its offsets. The recursion yields 1 to 299 and the unlabelled row makes 300. Each label is
    // 'x' repeated 200 times, a length by which a test can tell that a row came back whole.
    std::string sql = "PRAGMA page_size = " + std::to_string(PAGE_SIZE) + ";"
        "CREATE TABLE shell_migrations (version INTEGER PRIMARY KEY, description TEXT NOT NULL, applied_at INTEGER NOT NULL);"
        "INSERT INTO shell_migrations VALUES (1, 'items', 0);"
        "CREATE TABLE items (id TEXT PRIMARY KEY, label TEXT, amount REAL);"
        "CREATE TABLE gone (id INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(ROWS - 1) + ") "
        "INSERT INTO items SELECT 'item' || i, printf('%.200c', 'x'), i FROM n;"
        "INSERT INTO items VALUES ('unlabelled', NULL, 0);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

enum class Damage { cut_in_half, garbage_pages, not_a_database };

void damage(std::filesystem::path const& file, Damage how)
{
    auto bytes = read_bytes(file);
    switch (how) {
    case Damage::cut_in_half:
        bytes.resize(bytes.size() / 2);
        break;
    // Overwrites the bytes from 32768 up to 40960 with a pattern that changes from byte to byte:
    // 0xA5 at the first offset, 0xA2 at the next. The file must be at least ten pages long,
    // because the loop indexes without a check.
    case Damage::garbage_pages:
        // Two leaf pages of the items in the middle of the file.
        for (std::size_t at = 8 * PAGE_SIZE; at < 10 * PAGE_SIZE; ++at)
            bytes[at] = static_cast<char>(0xA5 ^ (at * 7));
        break;
    case Damage::not_a_database:
        bytes = std::string(3 * PAGE_SIZE, 'z');
        break;
    }
    write_bytes(file, bytes);
}

class SqlRecoveryTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return context.paths().app_data_dir / "test.db"; }

    // The one file kept aside.
    std::filesystem::path kept() const
    {
        for (auto const& name : files_in(context.paths().app_data_dir)) {
            if (name.starts_with("test.db.damaged-"))
                return context.paths().app_data_dir / name;
        }
        return {};
    }

    TestContext context;
};

// The plugin still exists when the bytes and the folder are compared, so loading and reading must
// neither change the file nor leave a journal beside it.
TEST_F(SqlRecoveryTest, AHealthyDatabaseIsLeftAsItIsAndReportsNoRecovery)
{
    write_database(file());
    auto const before = read_bytes(file());
    SqlCaller sql(context, {{DB, test_migrations()}});
    ASSERT_EQ(sql.ok("load", {{"db", DB}}), DB);
    EXPECT_EQ(sql.ok("recovery", {{"db", DB}}), nullptr);
    EXPECT_EQ(sql.column(DB, "SELECT count(*) FROM items"), Json::array({ROWS}));
    EXPECT_EQ(read_bytes(file()), before);
    EXPECT_EQ(files_in(context.paths().app_data_dir), std::set<std::string>{"test.db"});
}

TEST_F(SqlRecoveryTest, ADamagedDatabaseIsKeptByteForByteAndItsReadableRowsFillANewOne)
{
    struct Case {
        Damage how;
        bool rows_come_back;
    };
    for (auto const& [how, rows_come_back] : {Case{Damage::cut_in_half, true}, Case{Damage::garbage_pages, true},
             Case{Damage::not_a_database, false}}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The context outlives the loop, so the folder is removed for each case; otherwise kept()
        // could return the file that the case before had set aside.
        std::filesystem::remove_all(context.paths().app_data_dir);
        write_database(file());
        damage(file(), how);
        auto const damaged = read_bytes(file());

        std::vector<std::filesystem::path> step_folders;
        // The step is registered under the database's name and is given a database and its folder.
        // It counts the items it finds, and the field it returns is expected inside the report; a
        // count equal to the final one shows that it ran after the rows were copied.
        SqlCaller sql(context, {{DB, test_migrations()}},
            {{DB, [&](shell::SqlConnection& database, std::filesystem::path const& folder) -> shell::Result<Json> {
                  step_folders.push_back(folder);
                  auto rows = database.select("SELECT count(*) AS n FROM items", Json::array());
                  if (!rows)
                      return shell::make_error(rows.error());
                  Json seen = Json::object();
                  seen["itemsSeenByTheStep"] = rows.value()[0]["n"];
                  return seen;
              }}});
        ASSERT_EQ(sql.ok("load", {{"db", DB}}), DB);
        auto const report = sql.ok("recovery", {{"db", DB}});

        ASSERT_FALSE(kept().empty());
        EXPECT_EQ(report["keptAs"], kept().filename().string());
        EXPECT_EQ(report["folder"], context.paths().app_data_dir.string());
        EXPECT_EQ(read_bytes(kept()), damaged) << "the damaged file is never written";
        EXPECT_EQ(files_in(context.paths().app_data_dir), (std::set<std::string>{"test.db", kept().filename().string()}))
            << "no scratch file is left";
        EXPECT_FALSE(report["damage"].get<std::string>().empty());

        // The new file has the program's tables (and only those), with the rows read back.
        auto const count = sql.column(DB, "SELECT count(*) FROM items")[0].get<std::int64_t>();
        EXPECT_EQ(report["recoveredRows"].value("items", std::int64_t{0}), count);
        EXPECT_EQ(report["itemsSeenByTheStep"], count);
        EXPECT_EQ(step_folders, std::vector<std::filesystem::path>{context.paths().app_data_dir});
        EXPECT_EQ(sql.column(DB, "SELECT name FROM sqlite_schema WHERE name = 'gone'"), Json::array());
        if (rows_come_back) {
            // The bounds are loose because the number of surviving rows depends on the page
            // layout. The unlabelled row is either lost or refused, so the count stays below 300.
            EXPECT_GT(count, 0);
            EXPECT_LT(count, ROWS);
            // Each row read back is whole.
            EXPECT_EQ(sql.column(DB, "SELECT count(*) FROM items WHERE length(label) <> 200 OR amount IS NULL"),
                Json::array({0}));
        } else {
            EXPECT_EQ(count, 0);
        }
        EXPECT_EQ(read_database_file(file(), "PRAGMA integrity_check"), Json::array({Json{{"integrity_check", "ok"}}}));
        sql.execute(DB, "INSERT INTO items VALUES ('new', 'written after the recovery', 1)");
        // A single row with version 1 shows that the migration is recorded in the new file too.
        EXPECT_EQ(read_database_file(file(), "SELECT version FROM shell_migrations"), Json::array({Json{{"version", 1}}}));
    }
}

TEST_F(SqlRecoveryTest, RowsTheNewTablesRefuseAreLeftOutAndCounted)
{
    write_database(file());
    // The unlabelled row is the last one written, so it stands in the first half of no page that is cut.
    damage(file(), Damage::garbage_pages);
    SqlCaller sql(context, {{DB, test_migrations()}});
    ASSERT_EQ(sql.ok("load", {{"db", DB}}), DB);
    auto const report = sql.ok("recovery", {{"db", DB}});
    EXPECT_EQ(sql.column(DB, "SELECT count(*) FROM items WHERE id = 'unlabelled'"), Json::array({0}));
    // Exact equality also means that no other table is listed and that rows lost with the garbage
    // pages do not count as refused.
    EXPECT_EQ(report["refusedRows"], (Json{{"items", 1}}));
}

}
