/*
 * Carries either a value or an error text back from a call that may fail. A function returns its T
 * or an Error, and both convert implicitly to its Result; the caller tests ok() before it reads
 * value() or error(). The macros make that test and pass the Error on, whatever value type the
 * enclosing function's Result has.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace shell {

// The one failure value of the program: a plain text that reaches the page unchanged.
struct Error {
    std::string text;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Error error) : m_value(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }

    // Throws std::bad_variant_access when the Result holds an Error, and so do the two operators
    // below.
    T& value() & { return std::get<T>(m_value); }
    T const& value() const& { return std::get<T>(m_value); }
    T&& value() && { return std::get<T>(std::move(m_value)); }
    T* operator->() { return &value(); }
    T& operator*() & { return value(); }

    // Throws on a successful Result, whereas Result<void> answers an empty string there.
    std::string const& error() const { return std::get<Error>(m_value).text; }
    Error take_error() && { return std::get<Error>(std::move(m_value)); }

private:
    std::variant<T, Error> m_value;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error.text)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    std::string const& error() const { return m_error; }
    Error take_error() && { return Error{std::move(m_error)}; }

private:
    std::string m_error;
    // Failure is kept apart from the text, so an Error with an empty text still counts as failed.
    bool m_failed = false;
};

// Returns the error of a failed Result from the enclosing function.
#define SHELL_TRY(expr)                                      \
    ({                                                       \
        auto _shell_result = (expr);                         \
        if (!_shell_result.ok())                             \
            return std::move(_shell_result).take_error();    \
        std::move(_shell_result).value();                    \
    })

// The do/while makes the macro one statement, so it also works as the unbraced branch of an if
// with an else.
#define SHELL_TRY_VOID(expr)                                 \
    do {                                                     \
        auto _shell_result = (expr);                         \
        if (!_shell_result.ok())                             \
            return std::move(_shell_result).take_error();    \
    } while (0)

}
