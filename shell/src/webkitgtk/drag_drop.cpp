#include "drag_drop.h"

#include <optional>
#include <string>
#include <vector>

namespace shell::webkitgtk {

namespace {

// Marks a drag whose file list this code asked for, so that the answer never reaches the web view,
// which did not ask.
constexpr char const* REQUESTED_MARK = "shell-file-list-requested";

enum class Stage { waiting_for_paths, entered };

// The one drag of files from outside that is over the view. GTK tells the view of a drop in this
// order: motion (repeatedly), leave, drop; a leave is therefore only final once the events that
// came with it have been handled without a drop.
struct FileDrag {
    explicit FileDrag(Context& context) : context(context) {}
    ~FileDrag()
    {
        cancel_leave();
        forget();
    }

    void forget()
    {
        if (drag)
            g_object_unref(drag);
        drag = nullptr;
        paths.clear();
        drop_time.reset();
    }

    void cancel_leave()
    {
        if (leave_source)
            g_source_remove(leave_source);
        leave_source = 0;
    }

    Json position() const { return {{"x", x}, {"y", y}}; }

    Context& context;
    GdkDragContext* drag = nullptr;
    Stage stage = Stage::waiting_for_paths;
    std::vector<std::string> paths;
    int x = 0;
    int y = 0;
    std::optional<guint> drop_time; // the drop came before the file list
    guint leave_source = 0;
};

GdkAtom file_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

// Only a drag from another program that carries a list of files is taken; one that starts in the page
// (a selection, an image) has a source widget here and stays the web view's.
bool is_outside_file_drag(GdkDragContext* drag)
{
    if (gtk_drag_get_source_widget(drag))
        return false;
    for (auto* target = gdk_drag_context_list_targets(drag); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == file_list_target())
            return true;
    }
    return false;
}

// Addresses that are no local files (a link dragged from a browser) have no path and are left out.
std::vector<std::string> local_paths(GtkSelectionData* selection)
{
    std::vector<std::string> paths;
    auto** uris = gtk_selection_data_get_uris(selection);
    for (auto** uri = uris; uri && *uri; ++uri) {
        if (auto* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

void set_position(FileDrag& state, gint x, gint y)
{
    state.x = x;
    state.y = y;
}

void accept(GdkDragContext* drag, guint time)
{
    auto const offered = gdk_drag_context_get_actions(drag);
    gdk_drag_status(drag, (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY : gdk_drag_context_get_suggested_action(drag), time);
}

void deliver_leave(FileDrag& state)
{
    if (state.drag && state.stage == Stage::entered)
        state.context.emit("drag-leave", nullptr);
    state.forget();
}

void deliver_drop(FileDrag& state, guint time)
{
    state.context.emit("drag-drop", {{"paths", state.paths}, {"position", state.position()}});
    gtk_drag_finish(state.drag, TRUE, FALSE, time);
    state.forget();
}

void begin(FileDrag& state, GtkWidget* view, GdkDragContext* drag, guint time)
{
    deliver_leave(state); // an earlier drag that never left cleanly
    state.drag = GDK_DRAG_CONTEXT(g_object_ref(drag));
    state.stage = Stage::waiting_for_paths;
    g_object_set_data(G_OBJECT(drag), REQUESTED_MARK, GINT_TO_POINTER(1));
    gtk_drag_get_data(view, drag, file_list_target(), time);
}

// Returning TRUE ends the signal's emission, so the web view's own handler never sees the drag.
gboolean on_motion(GtkWidget* view, GdkDragContext* drag, gint x, gint y, guint time, gpointer data)
{
    auto& state = *static_cast<FileDrag*>(data);
    if (drag != state.drag) {
        if (!is_outside_file_drag(drag))
            return FALSE;
        state.cancel_leave();
        set_position(state, x, y);
        begin(state, view, drag, time);
    } else {
        state.cancel_leave(); // it came back before the leave was final
        set_position(state, x, y);
        if (state.stage == Stage::entered)
            state.context.emit("drag-over", {{"position", state.position()}});
    }
    accept(drag, time);
    return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* drag, gint, gint, GtkSelectionData* selection, guint, guint, gpointer data)
{
    if (!g_object_get_data(G_OBJECT(drag), REQUESTED_MARK))
        return;
    g_object_set_data(G_OBJECT(drag), REQUESTED_MARK, nullptr);
    g_signal_stop_emission_by_name(view, "drag-data-received");
    auto& state = *static_cast<FileDrag*>(data);
    if (drag != state.drag || state.stage != Stage::waiting_for_paths)
        return; // the drag left before its list came
    state.paths = local_paths(selection);
    state.stage = Stage::entered;
    state.context.emit("drag-enter", {{"paths", state.paths}, {"position", state.position()}});
    if (state.drop_time)
        deliver_drop(state, *state.drop_time);
}

void on_leave(GtkWidget* view, GdkDragContext* drag, guint, gpointer data)
{
    auto& state = *static_cast<FileDrag*>(data);
    if (drag != state.drag)
        return;
    g_signal_stop_emission_by_name(view, "drag-leave");
    state.cancel_leave();
    state.leave_source = g_idle_add([](gpointer data) -> gboolean {
        auto& state = *static_cast<FileDrag*>(data);
        state.leave_source = 0;
        deliver_leave(state);
        return G_SOURCE_REMOVE;
    }, &state);
}

gboolean on_drop(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint time, gpointer data)
{
    auto& state = *static_cast<FileDrag*>(data);
    if (drag != state.drag)
        return FALSE;
    state.cancel_leave();
    set_position(state, x, y);
    if (state.stage == Stage::entered)
        deliver_drop(state, time);
    else
        state.drop_time = time;
    return TRUE;
}

}

void install_drag_drop(WebKitWebView* view, Context& context)
{
    auto* state = new FileDrag(context);
    g_object_set_data_full(G_OBJECT(view), "shell-file-drag", state, [](gpointer data) { delete static_cast<FileDrag*>(data); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
}

}
