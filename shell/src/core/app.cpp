/*
 * Assembles the application and routes each command to the code that answers it. AppBuilder
 * gathers plugins, hooks and a backend, and build() checks the description before moving
 * everything into an App. The App puts the event plugin first, attaches the plugins and hands
 * control to the backend in run(). An incoming call enters dispatch(), which splits dotted
 * commands between plugins, after a permission check, and gives the rest to the host's handler.
 * Events, window requests and UI tasks go the other way, straight to the backend.
 */
#include "shell/app.h"

#include "shell/event_plugin.h"
#include "shell/permissions.h"

#include <cstdio>
#include <cstring>
#include <thread>

namespace shell {

namespace {

// Every command a page calls runs in the window `main`: the application has one window.
constexpr std::string_view PAGE_WINDOW = "main";

// hardware_concurrency() may answer 0 when the count is unknown, so the floor of 4 also covers
// that case: 0 or 2 cores give 4 workers, 16 give 16.
unsigned worker_count()
{
    auto cores = std::thread::hardware_concurrency();
    return cores < 4 ? 4 : cores;
}

}

LaunchOptions parse_launch_options(int argc, char** argv)
{
    // Starts at 1 because argv[0] is the program itself.
    LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0)
            options.automation = true;
        // A recognised switch is kept in the list too, so args holds the whole command line after
        // the program name.
        options.args.emplace_back(argv[i]);
    }
    return options;
}

// The paths are computed from m_description, not from the parameter, which has been moved from by
// then. This relies on m_description being declared before m_paths, since members are initialised
// in declaration order.
App::App(Description description, LaunchOptions options, std::vector<std::unique_ptr<Plugin>> plugins,
    StateRegistry states, SetupHook setup, InvokeHandler invoke_handler, std::unique_ptr<Backend> backend)
    : m_description(std::move(description))
    , m_options(std::move(options))
    , m_paths(Paths::for_identifier(m_description.identity.identifier))
    , m_plugins(std::move(plugins))
    , m_states(std::move(states))
    , m_setup(std::move(setup))
    , m_invoke_handler(std::move(invoke_handler))
    , m_backend(std::move(backend))
    , m_workers(worker_count())
{
    // Events are the shell's own: every application has them, whatever plugins the host registers.
    m_plugins.insert(m_plugins.begin(), std::make_unique<EventPlugin>());
    // Attaching waits until the members are initialised and the event plugin is in place, because
    // each plugin receives this App and may use it at once. The event plugin is attached first.
    for (auto& plugin : m_plugins)
        plugin->attach(*this);
}

App::~App() = default;

int App::run() { return m_backend->run(*this); }

void App::present_window() { m_backend->present_window(); }

void App::run_setup()
{
    if (m_setup)
        m_setup(*this);
}

// The first match wins, so the built-in event plugin at the front is found before a host plugin of
// the same name. The App keeps ownership of the result, which is null for an unknown name.
Plugin* App::plugin(std::string_view name)
{
    for (auto& plugin : m_plugins) {
        if (plugin->name() == name)
            return plugin.get();
    }
    return nullptr;
}

std::vector<std::string> App::plugin_page_scripts() const
{
    std::vector<std::string> scripts;
    for (auto const& plugin : m_plugins) {
        auto script = plugin->page_script();
        if (!script.empty())
            scripts.push_back(std::move(script));
    }
    return scripts;
}

void App::emit(std::string event, Json payload) { m_backend->emit(std::move(event), std::move(payload)); }

void App::post_to_ui(std::function<void()> task) { m_backend->post_to_ui(std::move(task)); }

void App::dispatch(Invocation call)
{
    // A copy of the responder is kept so that the handlers below can still answer if the call was
    // moved from before the exception was thrown.
    auto responder = call.responder;
    try {
        // Plugin and core commands are "<plugin>.<command>"; the host's own commands have no dot.
        auto dot = call.command.find('.');
        // Only the first dot splits: "a.b.c" goes to the plugin "a" as the command "b.c".
        if (dot != std::string::npos) {
            // The two views passed on point into this copy, so they stay valid even if the plugin
            // changes or moves call.command.
            auto const name = call.command;
            dispatch_to_plugin(call, std::string_view(name).substr(0, dot), std::string_view(name).substr(dot + 1));
            return;
        }
        // A true result means the handler took the call and answering is its business; false falls
        // through to the rejection.
        if (m_invoke_handler && m_invoke_handler(call, *this))
            return;
        responder->reject(command_not_found_text(call.command));
    } catch (std::exception const& error) {
        // Exceptions end here as a rejection, so a throwing command does not unwind into the
        // caller of dispatch().
        responder->reject(error.what());
    } catch (...) {
        responder->reject("internal error in command " + call.command);
    }
}

void App::dispatch_to_plugin(Invocation& call, std::string_view plugin_name, std::string_view command)
{
    auto* target = plugin(plugin_name);
    if (!target) {
        call.responder->reject(command_not_found_text(call.command));
        return;
    }
    // The grant is looked up under the full command, plugin name included, and before the plugin
    // sees the call. An unknown plugin has already been reported as not found by then.
    if (auto allowed = check_permission(m_description.permissions, PAGE_WINDOW, call.command, call.args); !allowed) {
        call.responder->reject(allowed.error());
        return;
    }
    // False from handle() means the plugin does not know the command and has not answered, so the
    // answer is given here.
    if (!target->handle(command, call, *this))
        call.responder->reject(command_not_found_text(call.command));
}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin)
{
    m_plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook)
{
    m_setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler)
{
    m_invoke_handler = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::backend(std::unique_ptr<Backend> backend)
{
    m_backend = std::move(backend);
    return *this;
}

// The checks come before any move, so a failed build leaves the builder's parts in place. A
// successful one empties the builder: a second call would stop at the missing backend.
Result<std::unique_ptr<App>> AppBuilder::build(Description description, LaunchOptions options)
{
    if (description.windows.empty())
        return make_error("the application description has no window");
    if (description.identity.identifier.empty())
        return make_error("the application description has no identifier");
    if (!m_backend)
        return make_error("no window system is available");
    return std::make_unique<App>(std::move(description), std::move(options), std::move(m_plugins),
        std::move(m_states), std::move(m_setup), std::move(m_invoke_handler), std::move(m_backend));
}

}
