#pragma once

#include "shell/backend.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/plugin.h"
#include "shell/result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

class App;

using SetupHook = std::function<void(App&)>;
// Answers whether it took the command; a command it does not take is answered "not found".
using InvokeHandler = std::function<bool(Invocation&, App&)>;

struct LaunchOptions {
    std::vector<std::string> args; // the command line without the program's own path
    bool automation = false;       // a WebDriver session drives the view; the client loads the page
};

LaunchOptions parse_launch_options(int argc, char** argv);

class App final : public Context {
public:
    App(Description description, LaunchOptions options, std::vector<std::unique_ptr<Plugin>> plugins,
        StateRegistry states, SetupHook setup, InvokeHandler invoke_handler, std::unique_ptr<Backend> backend);
    ~App() override;

    int run();
    void present_window();

    // Routes one call that came from the app origin's top frame.
    void dispatch(Invocation call);
    void run_setup();

    LaunchOptions const& options() const { return m_options; }
    std::vector<std::string> plugin_page_scripts() const;

    Description const& description() const override { return m_description; }
    Paths const& paths() const override { return m_paths; }
    WorkerPool& workers() override { return m_workers; }
    StateRegistry const& states() const override { return m_states; }
    Plugin* plugin(std::string_view name) override;
    void emit(std::string event, Json payload) override;
    void post_to_ui(std::function<void()> task) override;

private:
    void dispatch_to_plugin(Invocation& call, std::string_view plugin_name, std::string_view command);

    Description m_description;
    LaunchOptions m_options;
    Paths m_paths;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    StateRegistry m_states;
    SetupHook m_setup;
    InvokeHandler m_invoke_handler;
    std::unique_ptr<Backend> m_backend;
    WorkerPool m_workers;
};

// Collects the parts of the application in the order the host gives them.
class AppBuilder {
public:
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    template <typename T>
    AppBuilder& manage(std::shared_ptr<T> state)
    {
        m_states.manage(std::move(state));
        return *this;
    }
    AppBuilder& setup(SetupHook hook);
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& backend(std::unique_ptr<Backend> backend);

    Result<std::unique_ptr<App>> build(Description description, LaunchOptions options);

private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    StateRegistry m_states;
    SetupHook m_setup;
    InvokeHandler m_invoke_handler;
    std::unique_ptr<Backend> m_backend;
};

}
