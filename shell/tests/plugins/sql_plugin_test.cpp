/*
 * Drives the SQL plugin through its load, execute, select and close commands and compares the
 * exact answers and error texts. A database must be registered with its migrations and then loaded
 * before statements run on it; loading creates the file in the app data folder and applies the
 * migrations that are still missing. Some tests look past the plugin, at the folders and at the
 * database file itself, to see what a command left on disk. Several build a second caller over the
 * same context, which stands for a later run that finds the files of the first.
 */
#include "database_file.h"
#include "sql_caller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

using shell::Json;

namespace {

// The part after "sqlite:" is the file name, so this text leads to test.db in the app data folder.
constexpr char DB[] = "sqlite:test.db";

// Version 1 ends its line with CRLF and version 2 holds two statements, so a plain load already
// covers both forms. The reference from books to shelves is what the foreign key test relies on.
std::vector<shell::SqlMigration> test_migrations()
{
    return {
        {1, "items", "CREATE TABLE items (id INTEGER PRIMARY KEY, label TEXT NOT NULL, amount REAL);\r\n"},
        {2, "shelves and books",
            "CREATE TABLE shelves (id INTEGER PRIMARY KEY);\n"
            "CREATE TABLE books (id INTEGER PRIMARY KEY, shelf INTEGER REFERENCES shelves(id));\n"},
    };
}

// Names of the files in a folder, so a test can tell that nothing else was written.
std::set<std::string> files_in(std::filesystem::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Loads the database before each test body, so the tests start with the migrated, empty tables
// items, shelves and books. A failed load ends the test in SetUp, because the assertion there is
// fatal.
class SqlPluginTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sql.ok("load", {{"db", DB}}), DB); }

    std::filesystem::path data_file(std::string const& name) const { return context.paths().app_data_dir / name; }

    TestContext context;
    // Must stay declared after context: members are built in order and destroyed in reverse, so
    // the context exists before the caller that is given it and outlives it.
    SqlCaller sql{context, {{DB, test_migrations()}}};
};

TEST_F(SqlPluginTest, LoadMakesTheDataFolderAndTheFileAndAnswersTheConnectionText)
{
    EXPECT_TRUE(std::filesystem::is_regular_file(data_file("test.db")));
    // The migrations make three of these tables; shell_migrations is the shell's own record of
    // what was applied. SQLite's internal tables are filtered out by their name prefix.
    EXPECT_EQ(sql.column(DB, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
        Json({"books", "items", "shell_migrations", "shelves"}));
}

TEST_F(SqlPluginTest, ValuesBindByTheirJsonTypeAndReadBackByTheStoredType)
{
    struct Case {
        Json value;
        Json read_back;
        char const* stored_type;
    };
    // The largest unsigned 64-bit value does not fit SQLite's signed integers, so it is stored as
    // a real and comes back as the nearest double. Booleans become 1 and 0, and arrays and objects
    // are stored as their JSON text.
    Case const cases[] = {
        {42, 42, "integer"},
        {-7, -7, "integer"},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), "integer"},
        {std::numeric_limits<std::uint64_t>::max(), 18446744073709551615.0, "real"},
        {2.5, 2.5, "real"},
        {"héllo ✓", "héllo ✓", "text"},
        {"", "", "text"},
        {"x'); DROP TABLE items; --", "x'); DROP TABLE items; --", "text"},
        {nullptr, nullptr, "null"},
        {true, 1, "integer"},
        {false, 0, "integer"},
        {Json::array({1, "two"}), "[1,\"two\"]", "text"},
        {Json::object({{"a", 1}}), "{\"a\":1}", "text"},
    };
    for (auto const& c : cases) {
        // The bare ? takes number 1 and ?1 names the same parameter, so one bound value serves
        // both columns.
        auto rows = sql.select(DB, "SELECT ? AS value, typeof(?1) AS type", Json::array({c.value}));
        EXPECT_EQ(rows, Json::array({Json::object({{"value", c.read_back}, {"type", c.stored_type}})})) << c.value.dump();
    }
    EXPECT_EQ(sql.column(DB, "SELECT count(*) FROM items"), Json::array({0})) << "a bound value ran as SQL";
}

TEST_F(SqlPluginTest, SelectAnswersRowsKeyedByColumnNameInColumnOrder)
{
    sql.execute(DB, "INSERT INTO items (label, amount) VALUES (?, ?), (?, ?)", {"first", 1.25, "second", nullptr});
    // The alias z_label sorts after id and amount, so an answer with alphabetically ordered keys
    // would differ. Comparing the dumped text makes the key order count.
    auto rows = sql.select(DB, "SELECT label AS z_label, id, amount FROM items ORDER BY id");
    EXPECT_EQ(rows.dump(), R"([{"z_label":"first","id":1,"amount":1.25},{"z_label":"second","id":2,"amount":null}])");
    // No matching row gives an empty array, not null or an error.
    EXPECT_EQ(sql.select(DB, "SELECT * FROM items WHERE id = ?", Json::array({99})), Json::array());
}

TEST_F(SqlPluginTest, BlobsReadBackAsListsOfByteValues)
{
    // The outer list holds one entry per row and the inner one the bytes: x'00ff10' gives 0, 255,
    // 16. An empty blob is an empty list, which keeps it apart from null.
    EXPECT_EQ(sql.column(DB, "SELECT x'00ff10'"), Json::parse("[[0,255,16]]"));
    EXPECT_EQ(sql.column(DB, "SELECT zeroblob(0)"), Json::parse("[[]]"));
}

TEST_F(SqlPluginTest, ExecuteAnswersRowsAffectedAndTheLastInsertId)
{
    struct Step {
        char const* query;
        Json answer;
    };
    // Each answer is a pair of rows affected and last insert id, and the steps build on each
    // other. Inserting 'b' and 'c' changes 2 rows and ends at id 3; the update then changes 3 rows
    // while the id stays 3, since only an insert moves it.
    Step const steps[] = {
        {"INSERT INTO items (label) VALUES ('a')", {1, 1}},
        {"INSERT INTO items (label) VALUES ('b'), ('c')", {2, 3}},
        {"UPDATE items SET amount = 1", {3, 3}},
        {"DELETE FROM items WHERE id > 100", {0, 3}},
        // Statements that change no rows must not report the count of the last one that did.
        {"CREATE TABLE other (x)", {0, 3}},
        {"SELECT * FROM items", {0, 3}},
        {"DELETE FROM items WHERE id = 1", {1, 3}},
    };
    for (auto const& step : steps)
        EXPECT_EQ(sql.execute(DB, step.query), step.answer) << step.query;
}

TEST_F(SqlPluginTest, StatementsOfOneDatabaseRunInCallOrder)
{
    // All fifty inserts and the count are sent before any answer is awaited, so they can be
    // pending together. Insert number i must answer id i + 1, which fails if two statements swap
    // places.
    std::vector<std::shared_ptr<RecordingResponder>> answers;
    for (int i = 0; i < 50; ++i)
        answers.push_back(sql.send("execute", {{"db", DB}, {"query", "INSERT INTO items (label) VALUES (?)"}, {"values", Json::array({std::to_string(i)})}}));
    auto count = sql.send("select", {{"db", DB}, {"query", "SELECT count(*) AS n FROM items"}});
    for (int i = 0; i < 50; ++i) {
        answers[i]->wait();
        EXPECT_EQ(answers[i]->m_value, Json({1, i + 1}));
    }
    // The select was sent last, so it must see all 50 rows.
    count->wait();
    EXPECT_EQ(count->m_value, Json::parse(R"([{"n":50}])"));
}

TEST_F(SqlPluginTest, FailuresAnswerTheTextOfTheFailure)
{
    struct Case {
        char const* query;
        Json values;
        char const* error;
    };
    // Placeholders are counted by the highest number used, so ?2 alone asks for two values. Both
    // too few and too many values are errors, and text after a first statement is refused unless
    // it is only a comment.
    Case const cases[] = {
        {"SELECT * FROM x", Json::array(), "no such table: x"},
        {"INSERT INTO items (label) VALUES (?)", Json::array({nullptr}), "NOT NULL constraint failed: items.label"},
        {"INSERT INTO items (id, label) VALUES (1, 'a'), (1, 'b')", Json::array(), "UNIQUE constraint failed: items.id"},
        // A double-quoted word is a name, never a string that happens to be accepted.
        {"SELECT \"no_such_name\"", Json::array(), "no such column: \"no_such_name\" - should this be a string literal in single-quotes?"},
        {"SELECT ?, ?", Json::array({1}), "the query has 2 placeholders but 1 value was given"},
        {"SELECT ?", {1, 2}, "the query has 1 placeholder but 2 values were given"},
        {"SELECT ?2", Json::array({1}), "the query has 2 placeholders but 1 value was given"},
        {"", Json::array(), "the query holds no statement"},
        {"  -- only a comment\n", Json::array(), "the query holds no statement"},
        {"SELECT 1; SELECT 2", Json::array(), "the query holds more than one statement"},
        {"SELECT 1; DROP TABLE items", Json::array(), "the query holds more than one statement"},
        {"SELECT load_extension('libanything')", Json::array(), "no such function: load_extension"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(sql.failure(DB, c.query, c.values), c.error) << c.query;
    EXPECT_EQ(sql.execute(DB, "SELECT 1; -- a trailing comment is no statement").at(0), 0);
    // The table still exists, so the DROP after the semicolon did not run, and neither did the
    // first half of a refused query matter to the schema.
    EXPECT_EQ(sql.column(DB, "SELECT count(*) FROM sqlite_schema WHERE name = 'items'"), Json({1}));
}

TEST_F(SqlPluginTest, StatementsCannotReachOtherFiles)
{
    // Lies in the context's root, beside the app data folder, so a file made there would show up
    // in the listing of the root below.
    auto const outside = context.root() / "outside.db";
    struct Case {
        std::string query;
        std::string error;
    };
    Case const cases[] = {
        {"ATTACH '" + outside.string() + "' AS other", "ATTACH is not allowed: statements may use only their own database"},
        {"ATTACH ? AS other", "ATTACH is not allowed: statements may use only their own database"},
        {"ATTACH '' AS scratch", "ATTACH is not allowed: statements may use only their own database"},
        {"DETACH DATABASE temp", "DETACH is not allowed: statements may use only their own database"},
        {"VACUUM INTO '" + outside.string() + "'", "VACUUM INTO is not allowed: statements may not write other files"},
        {"VACUUM main INTO 'copy.db'", "VACUUM INTO is not allowed: statements may not write other files"},
        {"PRAGMA temp_store_directory = '" + context.root().string() + "'", "PRAGMA temp_store_directory is not allowed"},
    };
    for (auto const& c : cases) {
        // Only the query with a placeholder gets a value, because a wrong number of values is an
        // error of its own and would hide the one expected here.
        auto values = c.query.find('?') == std::string::npos ? Json::array() : Json::array({outside.string()});
        EXPECT_EQ(sql.failure(DB, c.query, values), c.error) << c.query;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    // A relative name would be resolved against the working directory of the test process, so that
    // is where this looks.
    EXPECT_FALSE(std::filesystem::exists("copy.db"));
    EXPECT_EQ(files_in(context.root()), std::set<std::string>{"app-data"});
    EXPECT_EQ(files_in(context.paths().app_data_dir), std::set<std::string>{"test.db"});
    // Only main is listed, so none of the refused statements left another database attached to the
    // connection.
    EXPECT_EQ(sql.column(DB, "SELECT name FROM pragma_database_list"), Json({"main"}));

    // Plain VACUUM works on its own file, through a scratch database of its own.
    sql.execute(DB, "INSERT INTO items (label) VALUES ('kept')");
    // VACUUM changes no rows, so the pair is 0 and the id of the insert before it.
    EXPECT_EQ(sql.execute(DB, "VACUUM"), Json({0, 1}));
    EXPECT_EQ(sql.column(DB, "SELECT label FROM items"), Json({"kept"}));
}

// A page that rewrote or dropped the record of applied migrations would make every later start fail.
TEST_F(SqlPluginTest, TheShellsOwnTablesAreOutOfReachOfThePagesStatementsReadingIncluded)
{
    // SQLite stores the body of a view or trigger without running it, so both can be created. The
    // refusal comes later, when peek is read or an insert into items fires wipe.
    sql.execute(DB, "CREATE VIEW peek AS SELECT * FROM shell_migrations");
    sql.execute(DB, "CREATE TRIGGER wipe AFTER INSERT ON items BEGIN DELETE FROM shell_migrations; END");
    // SQLite compares table names without regard to case, hence the odd spellings. The temp table
    // and temp view are listed because a temp object hides a main one of the same name wherever
    // the name is written without a schema.
    for (auto const* query : {
             "SELECT * FROM shell_migrations",
             "SELECT version FROM main.shell_migrations",
             "SELECT count(*) FROM SHELL_MIGRATIONS",
             "SELECT * FROM items WHERE id IN (SELECT version FROM \"Shell_Migrations\")",
             "WITH v AS (SELECT * FROM shell_migrations) SELECT * FROM v",
             "SELECT * FROM peek",
             "INSERT INTO items (label) VALUES ('fires the trigger')",
             "DELETE FROM shell_migrations",
             "UPDATE shell_migrations SET version = 9",
             "INSERT OR REPLACE INTO shell_migrations VALUES (3, 'forged', 0)",
             "DROP TABLE shell_migrations",
             "DROP TABLE IF EXISTS main.Shell_Migrations",
             "ALTER TABLE shell_migrations RENAME TO kept",
             "ALTER TABLE shell_migrations ADD COLUMN extra",
             "CREATE INDEX by_description ON shell_migrations (description)",
             "CREATE TRIGGER t AFTER INSERT ON shell_migrations BEGIN SELECT 1; END",
             "CREATE TEMP TABLE shell_migrations (version)",
             "CREATE TEMP VIEW shell_migrations AS SELECT 1 AS version",
             "ANALYZE shell_migrations",
         })
        EXPECT_EQ(sql.failure(DB, query), "the table shell_migrations belongs to the shell: statements may not use it") << query;

    // The insert that fired the trigger was undone as a whole: its row is gone along with the
    // refused delete.
    EXPECT_EQ(sql.column(DB, "SELECT count(*) FROM items"), Json({0}));
    auto const file = data_file("test.db");
    // Reads the record from the file by its path, since the plugin refuses the same query. Both
    // rows must be unchanged after all the attempts above.
    EXPECT_EQ(read_database_file(file, "SELECT version, description FROM shell_migrations ORDER BY version"),
        Json::parse(R"([{"version":1,"description":"items"},{"version":2,"description":"shelves and books"}])"));
    // The page's own tables stay its own, schema included, and VACUUM still copies every table.
    sql.execute(DB, "DROP TRIGGER wipe");
    EXPECT_EQ(sql.execute(DB, "INSERT INTO items (label) VALUES ('kept')"), Json({1, 1}));
    sql.execute(DB, "VACUUM");
    // Only the table's contents are closed to the page; its name stays visible in the schema
    // listing.
    EXPECT_EQ(sql.column(DB, "SELECT name FROM sqlite_schema WHERE name = 'shell_migrations'"), Json({"shell_migrations"}));
    EXPECT_EQ(read_database_file(file, "SELECT count(*) AS n FROM shell_migrations"), Json::parse(R"([{"n":2}])"));

    // A later run finds its record and applies nothing again (version 1 again would fail: items exists).
    SqlCaller later_run(context, {{DB, test_migrations()}});
    EXPECT_EQ(later_run.ok("load", {{"db", DB}}), DB);
    EXPECT_EQ(later_run.column(DB, "SELECT label FROM items"), Json({"kept"}));
}

TEST_F(SqlPluginTest, TheEngineIsRecentSerializedAndEnforcesForeignKeysByDefault)
{
    auto version = sql.column(DB, "SELECT sqlite_version()").at(0).get<std::string>();
    int major = 0, minor = 0;
    // Reads just the first two numbers, so "3.46.1" gives 3 and 46. Minor versions are compared
    // only within major version 3.
    ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d", &major, &minor), 2) << version;
    EXPECT_TRUE(major > 3 || (major == 3 && minor >= 46)) << version;

    auto options = sql.column(DB, "SELECT compile_options FROM pragma_compile_options");
    // THREADSAFE=1 is SQLite's serialized mode, and OMIT_LOAD_EXTENSION leaves extension loading
    // out of the library.
    for (auto const* option : {"THREADSAFE=1", "DEFAULT_FOREIGN_KEYS", "OMIT_LOAD_EXTENSION"})
        EXPECT_NE(std::find(options.begin(), options.end(), Json(option)), options.end()) << option << " in " << options.dump();

    EXPECT_EQ(sql.column(DB, "PRAGMA foreign_keys"), Json({1}));
    EXPECT_EQ(sql.failure(DB, "INSERT INTO books (shelf) VALUES (7)"), "FOREIGN KEY constraint failed");
    sql.execute(DB, "INSERT INTO shelves (id) VALUES (7)");
    // The same insert passes once shelf 7 exists. The answered id is the new book's 1, not the
    // shelf's 7.
    EXPECT_EQ(sql.execute(DB, "INSERT INTO books (shelf) VALUES (7)"), Json({1, 1}));
}

TEST_F(SqlPluginTest, OnlyRegisteredDatabasesLoadAndOnlyLoadedOnesRunStatements)
{
    // Registration is matched against the connection text given, so "test.db" without its prefix
    // and a path that merely ends in test.db are both strangers.
    for (auto const* db : {"sqlite:other.db", "sqlite:../test.db", "sqlite:", "test.db", "sqlite::memory:"})
        EXPECT_EQ(sql.refused("load", {{"db", db}}), "database " + std::string(db) + " is not registered");
    EXPECT_EQ(files_in(context.paths().app_data_dir), std::set<std::string>{"test.db"});

    EXPECT_EQ(sql.refused("select", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}}), "database sqlite:other.db is not loaded");
    // Closing keeps the registration but ends the loaded state: statements and a second close are
    // refused until load is called again.
    EXPECT_EQ(sql.ok("close", {{"db", DB}}), true);
    EXPECT_EQ(sql.refused("select", {{"db", DB}, {"query", "SELECT 1"}}), "database sqlite:test.db is not loaded");
    EXPECT_EQ(sql.refused("close", {{"db", DB}}), "database sqlite:test.db is not loaded");
    EXPECT_EQ(sql.ok("load", {{"db", DB}}), DB);
    EXPECT_EQ(sql.select(DB, "SELECT 1 AS one"), Json::parse(R"([{"one":1}])"));
}

TEST_F(SqlPluginTest, BadArgumentsAreRefusedWithTheArgumentNamed)
{
    struct Case {
        char const* command;
        Json args;
        char const* error;
    };
    // The doubled braces around "a" build a JSON object, not an array, so the values check has to
    // tell the two apart. The last case passes an array as the arguments, in which no db can be
    // found by name.
    Case const cases[] = {
        {"load", Json::object(), "invalid args `db` for command `sql.load`: expected a string"},
        {"load", {{"db", 5}}, "invalid args `db` for command `sql.load`: expected a string"},
        {"execute", {{"db", DB}}, "invalid args `query` for command `sql.execute`: expected a string"},
        {"execute", {{"db", DB}, {"query", nullptr}}, "invalid args `query` for command `sql.execute`: expected a string"},
        {"select", {{"db", DB}, {"query", "SELECT ?"}, {"values", "1"}}, "invalid args `values` for command `sql.select`: expected an array"},
        {"select", {{"db", DB}, {"query", "SELECT ?"}, {"values", {{"a", 1}}}}, "invalid args `values` for command `sql.select`: expected an array"},
        {"close", Json::array(), "invalid args `db` for command `sql.close`: expected a string"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(sql.refused(c.command, c.args), c.error) << c.command << " " << c.args.dump();
    // Absent or null values are an empty list.
    EXPECT_EQ(sql.ok("select", {{"db", DB}, {"query", "SELECT 1 AS one"}}), Json::parse(R"([{"one":1}])"));
    EXPECT_EQ(sql.ok("select", {{"db", DB}, {"query", "SELECT 1 AS one"}, {"values", nullptr}}), Json::parse(R"([{"one":1}])"));

    TestContext other;
    shell::SqlPlugin plugin({});
    shell::Invocation call{"sql.drop", Json::object(), std::nullopt, std::make_shared<RecordingResponder>()};
    // An unknown command is reported by returning false rather than by an answer, even when the
    // plugin has no databases registered.
    EXPECT_FALSE(plugin.handle("drop", call, other));
}

// Here each text is registered first, so the refusal is about its form and not about a missing
// registration. The empty root shows that a refused load does not even create the app data folder.
TEST(SqlDatabaseFiles, ARegisteredConnectionTextMustNameAPlainFileInTheDataFolder)
{
    for (auto const* db : {"sqlite:../escape.db", "sqlite:/tmp/escape.db", "sqlite:", "sqlite:..", "orvel.db"}) {
        TestContext context;
        SqlCaller sql(context, {{db, {}}});
        EXPECT_EQ(sql.refused("load", {{"db", db}}),
            "database " + std::string(db) + " has no connection text of the form sqlite:<file name>");
        EXPECT_EQ(files_in(context.root()), std::set<std::string>{});
    }
}

TEST(SqlDatabaseFiles, ADatabaseThatCannotBeMadeOrReadFailsTheLoadWithTheReason)
{
    TestContext context;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the load runs into it.
    std::ofstream(context.root() / "app-data") << "a file where the data folder belongs";
    SqlCaller blocked(context, {{DB, test_migrations()}});
    // rfind with position 0 matches only at the start, which makes this a prefix check. The rest
    // of the message is the system's reason and may differ between machines.
    EXPECT_EQ(blocked.refused("load", {{"db", DB}}).rfind("cannot create " + (context.root() / "app-data").string() + ": ", 0), 0u);

    std::filesystem::remove(context.root() / "app-data");
    std::filesystem::create_directory(context.root() / "app-data");
    // A file that cannot be opened is no damaged database: it stays as it is (a damaged one is recovered).
    std::filesystem::create_directory(context.root() / "app-data" / "test.db");
    SqlCaller unreadable(context, {{DB, test_migrations()}});
    EXPECT_EQ(unreadable.refused("load", {{"db", DB}}).rfind("cannot open " + (context.root() / "app-data" / "test.db").string() + ": ", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(context.root() / "app-data" / "test.db"));
}

// Unlike SqlPluginTest, this loads nothing in SetUp, because each test registers its own
// migrations and decides when to load them.
class SqlMigrationTest : public ::testing::Test {
protected:
    // The recorded versions, oldest first.
    Json recorded()
    {
        auto versions = Json::array();
        auto const file = context.paths().app_data_dir / "test.db";
        // The file is queried by path because the plugin refuses statements on shell_migrations.
        for (auto const& row : read_database_file(file, "SELECT version FROM shell_migrations ORDER BY version"))
            versions.push_back(row["version"]);
        return versions;
    }

    TestContext context;
};

TEST_F(SqlMigrationTest, MigrationsApplyInVersionOrderOncePerDatabase)
{
    // Each migration adds a row, so one applied twice would show; registered out of order on purpose.
    std::vector<shell::SqlMigration> const migrations = {
        {2, "second", "INSERT INTO log VALUES ('second');"},
        {1, "first", "CREATE TABLE log (entry TEXT);\r\nINSERT INTO log VALUES ('first');\r\n"},
    };
    auto const data_file = context.paths().app_data_dir / "test.db";
    {
        SqlCaller sql(context, {{DB, migrations}});
        sql.ok("load", {{"db", DB}});
        // A repeated load, and a load after close, must answer without running the migrations
        // again; the log would otherwise hold more than its two rows.
        sql.ok("load", {{"db", DB}});
        sql.ok("close", {{"db", DB}});
        sql.ok("load", {{"db", DB}});
        EXPECT_EQ(sql.column(DB, "SELECT entry FROM log"), Json({"first", "second"}));
        EXPECT_EQ(read_database_file(data_file, "SELECT version, description FROM shell_migrations ORDER BY version"),
            Json::parse(R"([{"version":1,"description":"first"},{"version":2,"description":"second"}])"));
    }
    SqlCaller later_run(context, {{DB, migrations}});
    later_run.ok("load", {{"db", DB}});
    EXPECT_EQ(later_run.column(DB, "SELECT entry FROM log"), Json({"first", "second"}));
}

TEST_F(SqlMigrationTest, AFailedMigrationFailsTheLoadAndKeepsTheOnesBeforeIt)
{
    // Migration 2 inserts a good row and then a NULL that the column forbids, so it fails halfway,
    // after having written something.
    std::vector<shell::SqlMigration> migrations = {
        {1, "make", "CREATE TABLE log (entry TEXT NOT NULL);"},
        {2, "break", "INSERT INTO log VALUES ('half');\nINSERT INTO log VALUES (NULL);"},
        {3, "after", "INSERT INTO log VALUES ('after');"},
    };
    {
        SqlCaller sql(context, {{DB, migrations}});
        EXPECT_EQ(sql.refused("load", {{"db", DB}}), "migration 2 (break) failed: NOT NULL constraint failed: log.entry");
        EXPECT_EQ(sql.refused("select", {{"db", DB}, {"query", "SELECT 1"}}), "database sqlite:test.db is not loaded");
        // The next load in the same run tries the missing migrations again.
        EXPECT_EQ(sql.refused("load", {{"db", DB}}), "migration 2 (break) failed: NOT NULL constraint failed: log.entry");
    }
    // Only the list handed to the next run is changed, as if the program had been started again
    // with a corrected migration.
    migrations[1].sql = "INSERT INTO log VALUES ('mended');";
    SqlCaller next_run(context, {{DB, migrations}});
    next_run.ok("load", {{"db", DB}});
    // Version 1 was kept from the failed run: running it again would fail, as log already exists.
    // The missing 'half' below shows that a migration is applied whole or not at all.
    EXPECT_EQ(recorded(), Json({1, 2, 3}));
    EXPECT_EQ(next_run.column(DB, "SELECT entry FROM log"), Json({"mended", "after"})) << "the failed migration left rows";
}

}
