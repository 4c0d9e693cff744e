#pragma once

#include "shell/invocation.h"

#include <span>
#include <string_view>

namespace shell {
class App;
class Context;
}

namespace orvel {

enum class RunsOn {
    UiThread,
    Worker,
};

struct HostCommand {
    std::string_view name;
    RunsOn runs_on;
    void (*run)(shell::Invocation& call, shell::Context& context);
};

std::span<HostCommand const> host_commands();

// The command dispatcher: finds a host command by its exact name and runs it, on a worker unless it
// answers at once. Answers false for a name that is no host command.
bool invoke_handler(shell::Invocation& call, shell::App& app);

}
