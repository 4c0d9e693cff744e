#pragma once

#include "http_request.h"

#include "shell/invocation.h"
#include "shell/result.h"

namespace shell {

// Reads the arguments of http.fetch: `url`, `method`, `headers` ([name, value] pairs), `body` (text, or
// bytes that travelled raw), `connectTimeoutMs`, `timeoutMs` and `maxRedirections`. Refuses what no
// request may carry before anything is sent.
Result<HttpRequest> fetch_request(Invocation& call);

}
