#include "scheme_handler.h"

#include "webkit_backend.h"

#include "ui_thread.h"

#include "shell/asset_resolver.h"

#include <memory>
#include <optional>

namespace shell::webkitgtk {

namespace {

GBytes* bytes_to_gbytes(Bytes bytes)
{
    auto* owned = new Bytes(std::move(bytes));
    return g_bytes_new_with_free_func(owned->data(), owned->size(), [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
}

// The style sheets and faces that every book frame asks for again (each EPUB section's frame its
// reading-system sheets). An embedded one cannot change while the program runs, so the engine may
// keep it for the run: fetched through here (unpacked off the UI thread, then handed back), the
// sheets kept each frame waiting about 10 ms. Nothing else is kept, nor any failure: the engine
// would hold the large assets (the 10 MB WebAssembly module) for nothing.
bool kept_for_run(int status, std::string_view mime)
{
    return status == 200 && (mime == "text/css" || mime.starts_with("font/"));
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
    soup_message_headers_append(headers, "Cache-Control", kept_for_run(status, mime) ? "max-age=31536000, immutable" : "no-store");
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
};

std::optional<ParsedUri> parse_uri(char const* text)
{
    auto* uri = g_uri_parse(text, G_URI_FLAGS_ENCODED_QUERY, nullptr);
    if (!uri)
        return std::nullopt;
    ParsedUri parsed{g_uri_get_host(uri) ? g_uri_get_host(uri) : "", g_uri_get_path(uri)};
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

}

void handle_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto& backend = *static_cast<WebKitBackend*>(data);
    auto uri = parse_uri(webkit_uri_scheme_request_get_uri(request));
    if (!uri || uri->host != "app") {
        finish_text(request, 404, "text/plain", "unknown origin");
        return;
    }
    serve_asset(request, backend, uri->path);
}

}
