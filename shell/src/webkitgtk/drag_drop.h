#pragma once

#include "shell/context.h"

#include <webkit2/webkit2.h>

namespace shell::webkitgtk {

// Takes drags of files from other programs away from the web view, which would otherwise open a dropped
// file in place of the page, and tells the page through events instead:
//   drag-enter {paths: [...], position: {x, y}}, drag-over {position: {x, y}},
//   drag-drop {paths: [...], position: {x, y}}, drag-leave (payload null).
// Positions are in the view's logical pixels; paths are the local files of the drag, in its order.
// Drags that start inside the page, and drags without a list of files, stay the web view's.
void install_drag_drop(WebKitWebView* view, Context& context);

}
