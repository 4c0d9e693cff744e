#include "sql_recovery.h"

#include "aside_name.h"
#include "shell/os_error.h"
#include "sql_connection.h"
#include "sql_statement.h"

#include <sqlite3.h>
#include <sqlite3recover.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace shell {

namespace {

// The files SQLite keeps beside a database while a change is under way; they belong to it and move with it.
constexpr std::string_view COMPANION_SUFFIXES[] = {"-journal", "-wal", "-shm"};

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

bool path_exists(std::filesystem::path const& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

Result<Database> open_database(std::filesystem::path const& file, int flags)
{
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Database db(raw);
    if (code != SQLITE_OK)
        return make_error("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(code)));
    return db;
}

Result<SqlStatement> prepare(sqlite3* db, std::string const& sql)
{
    sqlite3_stmt* raw = nullptr;
    int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    SqlStatement statement(raw);
    if (code != SQLITE_OK)
        return make_error(sqlite3_errmsg(db));
    return statement;
}

Result<void> run(sqlite3* db, char const* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return make_error(sqlite3_errmsg(db));
    return {};
}

// The text column of every row of a statement that takes one text value.
Result<std::vector<std::string>> texts(sqlite3* db, std::string const& sql, std::string const& value = {})
{
    auto statement = SHELL_TRY(prepare(db, sql));
    if (!value.empty())
        sqlite3_bind_text(statement.get(), 1, value.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> answer;
    int code;
    while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
        answer.emplace_back(reinterpret_cast<char const*>(sqlite3_column_text(statement.get(), 0)));
    if (code != SQLITE_DONE)
        return make_error(sqlite3_errmsg(db));
    return answer;
}

std::string quoted(std::string const& name)
{
    std::string text = "\"";
    for (char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

bool is_damage(int code)
{
    int const primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

Result<void> copy_whole_file(std::filesystem::path const& from, std::filesystem::path const& to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return make_error("cannot copy " + from.string() + ": " + error.message());
    return {};
}

Result<void> rename_file(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return make_error("cannot move " + from.string() + " to " + to.string() + ": " + os_error_text(errno));
    return {};
}

// Renames survive a power loss only once their folder reaches the disk.
void sync_folder(std::filesystem::path const& folder)
{
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// A private folder for the recovery's scratch files, beside the database so that its result can be
// renamed into place; it goes when the recovery ends, whatever the outcome.
class ScratchFolder {
public:
    static Result<ScratchFolder> make(std::filesystem::path const& file)
    {
        std::string pattern = (file.parent_path() / ("." + file.filename().string() + ".recovery-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return make_error("cannot make a folder to recover " + file.string() + " in: " + os_error_text(errno));
        return ScratchFolder(pattern);
    }
    ScratchFolder(ScratchFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) { }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path const& path() const { return m_path; }

private:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) { }
    std::filesystem::path m_path;
};

// Reads back every row the recovery extension finds in `damaged` into a new database `into`. Answers
// why it stopped early, or nothing.
std::string read_back(std::filesystem::path const& damaged, std::filesystem::path const& into)
{
    auto db = open_database(damaged, SQLITE_OPEN_READWRITE);
    if (!db)
        return db.error();
    sqlite3_recover* recover = sqlite3_recover_init(db.value().get(), "main", into.c_str());
    if (!recover)
        return "out of memory";
    sqlite3_recover_run(recover);
    std::string failure;
    if (sqlite3_recover_errcode(recover) != SQLITE_OK) {
        char const* message = sqlite3_recover_errmsg(recover);
        failure = message ? message : "the recovery failed";
    }
    sqlite3_recover_finish(recover);
    return failure;
}

// Copies, row by row, the rows of every table of `to` that `from` has too, in the columns both have;
// a row that the new table's constraints refuse is left out and counted.
Result<void> copy_known_tables(std::filesystem::path const& from, std::filesystem::path const& to, SqlRecovery& report)
{
    auto source = SHELL_TRY(open_database(from, SQLITE_OPEN_READONLY));
    auto target = SHELL_TRY(open_database(to, SQLITE_OPEN_READWRITE));
    // The shell's own record of migrations is the new file's; SQLite's internal tables fill themselves.
    auto const tables = SHELL_TRY(texts(target.get(),
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "AND name <> 'shell_migrations' ORDER BY name"));
    auto const column_sql = "SELECT name FROM pragma_table_info(?) ORDER BY cid";
    SHELL_TRY_VOID(run(target.get(), "BEGIN"));
    for (auto const& table : tables) {
        auto const known = SHELL_TRY(texts(target.get(), column_sql, table));
        auto const found = texts(source.get(), column_sql, table);
        if (!found || found.value().empty())
            continue;
        std::vector<std::string> columns;
        for (auto const& column : known) {
            if (std::ranges::find(found.value(), column) != found.value().end())
                columns.push_back(column);
        }
        if (columns.empty())
            continue;
        std::string names, placeholders;
        for (auto const& column : columns) {
            names += (names.empty() ? "" : ", ") + quoted(column);
            placeholders += placeholders.empty() ? "?" : ", ?";
        }
        auto select = SHELL_TRY(prepare(source.get(), "SELECT " + names + " FROM " + quoted(table)));
        auto insert = SHELL_TRY(prepare(target.get(),
            "INSERT INTO " + quoted(table) + " (" + names + ") VALUES (" + placeholders + ")"));
        auto& recovered = report.recovered_rows[table];
        auto& refused = report.refused_rows[table];
        int code;
        while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
            for (int index = 0; index < static_cast<int>(columns.size()); ++index)
                sqlite3_bind_value(insert.get(), index + 1, sqlite3_column_value(select.get(), index));
            int const inserted = sqlite3_step(insert.get());
            if (inserted == SQLITE_DONE)
                ++recovered;
            else if ((inserted & 0xff) == SQLITE_CONSTRAINT)
                ++refused;
            else
                return make_error("cannot copy the rows of " + table + ": " + sqlite3_errmsg(target.get()));
            sqlite3_reset(insert.get());
            sqlite3_clear_bindings(insert.get());
        }
        // What the damaged copy gives up on after some rows is only the end of what can be read.
        if (code != SQLITE_DONE && !is_damage(code))
            return make_error("cannot read the rows of " + table + ": " + sqlite3_errmsg(source.get()));
        if (refused == 0)
            report.refused_rows.erase(table);
    }
    return run(target.get(), "COMMIT");
}

}

Json SqlRecovery::to_json() const
{
    Json answer = {
        {"keptAs", kept_as.filename().string()},
        {"folder", kept_as.parent_path().string()},
        {"damage", damage},
        {"recoveredRows", recovered_rows},
        {"refusedRows", refused_rows},
    };
    if (!recovery_failure.empty())
        answer["recoveryFailure"] = recovery_failure;
    for (auto const& [key, value] : details.items())
        answer[key] = value;
    return answer;
}

Result<std::optional<std::string>> find_damage(std::filesystem::path const& file)
{
    if (!path_exists(file))
        return std::optional<std::string>{};
    auto db = SHELL_TRY(open_database(file, SQLITE_OPEN_READWRITE));
    sqlite3_busy_timeout(db.get(), 5000);
    // The quick check reads every page and checks each b-tree's structure, but not that the indexes
    // agree with their tables: the part of the full check whose cost grows fastest with the library.
    auto statement = prepare(db.get(), "PRAGMA quick_check(1)");
    if (!statement) {
        if (is_damage(sqlite3_errcode(db.get())))
            return std::optional<std::string>(statement.error());
        return make_error("cannot check " + file.string() + ": " + statement.error());
    }
    int code = sqlite3_step(statement.value().get());
    if (code == SQLITE_ROW) {
        std::string verdict = reinterpret_cast<char const*>(sqlite3_column_text(statement.value().get(), 0));
        if (verdict == "ok")
            return std::optional<std::string>{};
        return std::optional<std::string>("database disk image is malformed (" + verdict + ")");
    }
    if (is_damage(code))
        return std::optional<std::string>(sqlite3_errmsg(db.get()));
    return make_error("cannot check " + file.string() + ": " + sqlite3_errmsg(db.get()));
}

Result<SqlRecovery> recover_damaged_file(std::filesystem::path const& file, std::string damage,
    std::vector<SqlMigration> const& migrations, SqlRecoveryStep const& step)
{
    SqlRecovery report;
    report.damage = std::move(damage);
    auto const scratch = SHELL_TRY(ScratchFolder::make(file));

    // The extension reads a copy: opening the damaged file itself could roll its journal back into it.
    auto const copy = scratch.path() / "damaged.db";
    SHELL_TRY_VOID(copy_whole_file(file, copy));
    for (auto suffix : COMPANION_SUFFIXES) {
        std::filesystem::path companion = file.string() + std::string(suffix);
        if (suffix != "-shm" && path_exists(companion))
            SHELL_TRY_VOID(copy_whole_file(companion, copy.string() + std::string(suffix)));
    }
    auto const recovered = scratch.path() / "recovered.db";
    report.recovery_failure = read_back(copy, recovered);

    auto const fresh = scratch.path() / "new.db";
    {
        SqlConnection database(fresh, migrations);
        SHELL_TRY_VOID(database.open());
    }
    if (path_exists(recovered))
        SHELL_TRY_VOID(copy_known_tables(recovered, fresh, report));
    if (step) {
        SqlConnection database(fresh, migrations);
        SHELL_TRY_VOID(database.open());
        report.details = SHELL_TRY(step(database, file.parent_path()));
    }

    // Companions first: a journal left beside the new file would be played back into it.
    report.kept_as = aside_name(file, "damaged", {"-journal", "-wal", "-shm"});
    for (auto suffix : COMPANION_SUFFIXES) {
        std::filesystem::path companion = file.string() + std::string(suffix);
        if (path_exists(companion))
            SHELL_TRY_VOID(rename_file(companion, report.kept_as.string() + std::string(suffix)));
    }
    SHELL_TRY_VOID(rename_file(file, report.kept_as));
    SHELL_TRY_VOID(rename_file(fresh, file));
    sync_folder(file.parent_path());
    return report;
}

}
