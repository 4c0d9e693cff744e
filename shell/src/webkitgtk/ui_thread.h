#pragma once

#include <functional>

namespace shell::webkitgtk {

// Runs a task on the GLib main loop (the UI thread); safe from any thread.
void post_to_ui_thread(std::function<void()> task);

}
