#pragma once

#include "shell/context.h"
#include "shell/invocation.h"

namespace orvel {

// Answers the start-up document's path once, then null.
void take_pending_open_file(shell::Invocation& call, shell::Context& context);

}
