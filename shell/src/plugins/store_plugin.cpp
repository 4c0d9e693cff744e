#include "store_plugin.h"

#include "guarded_task.h"
#include "json_store.h"
#include "private_directory.h"
#include "serial_queue.h"

#include "shell/context.h"

#include <map>
#include <optional>

namespace shell {

namespace {

struct OpenStore {
    std::shared_ptr<JsonStore> store;
    std::shared_ptr<SerialQueue> file_work;
};

constexpr std::string_view STORE_SUFFIX = ".json";

// A store is named by a plain file name and always lives in the application data folder, so the page can
// never reach another file through it.
bool is_bare_file_name(std::string_view name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(std::string_view("/\\\0", 3)) == name.npos;
}

// The data folder also holds the library database and the stored books' folder: a store that opened one
// of them would take it for a corrupt store, move it aside and write JSON in its place.
bool is_store_file_name(std::string_view name)
{
    return name.size() > STORE_SUFFIX.size() && name.ends_with(STORE_SUFFIX);
}

Result<std::filesystem::path> store_path(Invocation& call, Context& context)
{
    auto name = SHELL_TRY(Arguments(call).text("path"));
    if (!is_bare_file_name(name))
        return make_error("store path \"" + name + "\" is not a bare file name: a store file lives in the application "
            "data folder and is named without any folder");
    if (!is_store_file_name(name))
        return make_error("store path \"" + name + "\" does not name a store file: a store file's name ends in \""
            + std::string(STORE_SUFFIX) + "\"");
    return context.paths().app_data_dir / name;
}

// The load options: `defaults` (an object) fills a store whose file is missing and is what `reset` returns
// to. Saving happens on `save` only, so `autoSave` may only be false.
Result<Json> store_defaults(Invocation& call)
{
    auto const options = call.args.is_object() && call.args.contains("options") ? call.args["options"] : Json();
    if (options.is_null())
        return Json::object();
    if (!options.is_object())
        return make_error(invalid_argument_text(call.command, "options", "an object"));
    auto defaults = Json::object();
    for (auto const& [name, value] : options.items()) {
        if (name == "defaults" && value.is_object())
            defaults = value;
        else if (name == "defaults")
            return make_error(invalid_argument_text(call.command, "options.defaults", "an object"));
        else if (name == "autoSave" && value != false)
            return make_error(
                invalid_argument_text(call.command, "options.autoSave", "false (a store is written on save)"));
        else if (name != "autoSave")
            return make_error(invalid_argument_text(call.command, "options." + name, "no such option"));
    }
    return defaults;
}

Result<std::string> key_argument(Invocation& call) { return Arguments(call).text("key"); }

Result<Json> value_argument(Invocation& call)
{
    if (!call.args.is_object() || !call.args.contains("value"))
        return make_error(invalid_argument_text(call.command, "value", "a JSON value"));
    return call.args["value"];
}

// The commands that only touch the entries in memory, answered at once on the UI thread.
using EntryCommand = Result<Json> (*)(Invocation&, JsonStore&);

constexpr std::pair<std::string_view, EntryCommand> ENTRY_COMMANDS[] = {
    {"get", [](Invocation& call, JsonStore& store) -> Result<Json> {
         auto const value = store.get(SHELL_TRY(key_argument(call)));
         return Json::array({value.value_or(nullptr), value.has_value()});
     }},
    {"has", [](Invocation& call, JsonStore& store) -> Result<Json> {
         return Json(store.has(SHELL_TRY(key_argument(call))));
     }},
    {"set", [](Invocation& call, JsonStore& store) -> Result<Json> {
         auto key = SHELL_TRY(key_argument(call));
         store.set(key, SHELL_TRY(value_argument(call)));
         return Json();
     }},
    {"delete", [](Invocation& call, JsonStore& store) -> Result<Json> {
         return Json(store.erase(SHELL_TRY(key_argument(call))));
     }},
    {"clear", [](Invocation&, JsonStore& store) -> Result<Json> {
         store.clear();
         return Json();
     }},
    {"reset", [](Invocation&, JsonStore& store) -> Result<Json> {
         store.reset();
         return Json();
     }},
    {"keys", [](Invocation&, JsonStore& store) -> Result<Json> { return store.keys(); }},
    {"values", [](Invocation&, JsonStore& store) -> Result<Json> { return store.values(); }},
    {"entries", [](Invocation&, JsonStore& store) -> Result<Json> { return store.entries(); }},
    {"length", [](Invocation&, JsonStore& store) -> Result<Json> { return Json(store.length()); }},
};

// The commands that do file work, queued on the store's serial queue.
using FileCommand = Result<void> (JsonStore::*)();

constexpr std::pair<std::string_view, FileCommand> FILE_COMMANDS[] = {
    {"save", &JsonStore::save},
    {"reload", &JsonStore::reload},
};

template <typename Command, std::size_t count>
Command find_command(std::pair<std::string_view, Command> const (&table)[count], std::string_view name)
{
    for (auto const& [command, run] : table) {
        if (command == name)
            return run;
    }
    return nullptr;
}

}

// The stores of this run, by resource id and by file.
class StoreTable {
public:
    // Opens the store of a file, or finds it when it is already open. Reads the file: runs on a worker.
    // Openings are serialised, so two loads of one file in a row cannot make two stores.
    Result<std::uint64_t> open(std::filesystem::path const& path, Json defaults, WorkerPool& pool)
    {
        std::lock_guard opening(m_open_mutex);
        if (auto rid = find(path))
            return *rid;
        SHELL_TRY_VOID(ensure_private_directory(path.parent_path()));
        std::shared_ptr<JsonStore> store = SHELL_TRY(JsonStore::open(path, std::move(defaults)));
        std::lock_guard lock(m_mutex);
        auto const rid = m_next_rid++;
        m_by_rid.emplace(rid, OpenStore{std::move(store), SerialQueue::create(pool)});
        m_by_path.emplace(path, rid);
        return rid;
    }

    std::optional<std::uint64_t> find(std::filesystem::path const& path) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_by_path.find(path);
        return it == m_by_path.end() ? std::nullopt : std::optional(it->second);
    }

    // The store named by the call's `rid` argument.
    Result<OpenStore> store_of(Invocation& call) const
    {
        auto const rid = SHELL_TRY(Arguments(call).optional_unsigned("rid"));
        if (!rid)
            return make_error(invalid_argument_text(call.command, "rid", "a resource id"));
        std::lock_guard lock(m_mutex);
        auto it = m_by_rid.find(*rid);
        if (it == m_by_rid.end())
            return make_error("no store has the resource id " + std::to_string(*rid));
        return it->second;
    }

private:
    std::mutex m_open_mutex;
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, OpenStore> m_by_rid;
    std::map<std::filesystem::path, std::uint64_t> m_by_path;
    std::uint64_t m_next_rid = 1;
};

namespace {

void settle(Responder& responder, Result<Json> answer)
{
    answer ? responder.resolve(std::move(answer.value())) : responder.reject(answer.error());
}

void load(Invocation& call, Context& context, std::shared_ptr<StoreTable> const& table)
{
    auto path = store_path(call, context);
    if (!path)
        return call.responder->reject(path.error());
    auto defaults = store_defaults(call);
    if (!defaults)
        return call.responder->reject(defaults.error());
    context.workers().spawn(guarded_task(call.responder,
        [table, path = std::move(path.value()), defaults = std::move(defaults.value()), &pool = context.workers()](
            Responder& responder) mutable {
            auto rid = table->open(path, std::move(defaults), pool);
            rid ? responder.resolve(rid.value()) : responder.reject(rid.error());
        }));
}

void get_store(Invocation& call, Context& context, StoreTable const& table)
{
    auto path = store_path(call, context);
    if (!path)
        return call.responder->reject(path.error());
    auto rid = table.find(path.value());
    call.responder->resolve(rid ? Json(*rid) : Json());
}

void run_entry_command(Invocation& call, StoreTable const& table, EntryCommand command)
{
    auto open = table.store_of(call);
    if (!open)
        return call.responder->reject(open.error());
    settle(*call.responder, command(call, *open->store));
}

void queue_file_command(Invocation& call, StoreTable const& table, FileCommand command)
{
    auto open = table.store_of(call);
    if (!open)
        return call.responder->reject(open.error());
    open->file_work->push(guarded_task(call.responder, [store = open->store, command](Responder& responder) {
        auto done = (*store.*command)();
        done ? responder.resolve(Json()) : responder.reject(done.error());
    }));
}

}

StorePlugin::StorePlugin() : m_table(std::make_shared<StoreTable>()) {}

StorePlugin::~StorePlugin() = default;

bool StorePlugin::handle(std::string_view command, Invocation& call, Context& context)
{
    if (command == "load")
        load(call, context, m_table);
    else if (command == "get_store")
        get_store(call, context, *m_table);
    else if (auto entry_command = find_command(ENTRY_COMMANDS, command))
        run_entry_command(call, *m_table, entry_command);
    else if (auto file_command = find_command(FILE_COMMANDS, command))
        queue_file_command(call, *m_table, file_command);
    else
        return false;
    return true;
}

}
