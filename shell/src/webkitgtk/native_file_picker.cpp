/*
 * Shows GTK's native file chooser for a pick request and hands the chosen local paths to a
 * callback. Showing the dialog does not block: pick returns at once, and the response handler
 * later collects the paths, frees what the request held and calls back.
 */
#include "dialog_plugin.h"

#include <gtk/gtk.h>

namespace shell {

namespace webkitgtk {

namespace {

// The dialog belongs to the application's window, so it stays above it and blocks it while open.
GtkWindow* application_window()
{
    // Stays null when no toplevel window is visible; the dialog then opens without a parent.
    GtkWindow* found = nullptr;
    auto* toplevels = gtk_window_list_toplevels();
    for (auto* item = toplevels; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_visible(GTK_WIDGET(window))) {
            found = window;
            break;
        }
    }
    // Only the list belongs to the caller, not the windows in it, so the items are not
    // unreferenced.
    g_list_free(toplevels);
    return found;
}

void add_filters(GtkFileChooser* chooser, std::vector<PickFilter> const& filters)
{
    for (auto const& filter : filters) {
        auto* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (auto const& pattern : filter.patterns)
            gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter); // takes the floating reference
    }
}

// Local paths of the chosen files; a choice that is no local file (a network location) has none.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser)
{
    std::vector<std::string> paths;
    auto* files = gtk_file_chooser_get_files(chooser);
    for (auto* item = files; item; item = item->next) {
        if (auto* path = g_file_get_path(G_FILE(item->data))) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    // Here the caller owns the list and a reference to each file, so both are released.
    g_slist_free_full(files, g_object_unref);
    return paths;
}

// Heap-allocated state that bridges the gap between pick returning and the user's response; the
// response handler deletes it.
struct OpenChooser {
    GtkFileChooserNative* dialog;
    PickDone done;
};

class NativeFilePicker final : public FilePicker {
public:
    void pick(PickRequest request, PickDone done) override
    {
        bool const folders = request.target == PickTarget::folders;
        auto* dialog = gtk_file_chooser_native_new(folders ? "Select Folder" : "Open", application_window(),
            folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, request.count == PickCount::many);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        add_filters(chooser, request.filters);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

        auto* open = new OpenChooser{dialog, std::move(done)};
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
            auto* open = static_cast<OpenChooser*>(data);
            // Empty optional means the user did not accept. Accepting gives a list, which may
            // itself be empty: one local file and one without a path give one entry, the latter
            // alone gives none.
            std::optional<std::vector<std::string>> paths;
            if (response == GTK_RESPONSE_ACCEPT)
                paths = chosen_paths(GTK_FILE_CHOOSER(native));
            // The callback is moved out first because `open` is deleted before the call. It runs
            // last, when the dialog's reference is already dropped, so it may start another pick.
            auto done = std::move(open->done);
            delete open;
            g_object_unref(native);
            done(std::move(paths));
        }), open);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    }
};

}

}

std::unique_ptr<FilePicker> make_native_file_picker() { return std::make_unique<webkitgtk::NativeFilePicker>(); }

}
