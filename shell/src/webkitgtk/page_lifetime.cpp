#include "page_lifetime.h"

#include <cstdio>

namespace shell::webkitgtk {

namespace {

// Long enough for the page to store what it holds and the settings mirror to save its file; short
// enough that a page which does not answer never keeps the window from closing.
constexpr guint CLOSE_BOUND_MS = 1500;

// The page answers once its own closing handlers have settled; a page without the shell's bridge
// (the stopped page) has nothing to finish.
constexpr char const* CLOSING_CALL = "return window.__SHELL_IPC__ ? window.__SHELL_IPC__.closing(token) : null;";

PageEnd page_end_of(WebKitWebProcessTerminationReason reason)
{
    switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return PageEnd::out_of_memory;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return PageEnd::ended_by_host;
    case WEBKIT_WEB_PROCESS_CRASHED:
    default:
        return PageEnd::crashed;
    }
}

}

PageLifetime::PageLifetime(std::string page, std::string stopped_page, std::string call_token)
    : m_restarts(std::move(page), std::move(stopped_page))
    , m_call_token(std::move(call_token))
{
}

PageLifetime::~PageLifetime()
{
    if (m_close_bound)
        g_source_remove(m_close_bound);
    if (m_page_call) {
        g_cancellable_cancel(m_page_call);
        g_object_unref(m_page_call);
    }
}

void PageLifetime::attach(GtkWidget* window, WebKitWebView* view)
{
    m_window = window;
    m_view = view;
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
    // A page or the automation client that closes the view closes the window, which ends the program.
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
}

void PageLifetime::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto& self = *static_cast<PageLifetime*>(data);
    if (self.m_closing) {
        self.finish_close();
        return;
    }
    auto const end = page_end_of(reason);
    auto const address = self.m_restarts.address_after(end, PageRestarts::Clock::now());
    std::fprintf(stderr, "the page's web process ended (%s); loading %s\n", std::string(page_end_word(end)).c_str(), address.c_str());
    webkit_web_view_load_uri(view, address.c_str());
}

gboolean PageLifetime::on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    static_cast<PageLifetime*>(data)->close_after_page();
    return TRUE;
}

void PageLifetime::on_view_close(WebKitWebView*, gpointer data) { static_cast<PageLifetime*>(data)->close_after_page(); }

void PageLifetime::close_after_page()
{
    if (m_closing)
        return;
    m_closing = true;
    m_close_bound = g_timeout_add(CLOSE_BOUND_MS, on_close_bound, this);
    m_page_call = g_cancellable_new();
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "token", "s", m_call_token.c_str());
    webkit_web_view_call_async_javascript_function(m_view, CLOSING_CALL, -1, g_variant_dict_end(&arguments), nullptr,
        nullptr, m_page_call, on_page_ready, this);
}

void PageLifetime::on_page_ready(GObject* view, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    auto* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value)
        g_object_unref(value);
    bool const cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error)
        g_error_free(error);
    // Cancelled only once the window is going anyway.
    if (!cancelled)
        static_cast<PageLifetime*>(data)->finish_close();
}

gboolean PageLifetime::on_close_bound(gpointer data)
{
    auto& self = *static_cast<PageLifetime*>(data);
    self.m_close_bound = 0;
    std::fprintf(stderr, "the page did not finish its writes within %u ms; closing the window\n", CLOSE_BOUND_MS);
    self.finish_close();
    return G_SOURCE_REMOVE;
}

void PageLifetime::finish_close()
{
    if (!m_window)
        return;
    if (m_close_bound) {
        g_source_remove(m_close_bound);
        m_close_bound = 0;
    }
    if (m_page_call)
        g_cancellable_cancel(m_page_call);
    auto* window = m_window;
    m_window = nullptr;
    m_view = nullptr;
    gtk_widget_destroy(window);
}

}
