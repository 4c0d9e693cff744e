#pragma once

#include <webkit2/webkit2.h>

namespace shell::webkitgtk {

// Serves the app origin: the embedded files, and under /__ipc/ the binary channel (calls whose
// argument is raw bytes, and raw byte answers fetched once by their id).
void handle_scheme_request(WebKitURISchemeRequest* request, gpointer backend);

}
