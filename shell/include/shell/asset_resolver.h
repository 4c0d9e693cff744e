#pragma once

#include "shell/bytes.h"
#include "shell/description.h"
#include "shell/result.h"

#include <span>
#include <string>
#include <string_view>

namespace shell {

struct ResolvedAsset {
    EmbeddedAsset const* asset = nullptr; // null only when the table has no index.html at all
    bool fell_back_to_index = false;
};

// Finds the file for a request path of the page origin: the path itself, then with ".html", then with
// "/index.html", and failing all of them "index.html", so every unknown path shows the page.
ResolvedAsset resolve_asset(std::span<EmbeddedAsset const> assets, std::string_view request_path);

Result<Bytes> unpack_asset(EmbeddedAsset const& asset);

// The standard content type of a path's extension; WebAssembly must be "application/wasm" for
// streaming compilation.
std::string_view mime_type_for(std::string_view path);

}
