#pragma once

#include "http_request.h"

#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct HttpResponseHead {
    long status = 0;
    std::string status_text; // empty over HTTP/2, which has no reason phrase
    std::vector<HttpHeader> headers; // in the order received; repeated names stay separate
};

// Collects response heads from the lines curl hands over one at a time. A new status line starts a new
// head, so interim (1xx) and redirect heads are replaced by the ones after them.
class ResponseHeadParser {
public:
    // Takes one line with its line end; answers true for the blank line that ends a head.
    bool feed(std::string_view line);

    HttpResponseHead const& head() const { return m_head; }

private:
    HttpResponseHead m_head;
};

}
