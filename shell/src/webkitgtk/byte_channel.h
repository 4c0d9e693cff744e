#pragma once

#include "shell/byte_file.h"
#include "shell/description.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shell::webkitgtk {

class WebKitBackend;

// The UI process's half of the byte channel (byte_channel_protocol.h): takes the page's calls that carry
// raw bytes, and hands the page the bytes of answers and of embedded files, each as a file descriptor.
class ByteChannel {
public:
    explicit ByteChannel(WebKitBackend& backend) : m_backend(backend) {}

    void attach(WebKitWebView* view);
    // Unpacks the embedded WebAssembly modules while the web process starts: the page's engine asks for
    // its module through the channel as soon as its script runs.
    void unpack_ahead();

private:
    static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    void take_call(WebKitUserMessage* message);
    void give_bytes(WebKitUserMessage* message);
    void give_asset(WebKitUserMessage* message, std::string const& path);

    // An embedded file unpacked once into a sealed memory file, which every later page load shares;
    // requests that come while it is being unpacked wait for it.
    struct UnpackedAsset {
        std::shared_ptr<ByteFile const> file;
        std::vector<std::shared_ptr<WebKitUserMessage>> waiting;
    };
    using Assets = std::map<EmbeddedAsset const*, UnpackedAsset>;
    Assets::iterator unpack(EmbeddedAsset const* asset);

    WebKitBackend& m_backend;
    Assets m_assets;
};

}
