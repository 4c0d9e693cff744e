/*
 * Reads typed arguments out of a command's JSON and words the errors. The readers of Arguments go
 * through find() and report a wrong type with invalid(), which names the command, the argument and
 * what was expected. Byte arguments may also arrive beside the JSON as a file in the call's binary
 * part, which bytes() and byte_file() look at first.
 */
#include "shell/invocation.h"

namespace shell {

std::string command_not_found_text(std::string_view command)
{
    return "command " + std::string(command) + " not found";
}

std::string invalid_argument_text(std::string_view command, std::string_view argument, std::string_view expected)
{
    return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) + "`: expected "
        + std::string(expected);
}

// Null stands for both a missing argument and arguments that are not an object. The pointer refers
// into the call, so it must not outlive it.
Json const* Arguments::find(std::string_view name) const
{
    if (!m_call.args.is_object())
        return nullptr;
    auto it = m_call.args.find(name);
    return it == m_call.args.end() ? nullptr : &*it;
}

Error Arguments::invalid(std::string_view name, std::string_view expected) const
{
    return make_error(invalid_argument_text(m_call.command, name, expected));
}

Result<std::string> Arguments::text(std::string_view name) const
{
    auto const* value = find(name);
    // A required text: absent, null and other types all give the same error.
    if (!value || !value->is_string())
        return invalid(name, "a string");
    return value->get<std::string>();
}

Result<std::optional<std::string>> Arguments::optional_text(std::string_view name) const
{
    auto const* value = find(name);
    // Absent and null mean the same here, no value; only a value of another type is an error.
    if (!value || value->is_null())
        return std::optional<std::string>{};
    if (!value->is_string())
        return invalid(name, "a string");
    return std::optional<std::string>(value->get<std::string>());
}

Result<bool> Arguments::optional_flag(std::string_view name, bool fallback) const
{
    auto const* value = find(name);
    // The fallback covers an absent or null flag; a text such as "true" is refused, not converted.
    if (!value || value->is_null())
        return fallback;
    if (!value->is_boolean())
        return invalid(name, "a boolean");
    return value->get<bool>();
}

Result<Json> Arguments::object(std::string_view name) const
{
    auto const* value = find(name);
    if (!value || !value->is_object())
        return invalid(name, "an object");
    return *value;
}

Result<Json> Arguments::array(std::string_view name) const
{
    auto const* value = find(name);
    if (!value || !value->is_array())
        return invalid(name, "an array");
    return *value;
}

Result<std::optional<std::uint64_t>> Arguments::optional_unsigned(std::string_view name) const
{
    auto const* value = find(name);
    if (!value || value->is_null())
        return std::optional<std::uint64_t>{};
    // The type is tested before the value is read, so 1.5 and "1" are refused like -1, while 0 is
    // accepted.
    if (!value->is_number_integer() || value->get<std::int64_t>() < 0)
        return invalid(name, "a non-negative integer");
    return std::optional<std::uint64_t>(value->get<std::uint64_t>());
}

Result<Bytes> Arguments::bytes(std::string_view name) const
{
    // The binary part wins over a JSON argument of the same name, and reading it this way leaves
    // the file in the call.
    if (m_call.binary && m_call.binary->name == name)
        return m_call.binary->file.read_all();
    auto const* value = find(name);
    if (!value || !value->is_array())
        return invalid(name, "a byte array");
    Bytes bytes;
    bytes.reserve(value->size());
    for (auto const& element : *value) {
        // The range is checked before the cast to one byte, which would otherwise turn 256 into 0.
        // One bad element refuses the whole array.
        if (!element.is_number_integer() || element.get<std::int64_t>() < 0 || element.get<std::int64_t>() > 255)
            return invalid(name, "a byte array");
        bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
    }
    return bytes;
}

Result<ByteFile> Arguments::byte_file(std::string_view name) const
{
    if (m_call.binary && m_call.binary->name == name)
        return std::move(m_call.binary->file);
    // Bytes that came as a JSON array are copied into a memory file, so callers get a ByteFile
    // either way.
    auto const bytes = SHELL_TRY(this->bytes(name));
    return ByteFile::holding(bytes);
}

}
