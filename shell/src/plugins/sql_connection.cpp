#include "sql_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <set>
#include <strings.h>

namespace shell {

namespace {

// The plugin's own record of the migrations applied to a file.
constexpr std::string_view MIGRATIONS_TABLE = "CREATE TABLE IF NOT EXISTS shell_migrations ("
                                              "version INTEGER PRIMARY KEY, "
                                              "description TEXT NOT NULL, "
                                              "applied_at INTEGER NOT NULL);";

// Another process with the same file open (a second window, a backup tool) holds its lock only briefly.
constexpr int BUSY_TIMEOUT_MS = 5000;

bool moves_temporary_files(char const* pragma)
{
    return pragma
        && (strcasecmp(pragma, "temp_store_directory") == 0 || strcasecmp(pragma, "data_store_directory") == 0);
}

// A page that rewrote the record of applied migrations, or dropped it, would make every later start
// apply migrations again over tables that have them, and fail.
constexpr char const* SHELL_TABLES[] = {"shell_migrations"};

// The shell's table that a name means (names are case-insensitive), or null.
char const* shell_table_named(char const* name)
{
    for (auto const* table : SHELL_TABLES) {
        if (name && strcasecmp(name, table) == 0)
            return table;
    }
    return nullptr;
}

// The table or view that an authorizer action is about, for the actions that name one.
char const* object_of(int action, char const* first, char const* second)
{
    switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_ALTER_TABLE:
        return second;
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_ANALYZE:
        return first;
    default:
        return nullptr;
    }
}

}

SqlConnection::SqlConnection(std::filesystem::path file, std::vector<SqlMigration> migrations, SqlRecoveryStep recovery_step)
    : m_file(std::move(file))
    , m_migrations(std::move(migrations))
    , m_recovery_step(std::move(recovery_step))
{
    std::ranges::sort(m_migrations, {}, &SqlMigration::version);
}

SqlConnection::~SqlConnection() { close(); }

void SqlConnection::close()
{
    // Every statement is finalized before its call answers, so nothing keeps the handle busy.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

Result<void> SqlConnection::open()
{
    if (m_db)
        return {};
    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (error)
        return make_error("cannot create " + m_file.parent_path().string() + ": " + error.message());
    if (!m_checked) {
        // A file that cannot be examined (locked, say) is left as it is, to be checked at the next open.
        auto damage = SHELL_TRY(find_damage(m_file));
        if (damage)
            m_recovery = SHELL_TRY(recover_damaged_file(m_file, std::move(*damage), m_migrations, m_recovery_step));
        m_checked = true;
    }

    int code = sqlite3_open_v2(m_file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        std::string text = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
        close();
        return make_error("cannot open " + m_file.string() + ": " + text);
    }
    // Defensive mode keeps statements from corrupting the file through the schema or the journal.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_timeout(m_db, BUSY_TIMEOUT_MS);
    sqlite3_set_authorizer(m_db, &SqlConnection::authorize, this);

    if (!m_migrated) {
        if (auto migrated = migrate(); !migrated) {
            close();
            return migrated;
        }
        m_migrated = true;
        // The page's last insert id is that of its own statements, not of the migrations' bookkeeping.
        sqlite3_set_last_insert_rowid(m_db, 0);
    }
    return {};
}

int SqlConnection::authorize(
    void* self, int action, char const* first, char const* second, char const*, char const* trigger)
{
    auto& connection = *static_cast<SqlConnection*>(self);
    // The shell makes no triggers, so a trigger is the page's even when one of the shell's statements
    // fires it. What SQLite issues itself (VACUUM copying every table) is neither.
    bool const for_page = connection.m_compiling == Compiling::page_statement || trigger;
    if (auto const* table = shell_table_named(object_of(action, first, second)); for_page && table)
        return connection.refuse("the table " + std::string(table) + " belongs to the shell: statements may not use it");
    switch (action) {
    case SQLITE_ATTACH:
        // VACUUM copies the database through an ATTACH that it issues itself while it runs: one of an
        // empty name is its private scratch database, one that names a file is VACUUM INTO writing there.
        if (connection.m_compiling != Compiling::nothing)
            return connection.refuse("ATTACH is not allowed: statements may use only their own database");
        if (first && *first == '\0')
            return SQLITE_OK;
        return connection.refuse("VACUUM INTO is not allowed: statements may not write other files");
    case SQLITE_DETACH:
        return connection.refuse("DETACH is not allowed: statements may use only their own database");
    case SQLITE_PRAGMA:
        if (moves_temporary_files(first))
            return connection.refuse("PRAGMA " + std::string(first) + " is not allowed");
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

int SqlConnection::refuse(std::string text)
{
    m_refusal = std::move(text);
    return SQLITE_DENY;
}

Error SqlConnection::failure(int code) const
{
    if ((code & 0xff) == SQLITE_AUTH && !m_refusal.empty())
        return make_error(m_refusal);
    return make_error(sqlite3_errmsg(m_db));
}

Result<SqlStatement> SqlConnection::compile(std::string_view sql, std::string_view& rest, Compiling whose)
{
    if (sql.size() > static_cast<std::size_t>(INT_MAX))
        return make_error("the query is too long");
    m_refusal.clear();
    m_compiling = whose;
    sqlite3_stmt* raw = nullptr;
    char const* end = nullptr;
    int code = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &raw, &end);
    m_compiling = Compiling::nothing;
    SqlStatement statement(raw);
    if (code != SQLITE_OK)
        return failure(code);
    rest = sql.substr(static_cast<std::size_t>(end - sql.data()));
    return statement;
}

Result<SqlStatement> SqlConnection::compile_one(std::string_view query, Json const& values)
{
    std::string_view rest;
    auto statement = SHELL_TRY(compile(query, rest, Compiling::page_statement));
    if (!statement)
        return make_error("the query holds no statement");
    // What follows may be space and comments only: anything that compiles to a statement, or fails to
    // compile, is a second statement.
    std::string_view after;
    if (auto next = compile(rest, after, Compiling::page_statement); !next || next.value())
        return make_error("the query holds more than one statement");
    SHELL_TRY_VOID(bind_values(statement.get(), values));
    return statement;
}

Result<void> SqlConnection::step_to_end(sqlite3_stmt* statement)
{
    m_refusal.clear();
    for (;;) {
        int code = sqlite3_step(statement);
        if (code == SQLITE_DONE)
            return {};
        if (code != SQLITE_ROW)
            return failure(code);
    }
}

Result<Json> SqlConnection::execute(std::string_view query, Json const& values)
{
    auto statement = SHELL_TRY(compile_one(query, values));
    auto changes_before = sqlite3_total_changes64(m_db);
    SHELL_TRY_VOID(step_to_end(statement.get()));
    // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE, so a statement that
    // changed nothing (a CREATE, a SELECT) must not report it.
    auto affected = sqlite3_total_changes64(m_db) == changes_before ? 0 : sqlite3_changes64(m_db);
    return Json::array({affected, sqlite3_last_insert_rowid(m_db)});
}

Result<Json> SqlConnection::select(std::string_view query, Json const& values)
{
    auto statement = SHELL_TRY(compile_one(query, values));
    auto names = column_names(statement.get());
    Json rows = Json::array();
    m_refusal.clear();
    for (;;) {
        int code = sqlite3_step(statement.get());
        if (code == SQLITE_DONE)
            return rows;
        if (code != SQLITE_ROW)
            return failure(code);
        rows.push_back(read_row(statement.get(), names));
    }
}

Result<void> SqlConnection::run_script(std::string_view script)
{
    while (!script.empty()) {
        std::string_view rest;
        auto statement = SHELL_TRY(compile(script, rest, Compiling::shell_statement));
        if (!statement)
            break;
        SHELL_TRY_VOID(step_to_end(statement.get()));
        script = rest;
    }
    return {};
}

Result<void> SqlConnection::migrate()
{
    SHELL_TRY_VOID(run_script(MIGRATIONS_TABLE));
    std::set<std::int64_t> applied;
    {
        std::string_view rest;
        auto statement = SHELL_TRY(compile("SELECT version FROM shell_migrations", rest, Compiling::shell_statement));
        int code;
        while ((code = sqlite3_step(statement.get())) == SQLITE_ROW)
            applied.insert(sqlite3_column_int64(statement.get(), 0));
        if (code != SQLITE_DONE)
            return failure(code);
    }
    for (auto const& migration : m_migrations) {
        if (applied.contains(migration.version))
            continue;
        if (auto result = apply(migration); !result)
            return make_error("migration " + std::to_string(migration.version) + " (" + migration.description
                + ") failed: " + result.error());
    }
    return {};
}

Result<void> SqlConnection::apply(SqlMigration const& migration)
{
    SHELL_TRY_VOID(run_script("BEGIN IMMEDIATE;"));
    auto result = [&]() -> Result<void> {
        SHELL_TRY_VOID(run_script(migration.sql));
        std::string_view rest;
        auto record = SHELL_TRY(
            compile("INSERT INTO shell_migrations VALUES (?, ?, unixepoch())", rest, Compiling::shell_statement));
        Json const values = Json::array({migration.version, migration.description}); // bound without a copy
        SHELL_TRY_VOID(bind_values(record.get(), values));
        SHELL_TRY_VOID(step_to_end(record.get()));
        return run_script("COMMIT;");
    }();
    // A failed statement may already have ended the transaction itself.
    if (!result && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return result;
}

}
