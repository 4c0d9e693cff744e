/*
 * Turns header lines into a status and a header list, one line per call. The parser keeps the head
 * built so far, and the caller reads it once feed answers true.
 */
#include "http_response_head.h"

#include "http_text.h"

#include <charconv>

namespace shell {

namespace {

// "HTTP/1.1 404 Not Found" or "HTTP/2 200".
HttpResponseHead parse_status_line(std::string_view line)
{
    HttpResponseHead head;
    auto const space = line.find(' ');
    if (space == line.npos)
        return head;
    auto rest = line.substr(space + 1);
    auto const [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), head.status);
    // Status 0 counts as below 200 for HttpTransfer, which does not publish such a head.
    if (error != std::errc())
        head.status = 0;
    // For "404 Not Found" parsing stops after the digits, and the trimmed remainder is "Not
    // Found".
    head.status_text = std::string(trimmed_blanks(rest.substr(static_cast<size_t>(end - rest.data()))));
    return head;
}

}

bool ResponseHeadParser::feed(std::string_view line)
{
    while (line.ends_with('\n') || line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.empty())
        return true;
    if (line.starts_with("HTTP/")) {
        m_head = parse_status_line(line);
        return false;
    }
    // An obsolete folded line continues the value of the header before it.
    if (line.front() == ' ' || line.front() == '\t') {
        if (!m_head.headers.empty()) {
            auto& value = m_head.headers.back().value;
            value += value.empty() ? "" : " ";
            value += trimmed_blanks(line);
        }
        return false;
    }
    // Only the first colon separates, so "X-Time: 10:30" keeps "10:30" as its value.
    auto const colon = line.find(':');
    if (colon == line.npos || colon == 0)
        return false;
    m_head.headers.push_back({std::string(trimmed_blanks(line.substr(0, colon))), std::string(trimmed_blanks(line.substr(colon + 1)))});
    return false;
}

}
