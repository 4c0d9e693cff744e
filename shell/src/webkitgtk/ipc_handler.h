#pragma once

#include <webkit2/webkit2.h>

namespace shell::webkitgtk {

class WebKitBackend;

// JSON command calls from the page: a script message with reply carrying {token, cmd, args}.
void install_ipc_handler(WebKitUserContentManager* content, WebKitBackend& backend);

}
