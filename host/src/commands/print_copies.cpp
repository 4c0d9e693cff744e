#include "print_copies.h"

#include "book_files.h"
#include "lib/runtime_folder.h"

#include "atomic_file.h"
#include "opener_plugin.h"
#include "regular_file.h"

#include <glib.h>
#include <unicode/uchar.h>

#include <string>
#include <unistd.h>

namespace orvel {

namespace {

constexpr std::uint64_t PRINT_COPY_LIMIT = 256ull * 1024 * 1024;

// File names hold at most 255 bytes; the atomic write adds a prefix and suffix to its temporary name.
constexpr size_t STEM_BYTE_LIMIT = 200;

// Letters are the Unicode Alphabetic property, not the letter categories alone: the vowel signs of
// Devanagari and Thai, the points of Hebrew and circled letters are marks or symbols by category.
bool stays_in_print_name(gunichar c)
{
    if (c == ' ' || c == '-' || c == '_')
        return true;
    auto const code_point = static_cast<UChar32>(c);
    switch (u_charType(code_point)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return u_hasBinaryProperty(code_point, UCHAR_ALPHABETIC);
    }
}

std::string trim_spaces(std::string_view text)
{
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// Cuts at a character boundary so the name stays valid UTF-8.
std::string cut_to_bytes(std::string text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    auto const* end = g_utf8_find_prev_char(text.data(), text.data() + limit + 1);
    text.resize(end ? static_cast<size_t>(end - text.data()) : 0);
    return text;
}

}

std::string sanitize_print_name(std::string_view title)
{
    std::string result;
    auto const* cursor = title.data();
    auto const* end = title.data() + title.size();
    while (cursor < end) {
        gunichar c = g_utf8_get_char_validated(cursor, end - cursor);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            result.push_back('_');
            ++cursor;
            continue;
        }
        auto const* next = g_utf8_next_char(cursor);
        if (stays_in_print_name(c))
            result.append(cursor, next);
        else
            result.push_back('_');
        cursor = next;
    }
    return result;
}

std::string print_file_name(std::string_view title)
{
    auto stem = trim_spaces(cut_to_bytes(trim_spaces(sanitize_print_name(title)), STEM_BYTE_LIMIT));
    return stem.empty() ? "book.pdf" : stem + ".pdf";
}

// Answers null once the copy is open, or the failure's text.
static void answer_print(shell::Invocation& call, shell::Context& context, std::string const& title, shell::ByteFile const& bytes)
{
    auto opened = open_print_file(context, title, bytes);
    if (!opened)
        return call.responder->reject(opened.error());
    call.responder->resolve(nullptr);
}

shell::Result<std::filesystem::path> open_print_file(shell::Context& context, std::string_view title, shell::ByteFile const& bytes)
{
    auto folder = SHELL_TRY(ensure_runtime_folder(context.paths()));
    auto const path = folder / print_file_name(title);
    // The rename replaces a planted link itself and never writes through it.
    SHELL_TRY_VOID(shell::write_file_atomically(path, bytes));
    auto* opener = dynamic_cast<shell::OpenerPlugin*>(context.plugin("opener"));
    if (!opener)
        return shell::make_error("no opener is available to show " + path.string());
    SHELL_TRY_VOID(opener->open_path(path));
    return path;
}

void print_open(shell::Invocation& call, shell::Context& context)
{
    shell::Arguments args(call);
    auto name = args.text("name");
    if (!name)
        return call.responder->reject(name.error());
    auto bytes = args.byte_file("bytes");
    if (!bytes)
        return call.responder->reject(bytes.error());
    answer_print(call, context, name.value(), bytes.value());
}

void print_open_stored(shell::Invocation& call, shell::Context& context)
{
    shell::Arguments args(call);
    auto id = args.text("id");
    if (!id)
        return call.responder->reject(id.error());
    auto name = args.text("name");
    if (!name)
        return call.responder->reject(name.error());
    auto path = stored_book_path(context, id.value());
    if (!path)
        return call.responder->reject(path.error());
    auto stored = shell::open_regular_file(path->string(), PRINT_COPY_LIMIT);
    if (!stored)
        return call.responder->reject(stored.error());
    answer_print(call, context, name.value(), stored.value());
}

}
