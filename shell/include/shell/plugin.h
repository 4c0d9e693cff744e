#pragma once

#include "shell/invocation.h"

#include <string>
#include <string_view>

namespace shell {

class Context;

// One plugin: a named set of commands that the page calls as "<plugin>.<command>", behind the
// permission check, and optionally a page script that adds the plugin's namespace to window.__SHELL__.
class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;
    virtual std::string page_script() const { return {}; }

    // Called once on the UI thread when the application has been built, before the window exists.
    virtual void attach(Context&) {}

    // Runs one command; returns false when the plugin has no command of that name.
    // Called on the UI thread: slow work goes to context.workers().
    virtual bool handle(std::string_view command, Invocation& call, Context& context) = 0;
};

}
