#pragma once

#include "shell/result.h"

#include <string>
#include <string_view>

namespace shell {

// An http or https address as the HTTP plugin sends it: normalised, without its fragment (which never
// leaves the client), split into the parts that decide its origin.
struct WebUrl {
    std::string text;
    std::string scheme; // "http" or "https", lower case
    std::string host;   // as in the address; an IPv6 literal keeps its brackets
    long port = 0;      // the scheme's default port when the address names none
};

// Refuses every other scheme and addresses that carry a user name or password: those would send
// credentials no header check can see.
Result<WebUrl> parse_web_url(std::string_view address);

// "localhost", 127.0.0.0/8 or ::1: traffic to these never leaves the machine.
bool is_loopback_host(std::string_view host);

bool same_origin(WebUrl const& a, WebUrl const& b);

}
