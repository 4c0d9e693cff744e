#pragma once

#include "web_url.h"

#include "shell/bytes.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace shell {

// Which addresses a request may reach. `public_only`: every hop, redirects included, goes over https
// to an address of the public internet, unless its host is the request's trusted host (the service
// whose answer named the address); the page asks for it for addresses taken from outside answers,
// which must not make the program probe this machine or its network.
enum class AddressRule { any, public_only };

struct HttpHeader {
    std::string name;
    std::string value;
};

// One outgoing request as the page asked for it, or one hop of it after a redirect.
struct HttpRequest {
    WebUrl url;
    std::string method = "GET";
    std::vector<HttpHeader> headers;
    // Null when there is none; shared, so that the hops of a redirected upload never copy it.
    std::shared_ptr<Bytes const> body;
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds timeout{std::chrono::minutes(5)}; // the whole exchange; zero: no limit
    unsigned max_redirections = 20;                              // zero: a redirect is answered as it is
    AddressRule address_rule = AddressRule::any;
    std::string trusted_host;                                    // with public_only: the host exempt from it
};

}
