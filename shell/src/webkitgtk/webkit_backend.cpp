/*
 * Puts the application's page on screen through GTK and WebKitGTK and pushes events into it. run()
 * stores the App, builds the web context and the content manager, then the view that needs both,
 * puts the view in a window and blocks in the GTK main loop until that window is destroyed. A
 * random token made at construction goes into the page scripts and along with each event. emit()
 * queues its work for the UI thread, where m_view is set, tested and cleared.
 */
#include "webkit_backend.h"

#include "downloads.h"
#include "drag_drop.h"
#include "ipc_handler.h"
#include "navigation_policy.h"
#include "painting_choice.h"
#include "scheme_handler.h"
#include "ui_thread.h"

#include "shell/default_backend.h"
#include "shell/origin.h"
#include "shell/page_call.h"
#include "shell/trusted_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace shell {

std::unique_ptr<Backend> make_default_backend() { return std::make_unique<webkitgtk::WebKitBackend>(); }

}

namespace shell::webkitgtk {

namespace {

// 32 digits of 4 bits each give 128 random bits. Hex digits need no escaping, so the token can be
// pasted into script text as it is.
std::string random_token()
{
    std::random_device device;
    std::string token;
    static constexpr char HEX[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        token.push_back(HEX[device() % 16]);
    return token;
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "aba" into "aabaa" and ends. The pattern must not be
    // empty, as an empty one matches at every position.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

void add_top_frame_script(WebKitUserContentManager* content, std::string const& source)
{
    // The list ends with a null pointer. Together with the top-frame flag it keeps the scripts,
    // and the token in them, out of framed documents and of pages from elsewhere.
    static char const* const ALLOWED[] = {"orvel://app/*", nullptr};
    auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, ALLOWED, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

GdkPixbuf* pixbuf_from_icon(WindowIcon const& icon)
{
    // The pixbuf reads height rows of width * 4 bytes, so the buffer must have exactly that size:
    // a 2 by 2 icon needs 16 bytes. Null means no usable icon, and the window then goes without
    // one.
    if (icon.width <= 0 || icon.rgba.size() != static_cast<size_t>(icon.width * icon.height * 4))
        return nullptr;
    // g_bytes_new copies the pixels and the pixbuf keeps its own reference to the copy, so the
    // icon record need not outlive it.
    auto* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    auto* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

}

WebKitBackend::WebKitBackend()
    : m_call_token(random_token())
{
}

WebKitBackend::~WebKitBackend() = default;

bool WebKitBackend::token_matches(std::string_view token) const { return call_token_matches(m_call_token, token); }

WebKitWebContext* WebKitBackend::create_context()
{
    auto const& paths = m_app->paths();
    auto data_dir = paths.webview_data_dir.string();
    auto cache_dir = (paths.webview_data_dir / "cache").string();
    auto* data_manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);

    load_web_extensions(context);
    // The backend is handed over as a bare pointer with no destroy callback, so it must outlive
    // the context.
    webkit_web_context_register_uri_scheme(context, "orvel", handle_scheme_request, this, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    // Secure, so that crypto.subtle exists; CORS-enabled, so that fetch() may load from it.
    webkit_security_manager_register_uri_scheme_as_secure(security, "orvel");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvel");
    return context;
}

// The byte channel's web-process half lives in a folder beside the program, which the build fills. Without
// it the page still runs, but every call that moves bytes fails.
void WebKitBackend::load_web_extensions(WebKitWebContext* context)
{
    std::error_code failure;
    auto const program = std::filesystem::read_symlink("/proc/self/exe", failure);
    auto const folder = program.parent_path() / SHELL_WEB_EXTENSIONS_FOLDER;
    // A failed lookup leaves the program path empty and the folder relative to the working
    // directory. Testing the failure first keeps such a folder from being checked or loaded.
    auto trusted = failure ? Result<void>(make_error("cannot find the program: " + failure.message())) : check_trusted_folder(folder);
    if (!trusted) {
        std::fprintf(stderr, "not loading the web-process extensions: %s\n", trusted.error().c_str());
        return;
    }
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
}

WebKitUserContentManager* WebKitBackend::create_content_manager()
{
    auto* content = webkit_user_content_manager_new();
    // Each script is taken by value, so the token is filled into a copy and the description keeps
    // its placeholder.
    for (auto script : m_app->description().page_scripts) {
        replace_all(script, "@SHELL_TOKEN@", m_call_token);
        add_top_frame_script(content, script);
    }
    // Plugin scripts are added unchanged: the placeholder is not replaced in them, so they get no
    // token this way.
    for (auto const& script : m_app->plugin_page_scripts())
        add_top_frame_script(content, script);
    install_ipc_handler(content, *this);
    return content;
}

WebKitWebView* WebKitBackend::create_view(WebKitWebContext* context, WebKitUserContentManager* content)
{
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Only the variable's presence counts: ORVEL_DEVTOOLS=0 turns the tools on as well. The
    // console switch below works the same way.
    webkit_settings_set_enable_developer_extras(settings, std::getenv("ORVEL_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("ORVEL_CONSOLE") != nullptr);
    // Painted on the CPU, a canvas drawn through GL is a software GL all the same: the first frame
    // of the analysis panel's charts took half a second there, in the page's own thread.
    webkit_settings_set_enable_2d_canvas_acceleration(settings, !m_painting.on_cpu);
    if (!m_painting.composited)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The context, the content manager and the automation flag can be given only at construction,
    // hence g_object_new with properties instead of setters afterwards.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
        content, "settings", settings, "is-controlled-by-automation", m_app->options().automation, nullptr));
    g_object_unref(settings);
    install_navigation_policy(view);
    m_byte_channel.attach(view);
    // A new document cannot know the byte answers of the one before it.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer parcels) {
        // Committed is the point where the new document replaces the old one. Clearing when a load
        // merely starts would drop answers the current page may still fetch if that load never
        // commits.
        if (event == WEBKIT_LOAD_COMMITTED)
            static_cast<ByteParcels*>(parcels)->clear();
    }), &m_parcels);
    return view;
}

GtkWidget* WebKitBackend::create_window(WindowRecord const& record)
{
    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), record.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(record.inner_width), static_cast<int>(record.inner_height));
    gtk_window_set_resizable(GTK_WINDOW(window), record.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), record.decorated);
    gtk_window_set_accept_focus(GTK_WINDOW(window), record.focused);
    if (auto* icon = pixbuf_from_icon(m_app->description().icon)) {
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }
    // Closing the window ends gtk_main, which lets run() go on to its cleanup and return.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    return window;
}

void WebKitBackend::watch_automation(WebKitWebContext* context)
{
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The backend is passed instead of the view because run() calls this before create_view, while
    // m_view is still null. The handler reads m_view when a session starts, by which time the main
    // loop is running and the view exists.
    g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* self = static_cast<WebKitBackend*>(data);
        auto const& identity = self->app().description().identity;
        auto* info = webkit_application_info_new();
        webkit_application_info_set_name(info, identity.product_name.c_str());
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The session drives the window's own view: the program has exactly one.
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) {
            return static_cast<WebKitWebView*>(view);
        }), self->m_view);
    }), this);
}

int WebKitBackend::run(App& app)
{
    // Comes first because the helpers below reach paths, options and description through m_app.
    m_app = &app;
    m_painting = choose_painting();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "cannot open the display: is DISPLAY set?\n");
        return 1;
    }
    // The description must list at least one window; only the first is used.
    auto const& record = app.description().windows.front();
    auto* context = create_context();
    m_byte_channel.unpack_ahead();
    install_downloads(context);
    if (app.options().automation)
        watch_automation(context);
    auto* content = create_content_manager();
    m_view = create_view(context, content);
    // The view holds its own reference to the content manager.
    g_object_unref(content);
    if (record.file_drop)
        install_drag_drop(m_view, app);
    m_window = create_window(record);
    m_lifetime = std::make_unique<PageLifetime>(record.page, record.stopped_page, m_call_token);
    m_lifetime->attach(m_window, m_view);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    if (record.visible)
        gtk_widget_show_all(m_window);

    // Setup has returned before the first load begins. Events it emits are only queued here and
    // are delivered once gtk_main runs.
    app.run_setup();
    // Under automation the client navigates, so the page's first load belongs to the test.
    if (!app.options().automation)
        webkit_web_view_load_uri(m_view, app_url(record.page).c_str());
    gtk_main();
    // The widgets may be gone once the loop has ended, so the pointers are cleared:
    // present_window() and a late emit task then do nothing.
    m_view = nullptr;
    m_window = nullptr;
    m_lifetime.reset();
    g_object_unref(context);
    return 0;
}

void WebKitBackend::emit(std::string event, Json payload)
{
    post_to_ui_thread([this, event = std::move(event), payload = std::move(payload)] {
        // Tested when the task runs, not when it is queued, since the window can close in between.
        if (!m_view)
            return;
        // Dumping the strings as JSON quotes and escapes them into JavaScript literals: event
        // "saved" with {"id":5} becomes deliver("<token>","saved",{"id":5}). The leading test
        // drops the event quietly in a page without the receiver. The replace handler swaps
        // invalid UTF-8 in the payload for U+FFFD, where the default would throw.
        auto script = "window.__SHELL_IPC__ && window.__SHELL_IPC__.deliver(" + Json(m_call_token).dump() + ","
            + Json(event).dump() + "," + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
        webkit_web_view_evaluate_javascript(m_view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

void WebKitBackend::post_to_ui(std::function<void()> task) { post_to_ui_thread(std::move(task)); }

void WebKitBackend::present_window()
{
    if (m_window)
        gtk_window_present(GTK_WINDOW(m_window));
}

void WebKitBackend::tell_start_failure(std::string const& title, std::string const& text)
{
    // GTK is initialised here too, so this works before run() has been called. Without a display
    // there is nothing to show and the call returns silently.
    if (!gtk_init_check(nullptr, nullptr))
        return;
    // The text goes through "%s" because the argument is a printf format: a percent sign in a
    // title must stay literal.
    auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}
