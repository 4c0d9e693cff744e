#pragma once

#include <string>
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

// Response head bytes as browsers give them to the page: each byte one character, U+0000 to U+00FF (here
// in UTF-8, for the JSON that carries them). A raw UTF-8 or Latin-1 file name survives byte for byte,
// and no byte can make a text that the page's Headers would refuse to hold.
inline std::string one_character_per_byte(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char const byte : bytes) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}
