/*
 * Turns the page's "open" call into a PickRequest, hands it to the FilePicker and answers with the
 * chosen paths. The options are checked first, and the first bad one rejects the call before a
 * chooser is asked for. Extensions become case-insensitive globs on the way. The picker's callback
 * keeps the responder and the requested count, since the answer may come after handle has
 * returned.
 */
#include "dialog_plugin.h"

#include <glib.h>

namespace shell {

namespace {

// Characters that would make the extension a pattern or a path of its own.
bool is_plain_extension_character(gunichar c)
{
    // The first comparison refuses the space as well as the control characters below it.
    return c > 0x20 && c != 0x7f && c != '/' && c != '\\' && c != '*' && c != '?' && c != '[' && c != ']';
}

void append_utf8(std::string& to, gunichar c)
{
    // g_unichar_to_utf8 writes up to six bytes and no terminator, so the append relies on the
    // length it returns.
    char buffer[6];
    to.append(buffer, static_cast<size_t>(g_unichar_to_utf8(c, buffer)));
}

Result<std::vector<std::string>> filter_patterns(Invocation& call, Json const& extensions)
{
    std::vector<std::string> patterns;
    for (auto const& extension : extensions) {
        if (!extension.is_string())
            return make_error(invalid_argument_text(call.command, "filters", "extensions given as strings"));
        auto pattern = extension_pattern(extension.get<std::string>());
        if (!pattern)
            return make_error(invalid_argument_text(call.command, "filters", pattern.error()));
        patterns.push_back(std::move(pattern.value()));
    }
    return patterns;
}

Result<std::vector<PickFilter>> pick_filters(Invocation& call, Json const& options)
{
    std::vector<PickFilter> filters;
    auto it = options.find("filters");
    if (it == options.end() || it->is_null())
        return filters;
    auto const record_text = "a list of filters, each with a name and a list of extensions";
    if (!it->is_array())
        return make_error(invalid_argument_text(call.command, "filters", record_text));
    for (auto const& filter : *it) {
        if (!filter.is_object() || !filter.contains("name") || !filter["name"].is_string()
            || !filter.contains("extensions") || !filter["extensions"].is_array())
            return make_error(invalid_argument_text(call.command, "filters", record_text));
        auto patterns = SHELL_TRY(filter_patterns(call, filter["extensions"]));
        filters.push_back({filter["name"].get<std::string>(), std::move(patterns)});
    }
    return filters;
}

Result<PickRequest> pick_request(Invocation& call)
{
    auto options = SHELL_TRY(Arguments(call).object("options"));
    // The options are read like top-level arguments, so their failures name the field and the command.
    Invocation fields{call.command, options, std::nullopt, nullptr};
    auto multiple = SHELL_TRY(Arguments(fields).optional_flag("multiple", false));
    auto directory = SHELL_TRY(Arguments(fields).optional_flag("directory", false));
    // Filters are parsed for a folder pick too, so malformed ones are still refused before the
    // list is cleared.
    auto filters = SHELL_TRY(pick_filters(call, options));
    // A folder chooser lists folders only: a file type filter would leave nothing to choose.
    if (directory)
        filters.clear();
    return PickRequest{
        .target = directory ? PickTarget::folders : PickTarget::files,
        .count = multiple ? PickCount::many : PickCount::one,
        .filters = std::move(filters),
    };
}

Json pick_answer(PickCount count, std::optional<std::vector<std::string>> const& paths)
{
    // An empty list is answered as null, just like a cancelled chooser.
    if (!paths || paths->empty())
        return nullptr;
    // One path is answered as a bare string; with PickCount::many even a single choice stays a
    // list.
    if (count == PickCount::one)
        return paths->front();
    return *paths;
}

}

Result<std::string> extension_pattern(std::string_view extension)
{
    // Built before the leading dot is cut off, so the message quotes the extension as it was
    // given.
    auto const refusal = "a plain file extension, not \"" + std::string(extension) + "\"";
    // Only one dot is cut: ".pdf" becomes "pdf", while "..pdf" still starts with a dot and is
    // refused below.
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    if (extension == "*")
        return std::string("*");
    // The validation must come before the loop, because g_utf8_get_char and g_utf8_next_char are
    // defined for valid UTF-8 only.
    if (extension.empty() || extension.starts_with('.') || extension.ends_with('.')
        || !g_utf8_validate(extension.data(), static_cast<gssize>(extension.size()), nullptr))
        return make_error(refusal);
    // GTK 3 matches filter patterns case-sensitively, so each letter becomes a pair: "[pP]".
    std::string pattern = "*.";
    for (auto const* at = extension.data(); at < extension.data() + extension.size(); at = g_utf8_next_char(at)) {
        auto c = g_utf8_get_char(at);
        if (!is_plain_extension_character(c))
            return make_error(refusal);
        auto lower = g_unichar_tolower(c);
        auto upper = g_unichar_toupper(c);
        // Characters without case go in as they are: "mp3" gives "*.[mM][pP]3", and the inner dot
        // of "tar.gz" stays.
        if (lower == upper) {
            append_utf8(pattern, c);
            continue;
        }
        pattern.push_back('[');
        append_utf8(pattern, lower);
        append_utf8(pattern, upper);
        if (c != lower && c != upper) // a title-case letter such as "ǅ"
            append_utf8(pattern, c);
        pattern.push_back(']');
    }
    return pattern;
}

DialogPlugin::DialogPlugin(std::unique_ptr<FilePicker> picker)
    : m_picker(std::move(picker))
{
}

bool DialogPlugin::handle(std::string_view command, Invocation& call, Context&)
{
    if (command != "open")
        return false;
    auto request = pick_request(call);
    if (!request) {
        call.responder->reject(request.error());
        // Still true: the command was recognised and its call has been answered, if only by a
        // rejection.
        return true;
    }
    // Read before the request is moved into pick, and captured by value because this frame may be
    // gone when the callback runs.
    auto count = request->count;
    m_picker->pick(std::move(request.value()), [responder = call.responder, count](auto paths) {
        responder->resolve(pick_answer(count, paths));
    });
    return true;
}

}
