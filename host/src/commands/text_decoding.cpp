/*
 * Turns bytes of a named charset into UTF-8 in two ICU steps: a converter fills a buffer with
 * UTF-16 units, which are then written out as UTF-8. A failure of either conversion gives an empty
 * string, which looks the same as the answer for empty input.
 */
#include "text_decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

namespace orvel {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(std::string_view charset)
{
    UErrorCode status = U_ZERO_ERROR;
    if (!charset.empty()) {
        Converter named(ucnv_open(std::string(charset).c_str(), &status));
        if (U_SUCCESS(status))
            return named;
        // ICU functions do nothing when handed a status that already holds a failure, so it is
        // cleared before the fallback.
        status = U_ZERO_ERROR;
    }
    return Converter(ucnv_open("UTF-8", &status));
}

}

std::string decode_text(std::string_view bytes, std::string_view charset)
{
    if (bytes.empty())
        return {};
    auto converter = open_converter(charset);
    UErrorCode status = U_ZERO_ERROR;
    // Invalid input becomes the converter's substitution, which for every target here is U+FFFD.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
    // Two units for each input byte and two spare, so 3 bytes get room for 8 units.
    std::vector<UChar> units(bytes.size() * 2 + 2);
    status = U_ZERO_ERROR;
    auto const length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return {};
    // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
    // units, so three per unit is enough.
    std::string text(static_cast<size_t>(length) * 3, '\0');
    int32_t written = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &written, units.data(), length, &status);
    text.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
    return text;
}

}
