/*
 * Turns the arguments of a fetch call into an HttpRequest, or into the first error met. The
 * helpers read and check the arguments, with a default for optional ones left out, and
 * fetch_request calls them in a fixed order to fill the request. Rules that span several fields,
 * such as a body on a GET, come last because they need those fields in place.
 */
#include "http_arguments.h"

#include "http_request_rules.h"
#include "http_text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell {

namespace {

// Timeouts up to about 24 days: far beyond any real need, and safe from overflow in the clocks.
constexpr std::uint64_t LONGEST_TIMEOUT_MS = 2147483647;
constexpr std::uint64_t MOST_REDIRECTIONS = 100;

// The methods that are sent in upper case whatever case the page wrote them in.
constexpr std::array<std::string_view, 6> NORMALISED_METHODS = {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"};
constexpr std::array<std::string_view, 3> FORBIDDEN_METHODS = {"CONNECT", "TRACE", "TRACK"};

// curl frames the message itself: a length, encoding or connection header from the page could contradict it.
constexpr std::array<std::string_view, 9> FRAMING_HEADERS = {"connection", "content-length", "expect", "host", "keep-alive",
    "te", "trailer", "transfer-encoding", "upgrade"};

bool is_token(std::string_view text)
{
    // The parameter is unsigned char because std::isalnum is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    });
}

Result<std::string> method_argument(Invocation& call)
{
    auto method = SHELL_TRY(Arguments(call).optional_text("method")).value_or("GET");
    // A token holds no blanks or line breaks, so the method cannot spill into the rest of the
    // request line.
    if (!is_token(method))
        return make_error(invalid_argument_text(call.command, "method", "an HTTP method name"));
    if (std::ranges::any_of(FORBIDDEN_METHODS, [&](std::string_view name) { return equals_ignoring_case(method, name); }))
        return make_error("the method " + method + " cannot be used in a fetch");
    // "post" becomes "POST", but "patch" is not in the list and is sent as written.
    for (auto name : NORMALISED_METHODS) {
        if (equals_ignoring_case(method, name))
            return std::string(name);
    }
    return method;
}

Result<std::vector<HttpHeader>> headers_argument(Invocation& call)
{
    auto const pairs = call.args.is_object() && call.args.contains("headers") ? call.args["headers"] : Json();
    if (pairs.is_null())
        return std::vector<HttpHeader>{};
    auto const invalid = make_error(invalid_argument_text(call.command, "headers",
        "a list of [name, value] pairs of strings, with names that are tokens and values on one line"));
    if (!pairs.is_array())
        return invalid;
    std::vector<HttpHeader> headers;
    for (auto const& pair : pairs) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
            return invalid;
        auto name = pair[0].get<std::string>();
        auto value = pair[1].get<std::string>();
        // The explicit length of 3 keeps the NUL in the set; without it the view would end after
        // "\r\n". The check runs before trimming, so a value that ends in a line break is refused,
        // not tidied.
        if (!is_token(name) || value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return invalid;
        headers.push_back({std::move(name), std::string(trimmed_blanks(value))});
    }
    // Framing headers do not fail the call; it goes ahead without them.
    remove_headers(headers, FRAMING_HEADERS);
    return headers;
}

Result<std::shared_ptr<Bytes const>> body_argument(Invocation& call)
{
    // Bytes attached under another argument's name are refused instead of being silently ignored.
    if (call.binary && call.binary->name != "body")
        return make_error(invalid_argument_text(call.command, call.binary->name, "no bytes: only `body` may carry bytes"));
    auto const* body = call.args.is_object() && call.args.contains("body") ? &call.args["body"] : nullptr;
    if (call.binary || (body && body->is_array()))
        return std::make_shared<Bytes const>(SHELL_TRY(Arguments(call).bytes("body")));
    // A null pointer means no body at all. An empty string is different: it gives a pointer to
    // zero bytes, so fetch_request still refuses it on a GET.
    if (!body || body->is_null())
        return std::shared_ptr<Bytes const>();
    if (!body->is_string())
        return make_error(invalid_argument_text(call.command, "body", "a string or bytes"));
    auto const& text = body->get_ref<std::string const&>();
    return std::make_shared<Bytes const>(text.begin(), text.end());
}

// "public" holds every hop to https and public addresses, but for `trustedHost`; "any" (the default) does not.
Result<void> address_rule_arguments(Invocation& call, HttpRequest& request)
{
    Arguments args(call);
    auto const rule = SHELL_TRY(args.optional_text("addressRule")).value_or("any");
    if (rule != "any" && rule != "public")
        return make_error(invalid_argument_text(call.command, "addressRule", "\"any\" or \"public\""));
    request.address_rule = rule == "public" ? AddressRule::public_only : AddressRule::any;
    request.trusted_host = SHELL_TRY(args.optional_text("trustedHost")).value_or("");
    return {};
}

Result<std::uint64_t> bounded_argument(Invocation& call, std::string_view name, std::uint64_t fallback, std::uint64_t most)
{
    // The limit itself is allowed: with a most of 100, 100 passes and 101 is refused.
    auto value = SHELL_TRY(Arguments(call).optional_unsigned(name)).value_or(fallback);
    if (value > most)
        return make_error(invalid_argument_text(call.command, name, "an integer from 0 to " + std::to_string(most)));
    return value;
}

}

Result<HttpRequest> fetch_request(Invocation& call)
{
    HttpRequest request;
    // Read first but parsed only further down, so a missing url is reported before a bad method,
    // and a malformed one after it.
    auto const address = SHELL_TRY(Arguments(call).text("url"));
    request.method = SHELL_TRY(method_argument(call));
    request.headers = SHELL_TRY(headers_argument(call));
    request.body = SHELL_TRY(body_argument(call));
    // The fallback is the value the new HttpRequest already holds, so the defaults are kept in
    // that type alone.
    request.connect_timeout = std::chrono::milliseconds(
        SHELL_TRY(bounded_argument(call, "connectTimeoutMs", request.connect_timeout.count(), LONGEST_TIMEOUT_MS)));
    request.timeout = std::chrono::milliseconds(
        SHELL_TRY(bounded_argument(call, "timeoutMs", request.timeout.count(), LONGEST_TIMEOUT_MS)));
    // The cast loses nothing, since the value is at most MOST_REDIRECTIONS.
    request.max_redirections = static_cast<unsigned>(
        SHELL_TRY(bounded_argument(call, "maxRedirections", request.max_redirections, MOST_REDIRECTIONS)));
    request.url = SHELL_TRY(parse_web_url(address));
    SHELL_TRY_VOID(address_rule_arguments(call, request));
    // Exact comparison is enough here, because method_argument has already turned "get" or "Head"
    // into upper case.
    if (request.body && (request.method == "GET" || request.method == "HEAD"))
        return make_error("a " + request.method + " request cannot have a body");
    // Both checks are handed the whole request, so they must stay after the last field is filled;
    // run earlier, they would judge default values.
    SHELL_TRY_VOID(check_credentials_transport(request));
    SHELL_TRY_VOID(check_address_rule(request));
    return request;
}

}
