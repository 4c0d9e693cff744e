/*
 * Finds the embedded file for a requested path, unpacks it and names its MIME type.
 * resolve_asset() tries a few spellings of the path and falls back to index.html, unpack_asset()
 * expands the brotli data of the asset found, and mime_type_for() works from the extension alone.
 * The three share no state.
 */
#include "shell/asset_resolver.h"

#include <brotli/decode.h>

#include <array>
#include <cstdio>

namespace shell {

namespace {

EmbeddedAsset const* find_asset(std::span<EmbeddedAsset const> assets, std::string_view path)
{
    for (auto const& asset : assets) {
        // Stored paths carry one leading character that the searched path lacks. The length test
        // comes first, which also ensures that substr(1) has a character to skip.
        if (asset.path.size() == path.size() + 1 && asset.path.substr(1) == path)
            return &asset;
    }
    return nullptr;
}

}

ResolvedAsset resolve_asset(std::span<EmbeddedAsset const> assets, std::string_view request_path)
{
    std::string path(request_path.starts_with('/') ? request_path.substr(1) : request_path);
    if (path.empty())
        path = "index.html";
    // The exact name comes first, then the page forms: "about" is tried as "about", "about.html"
    // and "about/index.html".
    for (auto const& candidate : {path, path + ".html", path + "/index.html"}) {
        if (auto const* asset = find_asset(assets, candidate))
            return {asset, false};
    }
    std::fprintf(stderr, "asset %s not found; serving index.html\n", path.c_str());
    // The flag marks the answer as a fallback. The asset is null when there is no index.html
    // either, so callers must test it.
    return {find_asset(assets, "index.html"), true};
}

Result<Bytes> unpack_asset(EmbeddedAsset const& asset)
{
    auto* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!decoder)
        return make_error("out of memory unpacking " + std::string(asset.path));
    Bytes out;
    // The decoder gets the whole input at once and advances next_in and available_in itself, so a
    // request for more input can only mean that the stream is cut short.
    size_t available_in = asset.brotli.size();
    auto const* next_in = asset.brotli.data();
    std::array<std::uint8_t, 1 << 16> chunk;
    BrotliDecoderResult state;
    do {
        size_t available_out = chunk.size();
        auto* next_out = chunk.data();
        state = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out, &next_out, nullptr);
        // Appends only what this pass wrote, before the state is tested, so the last partial chunk
        // is kept. A file of 150000 bytes arrives as 65536, 65536 and 18928.
        out.insert(out.end(), chunk.data(), next_out);
    } while (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Destroyed before the result is judged, so the success and failure returns both release it.
    BrotliDecoderDestroyInstance(decoder);
    if (state != BROTLI_DECODER_RESULT_SUCCESS)
        return make_error("embedded file " + std::string(asset.path) + " is not a complete brotli stream");
    return out;
}

std::string_view mime_type_for(std::string_view path)
{
    struct Entry {
        std::string_view extension;
        std::string_view mime;
    };
    static constexpr std::array<Entry, 14> TYPES{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".svg", "image/svg+xml"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".txt", "text/plain"},
    }};
    // The comparison is case-sensitive: "a.js" is text/javascript, while "A.JS" gets the general
    // type at the end.
    for (auto const& entry : TYPES) {
        if (path.ends_with(entry.extension))
            return entry.mime;
    }
    return "application/octet-stream";
}

}
