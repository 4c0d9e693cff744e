/*
 * Resolves with the path that take() yields, or with null when there is no PendingOpen state or no
 * path.
 */
#include "take_pending_open_file.h"

#include "lib/pending_open.h"

namespace orvel {

void take_pending_open_file(shell::Invocation& call, shell::Context& context)
{
    auto pending = context.state<PendingOpen>();
    auto path = pending ? pending->take() : std::nullopt;
    call.responder->resolve(path ? shell::Json(*path) : shell::Json(nullptr));
}

}
