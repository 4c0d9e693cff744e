#pragma once

#include <webkit2/webkit2.h>

namespace shell::webkitgtk {

// Saves every download of the context's views into the user's download folder under a plain file
// name, never over an existing file, without asking.
void install_downloads(WebKitWebContext* context);

}
