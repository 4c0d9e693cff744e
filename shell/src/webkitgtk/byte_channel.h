#pragma once

#include "shell/byte_file.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

namespace shell::webkitgtk {

class WebKitBackend;

// The UI process's half of the byte channel (byte_channel_protocol.h): takes the page's calls that carry
// raw bytes, and hands the page the bytes of answers and of embedded files, each as a file descriptor.
class ByteChannel {
public:
    explicit ByteChannel(WebKitBackend& backend) : m_backend(backend) {}

    void attach(WebKitWebView* view);

private:
    static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    void take_call(WebKitUserMessage* message);
    void give_bytes(WebKitUserMessage* message);
    void give_asset(WebKitUserMessage* message, std::string const& path);

    WebKitBackend& m_backend;
    // Embedded files unpacked once into sealed memory files, which every later page load shares.
    std::map<std::string, std::shared_ptr<ByteFile const>> m_assets;
};

}
