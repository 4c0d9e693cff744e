/*
 * Decides where a download is stored. A caller picks the folder with download_folder(), reduces
 * the suggested name to a plain file name with plain_download_name(), and passes both to
 * free_download_path(), which numbers the name until the callback reports a path that is not
 * taken.
 */
#include "shell/download_target.h"

namespace shell {

namespace {

constexpr std::size_t MAX_NAME_BYTES = 255;
constexpr int MAX_NUMBERED_COPIES = 9999;
constexpr std::string_view FALLBACK_NAME = "download";

// Cuts at a byte limit without leaving half of a UTF-8 sequence at the end.
std::string cut_utf8(std::string text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    // text[end] is the first byte to be dropped. While it is a continuation byte, the cut would
    // split a character, so it moves back: with a limit of 255 and a two-byte character at 254 and
    // 255, the text is cut to 254 bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}

std::filesystem::path download_folder(std::optional<std::string> const& configured, std::filesystem::path const& home)
{
    // A relative or empty setting is ignored, so the result does not depend on the working
    // directory.
    if (configured && !configured->empty() && configured->front() == '/')
        return *configured;
    return home / "Downloads";
}

std::string plain_download_name(std::string_view suggested)
{
    // Both separators count: "../x/.profile" becomes ".profile" here and "profile" once leading
    // dots are removed.
    auto const cut = suggested.find_last_of("/\\");
    if (cut != std::string_view::npos)
        suggested.remove_prefix(cut + 1);
    std::string name;
    for (char c : suggested) {
        auto const byte = static_cast<unsigned char>(c);
        // Drops control characters. The unsigned value matters: bytes of UTF-8 sequences are above
        // 0x7F and must be kept.
        if (byte >= 0x20 && byte != 0x7F)
            name.push_back(c);
    }
    auto const first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    name = cut_utf8(std::move(name), MAX_NAME_BYTES);
    // A name such as ".." has nothing left after trimming and becomes the fallback.
    return name.empty() ? std::string(FALLBACK_NAME) : name;
}

std::optional<std::filesystem::path> free_download_path(std::filesystem::path const& folder, std::string const& name,
    std::function<bool(std::filesystem::path const&)> const& taken)
{
    auto const plain = folder / name;
    if (!taken(plain))
        return plain;
    // "book.tar.gz" becomes "book.tar (1).gz": only the last extension stays at the end.
    auto const dot = name.rfind('.');
    // A dot at the very start does not begin an extension, so ".profile" would be numbered as
    // ".profile (1)".
    std::string const stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string const extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 1; n <= MAX_NUMBERED_COPIES; ++n) {
        auto const suffix = " (" + std::to_string(n) + ")" + extension;
        // The stem is shortened, not the suffix, so number and extension survive: " (1).pdf" takes
        // 8 bytes and leaves 247 for the stem.
        auto candidate = folder / (cut_utf8(stem, MAX_NAME_BYTES - suffix.size()) + suffix);
        if (!taken(candidate))
            return candidate;
    }
    return std::nullopt;
}

}
