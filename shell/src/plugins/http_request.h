#pragma once

#include "web_url.h"

#include "shell/bytes.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace shell {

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
};

}
