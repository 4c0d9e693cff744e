/*
 * Turns string messages from the page into commands for the application and carries each answer
 * back. A message must parse as a JSON object with the right token and a command name before it is
 * dispatched; otherwise the responder rejects it at once. The answer may come after the signal
 * handler has returned.
 */
#include "ipc_handler.h"

#include "webkit_backend.h"

#include <memory>

namespace shell::webkitgtk {

namespace {

constexpr char const* HANDLER_NAME = "shell";

std::string const FOREIGN_CALLER_TEXT = "calls are accepted only from the application's own page";

struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

void send_reply(std::shared_ptr<PendingReply> const& pending, std::string const& envelope)
{
    auto* value = jsc_value_new_string(pending->context, envelope.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto& backend = *static_cast<WebKitBackend*>(data);
    // The handler only borrows the reply and the context, so both are referenced here; the deleter
    // releases them when the last copy of the deliver function goes.
    auto pending = std::shared_ptr<PendingReply>(
        new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))},
        [](PendingReply* p) {
            webkit_script_message_reply_unref(p->reply);
            g_object_unref(p->context);
            delete p;
        });
    auto responder = std::make_shared<PageResponder>(backend.parcels(), [pending](std::string envelope) {
        send_reply(pending, envelope);
    });

    Json call;
    if (jsc_value_is_string(message)) {
        char* text = jsc_value_to_string(message);
        // With exceptions off, malformed text yields a discarded value, which is no object. A
        // message that is not a string leaves `call` null, so both end in the rejection below.
        call = Json::parse(text, nullptr, false);
        g_free(text);
    }
    // The order matters: each test makes the next one valid, and get<std::string> would throw on a
    // token of another type.
    if (!call.is_object() || !call.contains("token") || !call["token"].is_string()
        || !backend.token_matches(call["token"].get<std::string>())) {
        responder->reject(FOREIGN_CALLER_TEXT);
        return TRUE;
    }
    if (!call.contains("cmd") || !call["cmd"].is_string()) {
        responder->reject("a call must name its command");
        return TRUE;
    }
    Invocation invocation{
        .command = call["cmd"].get<std::string>(),
        .args = call.contains("args") ? call["args"] : Json::object(),
        .binary = std::nullopt,
        .responder = responder,
    };
    backend.app().dispatch(std::move(invocation));
    return TRUE;
}

}

void install_ipc_handler(WebKitUserContentManager* content, WebKitBackend& backend)
{
    webkit_user_content_manager_register_script_message_handler_with_reply(content, HANDLER_NAME, nullptr);
    // The detail after the colons must equal HANDLER_NAME, or the signal never reaches on_message.
    g_signal_connect(content, "script-message-with-reply-received::shell", G_CALLBACK(on_message), &backend);
}

}
