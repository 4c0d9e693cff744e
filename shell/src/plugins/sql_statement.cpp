/*
 * Carries values between JSON and prepared SQLite statements in both directions. On the way in, a
 * JSON list is checked against the statement's parameter count and bound item by item, with the
 * SQLite type chosen from each item's JSON type. On the way out, the column names are read into a
 * list and used as keys for rows read from the same statement. The functions keep no state of
 * their own; stepping, resetting and finalizing stay with the caller.
 */
#include "sql_statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>

namespace shell {

namespace {

std::string count_text(std::size_t count, char const* singular, char const* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// The length is passed, so a text with a zero byte inside is bound whole; an empty string has a
// non-null pointer and is bound as empty text, not as NULL.
int bind_text(sqlite3_stmt* statement, int index, std::string const& text, void (*lifetime)(void*))
{
    return sqlite3_bind_text64(statement, index, text.data(), text.size(), lifetime, SQLITE_UTF8);
}

int bind_value(sqlite3_stmt* statement, int index, Json const& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return sqlite3_bind_null(statement, index);
    case Json::value_t::boolean:
        return sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer:
        return sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        auto number = value.get<std::uint64_t>();
        // SQLite integers are signed 64-bit, so a cast above 9223372036854775807 would turn
        // negative. 9223372036854775808 is bound as the real 9223372036854775808.0 instead; larger
        // values may lose their low digits.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return sqlite3_bind_double(statement, index, static_cast<double>(number));
        return sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number));
    }
    case Json::value_t::number_float:
        return sqlite3_bind_double(statement, index, value.get<double>());
    case Json::value_t::string:
        return bind_text(statement, index, value.get_ref<std::string const&>(), SQLITE_STATIC);
    default:
        // dump() returns a temporary that is gone when this call returns, so SQLite must take its
        // own copy; SQLITE_STATIC would leave it a dangling pointer.
        return bind_text(statement, index, value.dump(), SQLITE_TRANSIENT);
    }
}

Json column_value(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        auto const* text = reinterpret_cast<char const*>(sqlite3_column_text(statement, column));
        // The size is asked for after the text, because sqlite3_column_text may convert the value
        // to UTF-8 and so change its byte count.
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        // A zero-length blob comes back as a null pointer with size 0; the loop then never reads
        // it and the result is an empty list.
        auto const* bytes = static_cast<std::uint8_t const*>(sqlite3_column_blob(statement, column));
        auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        Json list = Json::array();
        for (std::size_t i = 0; i < size; ++i)
            list.push_back(bytes[i]);
        return list;
    }
    default:
        return nullptr;
    }
}

}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Result<void> bind_values(sqlite3_stmt* statement, Json const& values)
{
    // SQLite answers the highest parameter number, not the number of marks: `?3` alone asks for
    // three values, and `:a` written twice asks for one.
    auto placeholders = static_cast<std::size_t>(sqlite3_bind_parameter_count(statement));
    if (values.size() != placeholders)
        return make_error("the query has " + count_text(placeholders, "placeholder", "placeholders") + " but "
            + count_text(values.size(), "value was", "values were") + " given");
    for (std::size_t i = 0; i < placeholders; ++i) {
        // SQLite numbers parameters from 1, the list from 0. The first failure ends the loop and
        // leaves the earlier values bound.
        if (bind_value(statement, static_cast<int>(i) + 1, values[i]) != SQLITE_OK)
            return make_error(sqlite3_errmsg(sqlite3_db_handle(statement)));
    }
    return {};
}

std::vector<std::string> column_names(sqlite3_stmt* statement)
{
    std::vector<std::string> names;
    int count = sqlite3_column_count(statement);
    for (int column = 0; column < count; ++column)
        names.emplace_back(sqlite3_column_name(statement, column));
    return names;
}

// Needs a statement standing on a row and the names of that same statement. Columns with equal
// names share one key and the last wins: `SELECT 1 AS a, 2 AS a` gives {"a": 2}.
Json read_row(sqlite3_stmt* statement, std::vector<std::string> const& names)
{
    Json row = Json::object();
    for (std::size_t column = 0; column < names.size(); ++column)
        row[names[column]] = column_value(statement, static_cast<int>(column));
    return row;
}

}
