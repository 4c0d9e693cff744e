#pragma once

#include <webkit2/webkit2.h>


namespace shell::webkitgtk {

// Keeps the window on the app origin and refuses every request for a new window.
void install_navigation_policy(WebKitWebView* view);

}
