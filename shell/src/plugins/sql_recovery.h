#pragma once

#include "shell/json.h"
#include "shell/result.h"
#include "shell/sql_migration.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace shell {

class SqlConnection;

// A database's own repair after its rows were read back from a damaged file: it gets the new database
// (open, migrations applied, the recovered rows in it) and the folder of the database file, and answers
// what it did as fields to add to the recovery's report.
using SqlRecoveryStep = std::function<Result<Json>(SqlConnection& database, std::filesystem::path const& folder)>;

// What became of a database file that SQLite could not read.
struct SqlRecovery {
    std::filesystem::path kept_as;    // the damaged file, moved aside and never written again
    std::string damage;               // what SQLite said of it
    std::map<std::string, std::int64_t> recovered_rows; // rows put into the new file, by table
    std::map<std::string, std::int64_t> refused_rows;   // rows read back that the new tables refused
    std::string recovery_failure;     // why the recovery extension stopped early; empty when it did not
    Json details = Json::object();    // the database's own repair step's report

    // The report for the page: the kept file's name and folder, the damage and the counts.
    Json to_json() const;
};

// Whether SQLite can read the file: nothing when it can (or when there is no file yet), else what is
// wrong with it. Failures that say nothing of the file's content (locked, unreadable, out of memory)
// are errors, never damage.
Result<std::optional<std::string>> find_damage(std::filesystem::path const& file);

// Keeps the damaged file (and its journal or write-ahead log) as "<file>.damaged-<time>", and puts in
// its place a new database made by the migrations that holds every row SQLite's recovery extension
// read back from a copy of the damaged one, in the tables both know. The new file is built beside and
// moved in last, so a crash on the way leaves the damaged file where it was, to be recovered again.
Result<SqlRecovery> recover_damaged_file(std::filesystem::path const& file, std::string damage,
    std::vector<SqlMigration> const& migrations, SqlRecoveryStep const& step);

}
