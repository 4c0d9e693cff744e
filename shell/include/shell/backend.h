#pragma once

#include "shell/json.h"

#include <functional>
#include <string>

namespace shell {

class App;

// The window system under the application: owns the window, the web view and the UI thread.
class Backend {
public:
    virtual ~Backend() = default;

    // Creates the window, calls the setup hook, loads the page and runs the event loop; answers the
    // process's exit code when the last window has closed.
    virtual int run(App& app) = 0;

    virtual void emit(std::string event, Json payload) = 0;
    virtual void post_to_ui(std::function<void()> task) = 0;
    // On the UI thread: brings the window to the front (and out of its icon).
    virtual void present_window() = 0;
    // Instead of run, with no application: says in a small message window, when a display can be opened,
    // why the program does not start; the title names the program.
    virtual void tell_start_failure(std::string const& title, std::string const& text) = 0;
};

}
