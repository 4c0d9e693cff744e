#pragma once

#include "shell/description.h"
#include "shell/json.h"
#include "shell/paths.h"
#include "shell/state_registry.h"
#include "shell/worker_pool.h"

#include <functional>
#include <string>
#include <string_view>

namespace shell {

class Plugin;

// What plugins and host commands may use of the running application.
class Context {
public:
    virtual ~Context() = default;

    virtual Description const& description() const = 0;
    virtual Paths const& paths() const = 0;
    virtual WorkerPool& workers() = 0;
    virtual StateRegistry const& states() const = 0;
    virtual Plugin* plugin(std::string_view name) = 0;

    // Both are safe from any thread.
    virtual void emit(std::string event, Json payload) = 0;
    virtual void post_to_ui(std::function<void()> task) = 0;

    template <typename T>
    std::shared_ptr<T> state() const { return states().template get<T>(); }
};

}
