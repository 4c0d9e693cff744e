/*
 * Declares the backend that owns the window's state for one run: the call token, the byte answers
 * waiting for the page, and the widgets. run() fills the pointers and blocks, and the other
 * members work on what it set up.
 */
#pragma once

#include "byte_channel.h"
#include "page_lifetime.h"
#include "page_responder.h"
#include "painting_choice.h"

#include "shell/app.h"
#include "shell/backend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace shell::webkitgtk {

// The application's one window: a GTK window holding a WebKitGTK web view whose page is served by the
// custom scheme from the embedded files.
class WebKitBackend final : public Backend {
public:
    WebKitBackend();
    ~WebKitBackend() override;

    int run(App& app) override;
    void emit(std::string event, Json payload) override;
    void post_to_ui(std::function<void()> task) override;
    void present_window() override;
    void tell_start_failure(std::string const& title, std::string const& text) override;

    // Valid only once run() has stored the App; before that the pointer is null.
    App& app() { return *m_app; }
    ByteParcels& parcels() { return m_parcels; }
    std::string const& call_token() const { return m_call_token; }
    bool token_matches(std::string_view token) const;

private:
    WebKitWebContext* create_context();
    WebKitUserContentManager* create_content_manager();
    WebKitWebView* create_view(WebKitWebContext* context, WebKitUserContentManager* content);
    GtkWidget* create_window(WindowRecord const& record);
    void watch_automation(WebKitWebContext* context);
    void load_web_extensions(WebKitWebContext* context);

    App* m_app = nullptr;
    ByteParcels m_parcels;
    // Members are built in this order, so the channel receives a backend whose token and later
    // members do not exist yet; its constructor may keep the reference but not read them.
    ByteChannel m_byte_channel{*this};
    std::string m_call_token;
    // Both widget pointers are null before run() creates them and again after its loop ends.
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    Painting m_painting;
    std::unique_ptr<PageLifetime> m_lifetime;
};

}
