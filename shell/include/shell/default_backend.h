#pragma once

#include "shell/backend.h"

#include <memory>

namespace shell {

// The window system of this platform (WebKitGTK here).
std::unique_ptr<Backend> make_default_backend();

}
