#include "scheme_handler.h"

#include "webkit_backend.h"

#include "ui_thread.h"

#include "shell/asset_resolver.h"

#include <charconv>
#include <memory>

namespace shell::webkitgtk {

namespace {

constexpr std::string_view IPC_PREFIX = "/__ipc/";

GBytes* bytes_to_gbytes(Bytes bytes)
{
    auto* owned = new Bytes(std::move(bytes));
    return g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
}

// WebKit hides the MIME argument from fetch() unless it is also a header, and streaming WebAssembly
// compilation needs it, so the type goes into both.
void finish(WebKitURISchemeRequest* request, int status, std::string_view mime, GBytes* body)
{
    auto* stream = g_memory_input_stream_new_from_bytes(body);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    std::string type(mime);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string_view mime, std::string_view text)
{
    finish(request, status, mime, g_bytes_new(text.data(), text.size()));
}

struct ParsedUri {
    std::string host;
    std::string path;
    GHashTable* params = nullptr; // decoded query parameters

    ~ParsedUri()
    {
        if (params)
            g_hash_table_unref(params);
    }
    std::string param(char const* name) const
    {
        auto const* value = params ? static_cast<char const*>(g_hash_table_lookup(params, name)) : nullptr;
        return value ? value : "";
    }
};

std::unique_ptr<ParsedUri> parse_uri(char const* text)
{
    auto* uri = g_uri_parse(text, G_URI_FLAGS_ENCODED_QUERY, nullptr);
    if (!uri)
        return nullptr;
    auto parsed = std::make_unique<ParsedUri>();
    parsed->host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    parsed->path = g_uri_get_path(uri);
    if (auto const* query = g_uri_get_query(uri))
        parsed->params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    g_uri_unref(uri);
    return parsed;
}

void serve_asset(WebKitURISchemeRequest* request, WebKitBackend& backend, std::string const& path)
{
    auto resolved = resolve_asset(backend.app().description().assets, path);
    if (!resolved.asset) {
        finish_text(request, 404, "text/plain", "no page is embedded in this build");
        return;
    }
    // Unpacking the 10 MB WebAssembly module takes a while: keep it off the UI thread.
    g_object_ref(request);
    auto const* asset = resolved.asset;
    backend.app().workers().spawn([request, asset] {
        auto unpacked = std::make_shared<Result<Bytes>>(unpack_asset(*asset));
        post_to_ui_thread([request, asset, unpacked] {
            if (unpacked->ok())
                finish(request, 200, mime_type_for(asset->path), bytes_to_gbytes(std::move(*unpacked).value()));
            else
                finish_text(request, 500, "text/plain", unpacked->error());
            g_object_unref(request);
        });
    });
}

void serve_parcel(WebKitURISchemeRequest* request, WebKitBackend& backend, std::string_view id_text)
{
    std::uint64_t id = 0;
    auto [end, status] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
    auto parcel = status == std::errc() && end == id_text.data() + id_text.size() ? backend.parcels().take(id) : std::nullopt;
    if (!parcel) {
        finish_text(request, 404, "text/plain", "no such byte answer");
        return;
    }
    finish(request, 200, "application/octet-stream", bytes_to_gbytes(std::move(*parcel)));
}

struct BodyCall {
    WebKitURISchemeRequest* request;
    WebKitBackend* backend;
    std::string command;
    std::string args;
    std::string binary_name;
};

void dispatch_body_call(BodyCall* call, GBytes* body)
{
    auto* request = call->request;
    auto responder = std::make_shared<PageResponder>(call->backend->parcels(), [request](std::string envelope) {
        finish_text(request, 200, "application/json", envelope);
        g_object_unref(request);
    });
    auto args = Json::parse(call->args, nullptr, false);
    if (!args.is_object()) {
        responder->reject("the arguments of " + call->command + " must be an object");
        return;
    }
    gsize size = 0;
    auto const* data = static_cast<std::uint8_t const*>(body ? g_bytes_get_data(body, &size) : nullptr);
    Invocation invocation{
        .command = call->command,
        .args = std::move(args),
        .binary = BinaryArgument{call->binary_name, Bytes(data, data + size)},
        .responder = responder,
    };
    call->backend->app().dispatch(std::move(invocation));
}

void read_body_then_dispatch(BodyCall* call)
{
    auto* body = webkit_uri_scheme_request_get_http_body(call->request);
    if (!body) {
        dispatch_body_call(call, nullptr);
        delete call;
        return;
    }
    auto* sink = g_memory_output_stream_new_resizable();
    g_output_stream_splice_async(sink, body,
        static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
        G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* call = static_cast<BodyCall*>(data);
            auto* sink = G_OUTPUT_STREAM(source);
            GError* error = nullptr;
            if (g_output_stream_splice_finish(sink, result, &error) < 0) {
                finish_text(call->request, 200, "application/json", Json{{"err", std::string(error->message)}}.dump());
                g_object_unref(call->request);
                g_error_free(error);
            } else {
                auto* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(sink));
                dispatch_body_call(call, bytes);
                g_bytes_unref(bytes);
            }
            g_object_unref(sink);
            delete call;
        },
        call);
    g_object_unref(body);
}

void serve_ipc(WebKitURISchemeRequest* request, WebKitBackend& backend, ParsedUri const& uri)
{
    if (!backend.token_matches(uri.param("token"))) {
        finish_text(request, 403, "text/plain", "calls are accepted only from the application's own page");
        return;
    }
    auto route = std::string_view(uri.path).substr(IPC_PREFIX.size());
    if (route.starts_with("bytes/")) {
        serve_parcel(request, backend, route.substr(6));
        return;
    }
    if (route == "invoke" && std::string_view(webkit_uri_scheme_request_get_http_method(request)) == "POST") {
        g_object_ref(request);
        read_body_then_dispatch(new BodyCall{request, &backend, uri.param("cmd"), uri.param("args"), uri.param("binary")});
        return;
    }
    finish_text(request, 404, "text/plain", "no such channel");
}

}

void handle_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto& backend = *static_cast<WebKitBackend*>(data);
    auto uri = parse_uri(webkit_uri_scheme_request_get_uri(request));
    if (!uri || uri->host != "app") {
        finish_text(request, 404, "text/plain", "unknown origin");
        return;
    }
    if (uri->path.starts_with(IPC_PREFIX))
        serve_ipc(request, backend, *uri);
    else
        serve_asset(request, backend, uri->path);
}

}
