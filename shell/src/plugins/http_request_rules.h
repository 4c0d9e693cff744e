#pragma once

#include "http_request.h"

#include "shell/result.h"

#include <span>
#include <string_view>

namespace shell {

// The first header of that name, in any letter case; null when there is none.
HttpHeader const* find_header(std::vector<HttpHeader> const& headers, std::string_view name);
bool has_header(HttpRequest const& request, std::string_view name);
// Removes every header whose name is one of `names` (lower case), in any letter case.
void remove_headers(std::vector<HttpHeader>& headers, std::span<std::string_view const> names);

// Credentials in clear text may only travel to this machine: an Authorization header goes over plain
// http to a loopback address or not at all.
Result<void> check_credentials_transport(HttpRequest const& request);

// Whether a hop of a request must go over https to a public address (the connection itself is checked
// as it opens), and the refusal of a hop that is not https when it must be.
bool needs_public_address(HttpRequest const& hop);
Result<void> check_address_rule(HttpRequest const& hop);

// The statuses after which the next request goes to the Location address.
bool is_redirect_status(long status);

// The request that follows a redirect, by the rules browsers apply: 303 (and 301/302 after a POST) turns
// into a GET without a body; credentials stay within the origin they were meant for.
Result<HttpRequest> redirected_request(HttpRequest const& previous, long status, std::string_view location);

}
