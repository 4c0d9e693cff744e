/*
 * Turns the page's database commands into work on SQLite connections. `handle` picks a method by
 * command name; that method checks the arguments on the calling thread, finds the database's
 * `Channel` and queues a task that answers through the call's responder. `load` is what puts a
 * channel in the map, so the other commands reject a database that has none. Whether the file is
 * open is known only on the channel's thread, so the tasks test that themselves.
 */
#include "sql_plugin.h"

#include "guarded_task.h"
#include "sql_connection.h"

#include "shell/context.h"

namespace shell {

namespace {

constexpr std::string_view SCHEME = "sqlite:";

std::string not_loaded_text(std::string const& db) { return "database " + db + " is not loaded"; }

// A connection text names a plain file in the application data folder: "sqlite:orvel.db".
Result<std::filesystem::path> database_file(std::string const& db, Paths const& paths)
{
    std::string_view name(db);
    if (name.starts_with(SCHEME)) {
        name.remove_prefix(SCHEME.size());
        // "sqlite:orvel.db" gives orvel.db in the data folder, while "sqlite:../orvel.db" fails on
        // its slash. The explicit length 2 keeps the NUL in the searched set; without it the
        // literal would end at the slash.
        if (!name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == name.npos)
            return paths.app_data_dir / name;
    }
    return make_error("database " + db + " has no connection text of the form sqlite:<file name>");
}

// The statement's values: an empty list when absent.
Result<Json> values_argument(Invocation& call)
{
    if (!call.args.is_object() || !call.args.contains("values") || call.args.at("values").is_null())
        return Json::array();
    return Arguments(call).array("values");
}

}

struct SqlPlugin::Channel {
    Channel(std::filesystem::path file, std::vector<SqlMigration> migrations, SqlRecoveryStep recovery_step)
        : connection(std::move(file), std::move(migrations), std::move(recovery_step))
    {
    }

    // Used only by tasks on `thread` between construction and destruction, since it has no locking
    // of its own.
    SqlConnection connection;
    WorkerPool thread{1}; // last, so it runs the queued statements before the connection closes
};

SqlPlugin::SqlPlugin(SqlDatabases databases, std::map<std::string, SqlRecoveryStep> recovery_steps)
    : m_databases(std::move(databases))
    , m_recovery_steps(std::move(recovery_steps))
{
}

// Defined here because destroying the map's unique_ptrs needs the complete `Channel`, which the
// header only declares.
SqlPlugin::~SqlPlugin() = default;

// False means the command is unknown and the responder was left alone; true means the call was
// taken, even if it was rejected or its answer is still to come.
bool SqlPlugin::handle(std::string_view command, Invocation& call, Context& context)
{
    if (command == "load")
        load(call, context);
    else if (command == "execute")
        run(call, Answer::Changes);
    else if (command == "select")
        run(call, Answer::Rows);
    else if (command == "close")
        close(call);
    else if (command == "recovery")
        recovery(call);
    else
        return false;
    return true;
}

void SqlPlugin::load(Invocation& call, Context& context)
{
    auto db = Arguments(call).text("db");
    if (!db)
        return call.responder->reject(db.error());
    auto registered = m_databases.find(*db);
    if (registered == m_databases.end())
        return call.responder->reject("database " + *db + " is not registered");
    auto channel = m_channels.find(*db);
    if (channel == m_channels.end()) {
        // Checked before the map changes, so a malformed name leaves no channel behind.
        auto file = database_file(*db, context.paths());
        if (!file)
            return call.responder->reject(file.error());
        auto step = m_recovery_steps.find(*db);
        channel = m_channels.emplace(*db,
            std::make_unique<Channel>(std::move(*file), registered->second,
                step == m_recovery_steps.end() ? SqlRecoveryStep{} : step->second)).first;
    }
    auto& connection = channel->second->connection;
    // A repeated load reuses the channel: `open` returns at once if the file is open, and tries
    // again after a close or a failed load.
    channel->second->thread.spawn(guarded_task(call.responder, [&connection, db = *db](Responder& responder) {
        if (auto opened = connection.open(); !opened)
            return responder.reject(opened.error());
        responder.resolve(db);
    }));
}

void SqlPlugin::run(Invocation& call, Answer answer)
{
    Arguments arguments(call);
    auto db = arguments.text("db");
    if (!db)
        return call.responder->reject(db.error());
    auto query = arguments.text("query");
    if (!query)
        return call.responder->reject(query.error());
    auto values = values_argument(call);
    if (!values)
        return call.responder->reject(values.error());
    // Finding a channel proves only that a load was asked for. A select sent right after a load
    // passes here and waits behind it in the queue.
    auto channel = m_channels.find(*db);
    if (channel == m_channels.end())
        return call.responder->reject(not_loaded_text(*db));

    auto& connection = channel->second->connection;
    channel->second->thread.spawn(guarded_task(call.responder,
        [&connection, answer, db = *db, query = std::move(*query), values = std::move(*values)](Responder& responder) {
            // Tested when the task's turn comes, because a load queued earlier may have failed or
            // a close may have run: load, close, select ends in this rejection.
            if (!connection.is_open())
                return responder.reject(not_loaded_text(db));
            auto result = answer == Answer::Rows ? connection.select(query, values) : connection.execute(query, values);
            if (!result)
                return responder.reject(result.error());
            responder.resolve(std::move(result.value()));
        }));
}

void SqlPlugin::close(Invocation& call)
{
    auto db = Arguments(call).text("db");
    if (!db)
        return call.responder->reject(db.error());
    auto channel = m_channels.find(*db);
    if (channel == m_channels.end())
        return call.responder->reject(not_loaded_text(*db));
    auto& connection = channel->second->connection;
    // Statements queued earlier finish first. The channel stays, with its connection's record of
    // being checked and migrated, so a later load just reopens the file.
    channel->second->thread.spawn(guarded_task(call.responder, [&connection, db = *db](Responder& responder) {
        if (!connection.is_open())
            return responder.reject(not_loaded_text(db));
        connection.close();
        responder.resolve(true);
    }));
}

// Asked after a load: the report of the damaged file that the load kept aside in this run, or null.
void SqlPlugin::recovery(Invocation& call)
{
    auto db = Arguments(call).text("db");
    if (!db)
        return call.responder->reject(db.error());
    auto channel = m_channels.find(*db);
    if (channel == m_channels.end())
        return call.responder->reject(not_loaded_text(*db));
    auto& connection = channel->second->connection;
    // Queued so that it reads the report after any earlier load has written it. There is no test
    // for an open file: the report outlasts a close, and a load that failed after the recovery.
    channel->second->thread.spawn(guarded_task(call.responder, [&connection](Responder& responder) {
        auto const& recovery = connection.recovery();
        responder.resolve(recovery ? recovery->to_json() : Json(nullptr));
    }));
}

}
