/*
 * Turns the text of a page's request into a typed call or byte request. Both readers first pass
 * through authorised_object(), which parses the text and compares its token, so the other fields
 * are examined only for a caller that holds the token.
 */
#include "shell/page_call.h"

namespace shell {

namespace {

// The request as an object, when it is one and carries the token.
Result<Json> authorised_object(std::string_view text, std::string_view token)
{
    // Parsing is told not to throw: malformed text gives a value that is not an object and gets
    // the same answer as a wrong token.
    auto request = Json::parse(text, nullptr, false);
    if (!request.is_object() || !request.contains("token") || !request["token"].is_string()
        || !call_token_matches(token, request["token"].get_ref<std::string const&>()))
        return make_error(std::string(FOREIGN_CALLER_TEXT));
    return request;
}

}

bool call_token_matches(std::string_view expected, std::string_view given)
{
    // An empty expected token matches nothing, not even an empty given one.
    if (expected.empty() || given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    // Goes through all bytes and collects the differences, so the time taken does not show where
    // the first mismatch is.
    for (size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

Result<PageCall> read_page_call(std::string_view text, std::string_view token)
{
    auto call = SHELL_TRY(authorised_object(text, token));
    if (!call.contains("cmd") || !call["cmd"].is_string())
        return make_error("a call must name its command");
    // Missing arguments become an empty object, whereas an explicit null is kept and refused
    // below.
    PageCall read{call["cmd"].get<std::string>(), call.contains("args") ? call["args"] : Json::object(), std::nullopt};
    if (!read.args.is_object())
        return make_error("the arguments of " + read.command + " must be an object");
    if (call.contains("binary")) {
        if (!call["binary"].is_string())
            return make_error("the byte argument of " + read.command + " must be named by a text");
        // Only the name of the byte argument is read here; the bytes themselves are not part of
        // this text.
        read.binary_name = call["binary"].get<std::string>();
    }
    return read;
}

Result<ByteRequest> read_byte_request(std::string_view text, std::string_view token)
{
    auto request = SHELL_TRY(authorised_object(text, token));
    // A negative or fractional number is not unsigned and falls through. If both fields are
    // usable, the parcel wins.
    if (request.contains("parcel") && request["parcel"].is_number_unsigned())
        return ByteRequest{ParcelRequest{request["parcel"].get<std::uint64_t>()}};
    if (request.contains("asset") && request["asset"].is_string())
        return ByteRequest{AssetRequest{request["asset"].get<std::string>()}};
    return make_error("a request for bytes names a byte answer or an embedded file");
}

}
