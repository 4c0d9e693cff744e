#pragma once

#include "shell/json.h"
#include "shell/result.h"
#include "shell/sql_migration.h"
#include "sql_recovery.h"
#include "sql_statement.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace shell {

// One database file and its migrations. Not thread-safe: the sql plugin uses each connection from its
// own thread only.
//
// Every statement passes an authorizer that keeps the page inside this one file: ATTACH and DETACH are
// refused, and so is VACUUM INTO (which writes a copy elsewhere) and the pragmas that move temporary
// files; extension loading is not compiled in at all. The shell's own tables (its record of applied
// migrations) are out of the page's reach: its statements may not read, change, drop, rename or hang a
// trigger on them, and neither may a trigger.
class SqlConnection {
public:
    SqlConnection(std::filesystem::path file, std::vector<SqlMigration> migrations, SqlRecoveryStep recovery_step = {});
    ~SqlConnection();
    SqlConnection(SqlConnection const&) = delete;
    SqlConnection& operator=(SqlConnection const&) = delete;

    // Opens the file, making it and its folder when missing. The first open checks that SQLite can read
    // the file; a damaged one is kept aside and replaced by a new one holding what could be read back
    // from it (see recover_damaged_file; the recovery step runs on the new one). The first successful
    // open applies, in version order, each migration that the file has not recorded; a failed migration
    // closes the file again, keeping the migrations applied before it, and the next open tries the rest
    // again.
    Result<void> open();
    bool is_open() const { return m_db != nullptr; }
    void close();
    // What the first open did with a damaged file, if it found one.
    std::optional<SqlRecovery> const& recovery() const { return m_recovery; }

    // Both run one statement, only while the file is open. Execute answers [rows affected, last insert id].
    Result<Json> execute(std::string_view query, Json const& values);
    // Select answers the statement's rows as objects keyed by column name.
    Result<Json> select(std::string_view query, Json const& values);

private:
    static int authorize(void* self, int action, char const* first, char const* second, char const* database,
        char const* trigger);
    int refuse(std::string text);

    // Whose statement is being compiled: the shell's own (migrations and their bookkeeping) or the page's.
    enum class Compiling { nothing, shell_statement, page_statement };

    Result<void> migrate();
    Result<void> apply(SqlMigration const& migration);
    Result<void> run_script(std::string_view script);
    // Compiles the first statement of `sql` and leaves the rest in `rest`; null when only space is left.
    Result<SqlStatement> compile(std::string_view sql, std::string_view& rest, Compiling whose);
    Result<SqlStatement> compile_one(std::string_view query, Json const& values);
    Result<void> step_to_end(sqlite3_stmt* statement);
    Error failure(int code) const;

    std::filesystem::path m_file;
    std::vector<SqlMigration> m_migrations; // in version order
    SqlRecoveryStep m_recovery_step;
    bool m_checked = false;
    std::optional<SqlRecovery> m_recovery;
    sqlite3* m_db = nullptr;
    bool m_migrated = false;
    // The authorizer's state: whose statement is being compiled (a statement compiled while none of ours
    // is, during another's run, is one that SQLite issues itself), and why it last refused something.
    Compiling m_compiling = Compiling::nothing;
    std::string m_refusal;
};

}
