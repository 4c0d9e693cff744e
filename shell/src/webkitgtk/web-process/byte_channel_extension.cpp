// The web process's half of the byte channel: a WebKit web-process extension that gives the app's top
// frame two functions, send and receive, which move raw bytes to and from the UI process as file
// descriptors in user messages.
//
// Why: WebKit reads a custom-scheme response in 8 KiB pieces, one shared-memory segment and one IPC
// message each, so a 150 MiB book took seconds; a descriptor crosses at once, and the bytes are read
// straight into memory that JavaScriptCore allocated. (An ArrayBuffer over memory JavaScriptCore did not
// allocate is refused by its gigacage, which ends the web process.)
//
// Trust: the functions exist only in the main frame of a page of the app origin, and refuse to work once
// the page shows anything else; the shell's page script takes them before any of the page's own code runs.
// Descriptors are only ever taken from replies to the extension's own messages, which come from the UI
// process alone; every request carries the page's call token, which the UI process checks.

#include "../byte_channel_protocol.h"

#include "shell/byte_file.h"
#include "shell/origin.h"

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace {

using shell::ByteFile;
using namespace shell::webkitgtk;

WebKitWebExtension* g_extension = nullptr;

bool shows_app_page(char const* uri)
{
    return uri && std::string_view(uri).starts_with(std::string(shell::APP_ORIGIN) + "/");
}

// The page the functions were made for, while it still shows the app's own page.
WebKitWebPage* app_page(guint64 page_id)
{
    auto* page = webkit_web_extension_get_page(g_extension, page_id);
    return page && shows_app_page(webkit_web_page_get_uri(page)) ? page : nullptr;
}

// A page callback, kept until the UI process answers. JavaScriptCore objects live on this process's
// main thread only: every one is made, called and released here.
struct PendingCall {
    JSCValue* done;
    JSCValue* array = nullptr;

    explicit PendingCall(JSCValue* callback) : done(JSC_VALUE(g_object_ref(callback))) {}
    ~PendingCall()
    {
        g_object_unref(done);
        if (array)
            g_object_unref(array);
    }
    PendingCall(PendingCall const&) = delete;
    PendingCall& operator=(PendingCall const&) = delete;

    JSCContext* context() const { return jsc_value_get_context(done); }

    void call(JSCValue* error, JSCValue* result, JSCValue* length = nullptr)
    {
        auto* undefined = jsc_value_new_undefined(context());
        auto* answer = jsc_value_function_call(done, JSC_TYPE_VALUE, error, JSC_TYPE_VALUE, result ? result : undefined,
            JSC_TYPE_VALUE, length ? length : undefined, G_TYPE_NONE);
        g_object_unref(answer);
        g_object_unref(undefined);
    }
    void fail(std::string const& text)
    {
        auto* error = jsc_value_new_string(context(), text.c_str());
        call(error, nullptr);
        g_object_unref(error);
    }
    void succeed(JSCValue* result, JSCValue* length = nullptr)
    {
        auto* none = jsc_value_new_null(context());
        call(none, result, length);
        g_object_unref(none);
    }
};

// The request text and callback that both functions take; throws into the page when they are wrong.
bool read_request(JSCValue* request, JSCValue* done, guint64 page_id, WebKitWebPage** page, std::string* text)
{
    auto* context = jsc_value_get_context(request);
    *page = app_page(page_id);
    if (!*page) {
        jsc_context_throw(context, "the byte channel serves only the application's own page");
        return false;
    }
    if (!jsc_value_is_string(request) || !jsc_value_is_function(done)) {
        jsc_context_throw(context, "the byte channel takes a request text and a callback");
        return false;
    }
    char* chars = jsc_value_to_string(request);
    *text = chars;
    g_free(chars);
    // A message's text must be UTF-8; the page's JSON.stringify never gives anything else.
    if (!g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) {
        jsc_context_throw(context, "the byte channel's request is not UTF-8 text");
        return false;
    }
    return true;
}

WebKitUserMessage* send_message(std::string const& text, ByteFile const* file, GError** error)
{
    GUnixFDList* fds = nullptr;
    if (file) {
        fds = g_unix_fd_list_new();
        if (g_unix_fd_list_append(fds, file->fd(), error) < 0) {
            g_object_unref(fds);
            return nullptr;
        }
    }
    auto* message = webkit_user_message_new_with_fd_list(BYTE_CHANNEL_SEND, g_variant_new_string(text.c_str()), fds);
    if (fds)
        g_object_unref(fds);
    return message;
}

// The UI process's reply; null once the call has failed with the reason there is none.
WebKitUserMessage* take_reply(GObject* source, GAsyncResult* result, PendingCall& call)
{
    GError* error = nullptr;
    auto* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        call.fail(error->message);
        g_error_free(error);
    }
    return reply;
}

void on_send_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    auto* reply = take_reply(source, result, *call);
    if (!reply)
        return;
    auto* parameters = webkit_user_message_get_parameters(reply);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
        auto* envelope = jsc_value_new_string(call->context(), g_variant_get_string(parameters, nullptr));
        call->succeed(envelope);
        g_object_unref(envelope);
    } else {
        call->fail("the host's answer has no envelope");
    }
    g_object_unref(reply);
}

// send(request, bytes, done): a call whose one byte argument (a Uint8Array, or null) travels beside it;
// done(error, envelope text).
void send_bytes(JSCValue* request, JSCValue* bytes, JSCValue* done, gpointer data)
{
    WebKitWebPage* page = nullptr;
    std::string text;
    if (!read_request(request, done, *static_cast<guint64*>(data), &page, &text))
        return;
    std::optional<ByteFile> file;
    if (!jsc_value_is_null(bytes) && !jsc_value_is_undefined(bytes)) {
        if (!jsc_value_is_typed_array(bytes) || jsc_value_typed_array_get_type(bytes) != JSC_TYPED_ARRAY_UINT8) {
            jsc_context_throw(jsc_value_get_context(bytes), "the byte channel sends only a Uint8Array");
            return;
        }
        // Copied at once, while the page cannot run: it could otherwise detach the buffer under the copy.
        gsize length = 0;
        auto const* start = static_cast<std::uint8_t const*>(jsc_value_typed_array_get_data(bytes, &length));
        auto held = ByteFile::holding({start, length});
        if (!held)
            return PendingCall(done).fail(held.error());
        file = std::move(held).value();
    }
    GError* error = nullptr;
    auto* message = send_message(text, file ? &*file : nullptr, &error);
    if (!message) {
        PendingCall(done).fail(error->message);
        g_error_free(error);
        return;
    }
    webkit_web_page_send_message_to_view(page, message, nullptr, on_send_reply, new PendingCall(done));
}

struct ReadJob {
    ByteFile file;
    std::uint8_t* out;
    shell::Result<std::uint64_t> outcome = std::uint64_t{0};
};

void on_read_done(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    auto const& job = *static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
    if (!job.outcome)
        return call->fail(job.outcome.error());
    auto* length = jsc_value_new_number(call->context(), static_cast<double>(job.outcome.value()));
    call->succeed(call->array, length);
    g_object_unref(length);
}

// Reads the payload into a Uint8Array of JavaScriptCore's own, off the main thread: the array is not
// reachable by the page until the read has ended, so nothing can touch it meanwhile.
void read_into_new_array(std::unique_ptr<PendingCall> call, ByteFile file)
{
    call->array = jsc_value_new_typed_array(call->context(), JSC_TYPED_ARRAY_UINT8, file.size());
    if (!call->array || !jsc_value_is_typed_array(call->array))
        return call->fail("out of memory for " + std::to_string(file.size()) + " bytes");
    auto* out = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(call->array, nullptr));
    auto* task = g_task_new(nullptr, nullptr, on_read_done, call.release());
    g_task_set_task_data(task, new ReadJob{std::move(file), out}, [](gpointer job) { delete static_cast<ReadJob*>(job); });
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto& job = *static_cast<ReadJob*>(data);
        if (job.file.size() > 0)
            job.outcome = job.file.read_into(job.out);
        g_task_return_boolean(task, TRUE);
    });
    g_object_unref(task);
}

void on_receive_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    auto* reply = take_reply(source, result, *call);
    if (!reply)
        return;
    std::unique_ptr<WebKitUserMessage, decltype(&g_object_unref)> owned(reply, g_object_unref);
    auto* parameters = webkit_user_message_get_parameters(reply);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(BYTE_CHANNEL_RECEIVE_REPLY_TYPE)))
        return call->fail("the host's answer has no size");
    guint64 size = 0;
    char const* refusal = nullptr;
    g_variant_get(parameters, "(t&s)", &size, &refusal);
    if (*refusal)
        return call->fail(refusal);
    GError* error = nullptr;
    auto* fds = webkit_user_message_get_fd_list(reply);
    auto const fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, &error) : -1;
    if (fd < 0) {
        call->fail(error ? error->message : "the host's answer has no file");
        g_clear_error(&error);
        return;
    }
    auto file = ByteFile::adopt(fd);
    if (!file)
        return call->fail(file.error());
    // The size the host read at opening is the payload; a file that shrank since gives what is left.
    auto const payload = std::min<std::uint64_t>(size, file->size());
    read_into_new_array(std::move(call), ByteFile(file->release(), payload));
}

// receive(request, done): bytes the host holds for the page; done(error, Uint8Array, length).
void receive_bytes(JSCValue* request, JSCValue* done, gpointer data)
{
    WebKitWebPage* page = nullptr;
    std::string text;
    if (!read_request(request, done, *static_cast<guint64*>(data), &page, &text))
        return;
    auto* message = webkit_user_message_new(BYTE_CHANNEL_RECEIVE, g_variant_new_string(text.c_str()));
    webkit_web_page_send_message_to_view(page, message, nullptr, on_receive_reply, new PendingCall(done));
}

JSCValue* page_function(JSCContext* context, char const* name, GCallback callback, guint64 page_id, guint arguments)
{
    auto* id = g_new(guint64, 1);
    *id = page_id;
    if (arguments == 3)
        return jsc_value_new_function(context, name, callback, id, g_free, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    return jsc_value_new_function(context, name, callback, id, g_free, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (world != webkit_script_world_get_default() || !webkit_frame_is_main_frame(frame)
        || !shows_app_page(webkit_frame_get_uri(frame)))
        return;
    auto* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto const page_id = webkit_web_page_get_id(page);
    auto* channel = jsc_value_new_object(context, nullptr, nullptr);
    auto* send = page_function(context, "send", G_CALLBACK(send_bytes), page_id, 3);
    auto* receive = page_function(context, "receive", G_CALLBACK(receive_bytes), page_id, 2);
    jsc_value_object_set_property(channel, "send", send);
    jsc_value_object_set_property(channel, "receive", receive);
    jsc_context_set_value(context, BYTE_CHANNEL_GLOBAL, channel);
    g_object_unref(receive);
    g_object_unref(send);
    g_object_unref(channel);
    g_object_unref(context);
}

}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_extension = extension;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
