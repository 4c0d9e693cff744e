#pragma once

#include <string_view>
#include <strings.h>

namespace shell {

// Header names, host names and method names compare without regard to letter case.
inline bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Without the spaces and tabs that HTTP allows around a header value.
inline std::string_view trimmed_blanks(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == text.npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}
