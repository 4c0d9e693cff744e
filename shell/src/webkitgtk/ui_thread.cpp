/*
 * Boxes each task on the heap and queues it as a one-shot GLib source, whose destroy callback
 * frees the box after the run.
 */
#include "ui_thread.h"

#include <glib.h>

namespace shell::webkitgtk {

void post_to_ui_thread(std::function<void()> task)
{
    auto* boxed = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}
