#pragma once

#include "shell/description.h"

namespace orvel {

// Builds the application description on a thread of its own with an 8 MiB stack, so that building the
// one large constant structure never depends on the main thread's stack size. Fatal on failure.
shell::Description build_description_on_startup_thread();

}
