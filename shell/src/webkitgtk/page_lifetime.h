#pragma once

#include "shell/page_restart.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace shell::webkitgtk {

// The page's life in the window beyond one load. When the web process dies (a crash, the memory limit)
// the page is loaded again, or the stopped page shown when it died again soon after. When the window is
// to close, the page is first given a moment to finish its writes (the running reading session).
class PageLifetime {
public:
    PageLifetime(std::string page, std::string stopped_page, std::string call_token);
    ~PageLifetime();

    void attach(GtkWidget* window, WebKitWebView* view);

private:
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer self);
    static void on_view_close(WebKitWebView* view, gpointer self);
    static void on_page_ready(GObject* view, GAsyncResult* result, gpointer self);
    static gboolean on_close_bound(gpointer self);

    void close_after_page();
    void finish_close();

    PageRestarts m_restarts;
    std::string m_call_token;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    bool m_closing = false;
    guint m_close_bound = 0;
    GCancellable* m_page_call = nullptr;
};

}
