#include "speech_words.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvel {

namespace {

bool is_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Letters, digits and the combining marks that belong to them are the word; quotes, commas and the
// like around it are not marked.
bool is_word_char(char32_t c)
{
    auto const mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

}

SpokenWords::SpokenWords(std::string_view utf8)
{
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(utf8.data());
    auto const length = static_cast<std::int32_t>(utf8.size());
    std::size_t utf16 = 0;
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0)
            c = 0xFFFD;
        m_chars.push_back(static_cast<char32_t>(c));
        m_utf16_at.push_back(utf16);
        utf16 += U16_LENGTH(c);
    }
    m_utf16_at.push_back(utf16);
}

TextSpan SpokenWords::utf16_span(std::size_t begin, std::size_t end) const
{
    return {m_utf16_at[begin], m_utf16_at[end] - m_utf16_at[begin]};
}

std::optional<TextSpan> SpokenWords::word_at(int position)
{
    auto const count = m_chars.size();
    auto at = position > 0 ? static_cast<std::size_t>(position - 1) : 0;
    // A position on the space after a word (an emoji read as two words) is that word's too.
    if (m_last && (at < m_word_end || (at < count && is_space(m_chars[at]))))
        return m_last;
    while (at < count && is_space(m_chars[at]))
        ++at;
    if (at >= count)
        return std::nullopt;
    auto end = at;
    while (end < count && !is_space(m_chars[end]))
        ++end;
    m_word_end = end;
    auto begin = at;
    auto last = end;
    while (begin < last && !is_word_char(m_chars[begin]))
        ++begin;
    while (last > begin && !is_word_char(m_chars[last - 1]))
        --last;
    // A word of punctuation alone ("--", "…") is marked as it stands.
    m_last = begin < last ? utf16_span(begin, last) : utf16_span(at, end);
    return m_last;
}

}
