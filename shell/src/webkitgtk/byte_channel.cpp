/*
 * Answers the user messages that a WebKit web view receives, of two kinds: calls to dispatch to
 * the app, which may bring one file, and requests for bytes, which are answered with a file
 * descriptor. Bytes come either from a parcel held by the backend or from an embedded asset.
 * Assets are unpacked on a worker and kept as files by asset; requests that arrive meanwhile wait
 * in the asset's entry and are answered together. The asset table is changed in UI thread
 * callbacks, not by the worker itself.
 */
#include "byte_channel.h"

#include "byte_channel_protocol.h"
#include "ui_thread.h"
#include "webkit_backend.h"

#include "shell/asset_resolver.h"
#include "shell/page_call.h"

#include <gio/gunixfdlist.h>

namespace shell::webkitgtk {

namespace {

// A message waiting for its reply. Responders may end on a worker thread: the last reference is then
// handed back to the UI thread, where WebKit's objects live.
std::shared_ptr<WebKitUserMessage> hold(WebKitUserMessage* message)
{
    // The extra reference keeps the message alive after the signal handler returns, so that the
    // reply can be sent later.
    return {WEBKIT_USER_MESSAGE(g_object_ref(message)), [](WebKitUserMessage* held) {
        post_to_ui_thread([held] { g_object_unref(held); });
    }};
}

void reply_envelope(WebKitUserMessage* message, std::string const& envelope)
{
    // The new variant and the new message start as floating references, which their receivers take
    // over, so nothing is released here.
    webkit_user_message_send_reply(message, webkit_user_message_new(BYTE_CHANNEL_SEND, g_variant_new_string(envelope.c_str())));
}

// A refusal is a reply of size 0 with a text and no file. GVariant strings must be valid UTF-8, so
// broken bytes in the text are replaced first; the variant copies the string, which can then be
// freed at once.
void reply_refusal(WebKitUserMessage* message, std::string const& text)
{
    auto* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    auto* parameters = g_variant_new(BYTE_CHANNEL_RECEIVE_REPLY_TYPE, guint64{0}, valid);
    g_free(valid);
    webkit_user_message_send_reply(message, webkit_user_message_new(BYTE_CHANNEL_RECEIVE, parameters));
}

// The empty text marks success, which tells an empty file from a refusal. Appending duplicates the
// descriptor, so `file` keeps its own and can be sent again for other messages.
void reply_file(WebKitUserMessage* message, ByteFile const& file)
{
    auto* fds = g_unix_fd_list_new();
    GError* error = nullptr;
    if (g_unix_fd_list_append(fds, file.fd(), &error) < 0) {
        reply_refusal(message, error->message);
        g_error_free(error);
    } else {
        auto* parameters = g_variant_new(BYTE_CHANNEL_RECEIVE_REPLY_TYPE, guint64{file.size()}, "");
        webkit_user_message_send_reply(message, webkit_user_message_new_with_fd_list(BYTE_CHANNEL_RECEIVE, parameters, fds));
    }
    // The message holds its own reference to the list, so this one is dropped on both paths.
    g_object_unref(fds);
}

// The view points into the message's own parameters and is valid only as long as the message.
// Missing parameters or ones that are not a string give an empty view.
std::string_view text_of(WebKitUserMessage* message)
{
    auto* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
        return {};
    return g_variant_get_string(parameters, nullptr);
}

// The one file that came with a message, taken only when it is a regular file.
Result<ByteFile> file_of(WebKitUserMessage* message)
{
    auto* fds = webkit_user_message_get_fd_list(message);
    if (!fds || g_unix_fd_list_get_length(fds) != 1)
        return make_error("a call with a byte argument brings exactly one file");
    GError* error = nullptr;
    // This returns a duplicate descriptor that the caller owns, which is then handed on to
    // ByteFile::adopt.
    auto const fd = g_unix_fd_list_get(fds, 0, &error);
    if (fd < 0) {
        auto failure = make_error(error->message);
        g_error_free(error);
        return failure;
    }
    return ByteFile::adopt(fd);
}

bool brings_files(WebKitUserMessage* message)
{
    auto* fds = webkit_user_message_get_fd_list(message);
    return fds && g_unix_fd_list_get_length(fds) > 0;
}

}

// The handler gets a plain pointer to this channel, so the channel must outlive the connection to
// the view.
void ByteChannel::attach(WebKitWebView* view)
{
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), this);
}

// TRUE tells WebKit that the message is taken and may be answered later; FALSE leaves messages
// with other names to other handlers.
gboolean ByteChannel::on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self)
{
    auto& channel = *static_cast<ByteChannel*>(self);
    std::string_view const name = webkit_user_message_get_name(message);
    if (name == BYTE_CHANNEL_SEND)
        channel.take_call(message);
    else if (name == BYTE_CHANNEL_RECEIVE)
        channel.give_bytes(message);
    else
        return FALSE;
    return TRUE;
}

void ByteChannel::take_call(WebKitUserMessage* message)
{
    auto held = hold(message);
    // Made before the call is read, so that refusals and the command's own answer leave by the
    // same path. The callback owns `held`, which keeps the message until the responder is gone.
    auto responder = std::make_shared<PageResponder>(m_backend.parcels(), [held](std::string envelope) {
        reply_envelope(held.get(), envelope);
    });
    auto call = read_page_call(text_of(message), m_backend.call_token());
    if (!call)
        return responder->reject(call.error());
    std::optional<BinaryArgument> binary;
    // The file and the argument's name must come together: a name without exactly one file is
    // refused, and so are files without a name.
    if (call->binary_name) {
        auto file = file_of(message);
        if (!file)
            return responder->reject(file.error());
        binary = BinaryArgument{*call->binary_name, std::move(file).value()};
    } else if (brings_files(message)) {
        return responder->reject("a call without a byte argument brings no file");
    }
    m_backend.app().dispatch(Invocation{
        .command = std::move(call->command),
        .args = std::move(call->args),
        .binary = std::move(binary),
        .responder = responder,
    });
}

// The request is read together with the call token before anything is looked up. Unlike a call,
// each outcome here is answered with the size-and-text reply, not with an envelope.
void ByteChannel::give_bytes(WebKitUserMessage* message)
{
    auto request = read_byte_request(text_of(message), m_backend.call_token());
    if (!request)
        return reply_refusal(message, request.error());
    if (auto const* asset = std::get_if<AssetRequest>(&request.value()))
        return give_asset(message, asset->path);
    auto parcel = m_backend.parcels().take(std::get<ParcelRequest>(request.value()).id);
    if (!parcel)
        return reply_refusal(message, "no such byte answer");
    reply_file(message, *parcel);
}

void ByteChannel::give_asset(WebKitUserMessage* message, std::string const& path)
{
    auto resolved = resolve_asset(m_backend.app().description().assets, path);
    // A path that matches no asset may resolve to the index page; its bytes would be wrong for a
    // request that named another file, so that counts as not found.
    if (!resolved.asset || resolved.fell_back_to_index)
        return reply_refusal(message, "no embedded file " + path);
    auto entry = m_assets.find(resolved.asset);
    if (entry == m_assets.end())
        entry = unpack(resolved.asset);
    if (entry->second.file)
        return reply_file(message, *entry->second.file);
    // Adding the message after the job was started loses nothing: the job's result is delivered on
    // the UI thread, which is still busy here.
    entry->second.waiting.push_back(hold(message));
}

// Starts the WebAssembly files early, with no message waiting; a later request finds the finished
// file or joins the wait. The table is keyed by the address of the asset, so the asset list must
// stay in place.
void ByteChannel::unpack_ahead()
{
    for (auto const& asset : m_backend.app().description().assets) {
        if (asset.path.ends_with(".wasm"))
            unpack(&asset);
    }
}

// Unpacking the 10 MB WebAssembly module takes a while: it happens once, off the UI thread.
ByteChannel::Assets::iterator ByteChannel::unpack(EmbeddedAsset const* asset)
{
    // An entry that already exists means that the unpacking is running or done, so a second
    // request starts no second job.
    auto [entry, added] = m_assets.try_emplace(asset);
    if (!added)
        return entry;
    // The job and its callback hold a plain `this`, so the channel must outlive both.
    m_backend.app().workers().spawn([this, asset] {
        auto unpacked = unpack_asset(*asset);
        auto file = unpacked ? ByteFile::holding(unpacked.value()) : Result<ByteFile>(std::move(unpacked).take_error());
        // Sharing the result lets the posted callback be copied without copying the file or the
        // error.
        auto shared = std::make_shared<Result<ByteFile>>(std::move(file));
        post_to_ui_thread([this, asset, shared] {
            auto entry = m_assets.find(asset);
            // Moved out first, because on failure the entry is erased while its messages still
            // need their refusals.
            auto waiting = std::move(entry->second.waiting);
            if (!*shared) {
                m_assets.erase(entry); // a later request tries again
                for (auto const& message : waiting)
                    reply_refusal(message.get(), shared->error());
                return;
            }
            // The file stays in the entry, so later requests are answered at once without
            // unpacking again.
            entry->second.file = std::make_shared<ByteFile const>(std::move(*shared).value());
            for (auto const& message : waiting)
                reply_file(message.get(), *entry->second.file);
        });
    });
    return entry;
}

}
