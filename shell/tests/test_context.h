#pragma once

#include "shell/context.h"
#include "shell/plugin.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// A Context for calling plugins without a window: its folders lie in a fresh temporary folder that is
// removed afterwards, and the application data folder does not exist until a plugin makes it. Like the
// application, it has one window, `main`; the events it is given to emit are kept for the test to read.
class TestContext final : public shell::Context {
public:
    struct Emitted {
        std::string event;
        shell::Json payload;
    };

    TestContext()
        : m_root(make_root())
        , m_paths{.app_data_dir = m_root / "app-data", .webview_data_dir = m_root / "webview", .temp_dir = m_root / "tmp", .runtime_dir = {}}
        , m_workers(2)
    {
        m_description.windows.emplace_back().label = "main";
    }
    ~TestContext() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path const& root() const { return m_root; }
    void set_runtime_dir(std::filesystem::path folder) { m_paths.runtime_dir = std::move(folder); }

    shell::Description const& description() const override { return m_description; }
    shell::Paths const& paths() const override { return m_paths; }
    shell::WorkerPool& workers() override { return m_workers; }
    shell::StateRegistry const& states() const override { return m_states; }
    void add_plugin(std::unique_ptr<shell::Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }
    shell::Plugin* plugin(std::string_view name) override
    {
        for (auto& plugin : m_plugins) {
            if (plugin->name() == name)
                return plugin.get();
        }
        return nullptr;
    }
    void emit(std::string event, shell::Json payload) override
    {
        std::lock_guard lock(m_emitted_mutex);
        m_emitted.push_back({std::move(event), std::move(payload)});
    }
    std::vector<Emitted> emitted() const
    {
        std::lock_guard lock(m_emitted_mutex);
        return m_emitted;
    }
    // There is no UI loop in a test: the task runs on the calling thread.
    void post_to_ui(std::function<void()> task) override { task(); }

private:
    static std::filesystem::path make_root()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        return pattern;
    }

    std::filesystem::path m_root;
    shell::Description m_description;
    shell::Paths m_paths;
    shell::StateRegistry m_states;
    std::vector<std::unique_ptr<shell::Plugin>> m_plugins;
    mutable std::mutex m_emitted_mutex;
    std::vector<Emitted> m_emitted;
    shell::WorkerPool m_workers;
};
