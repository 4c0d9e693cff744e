#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orvel {

// A stretch of the spoken text in UTF-16 code units, the offsets the page counts in.
struct TextSpan {
    std::size_t index = 0;
    std::size_t length = 0;

    bool operator==(TextSpan const&) const = default;
};

// Turns the synthesiser's word events into the words of the text they belong to. Its positions are
// 1-based code points, and not always at a word: a number read as several words repeats a position
// inside it, a compound ("well-known", "l'église") is reported by its first piece, and after an
// accented phrase a position may fall back inside the previous word, and a symbol read as two words
// reports the space after it. So a position inside or before the last word given, or on a space,
// stands for that word again, and any other one for the whole word there (whitespace-delimited,
// without the punctuation around it). Events are fed in the order spoken.
class SpokenWords {
public:
    explicit SpokenWords(std::string_view utf8);

    std::optional<TextSpan> word_at(int position);

    std::size_t code_points() const { return m_chars.size(); }

private:
    TextSpan utf16_span(std::size_t begin, std::size_t end) const;

    std::vector<char32_t> m_chars;
    std::vector<std::size_t> m_utf16_at; // UTF-16 offset of each code point, and of the end
    std::size_t m_word_end = 0;
    std::optional<TextSpan> m_last;
};

}
