#pragma once

#include <webkit2/webkit2.h>

namespace shell::webkitgtk {

// Serves the app origin's embedded files. Raw bytes never come this way: WebKit reads a response in
// 8 KiB pieces, one IPC message each; they take the byte channel (byte_channel.h).
void handle_scheme_request(WebKitURISchemeRequest* request, gpointer backend);

}
