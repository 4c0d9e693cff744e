#pragma once

#include "shell/json.h"
#include "shell/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace shell {

// The refusal of a call that does not carry this process's call token.
inline constexpr std::string_view FOREIGN_CALLER_TEXT = "calls are accepted only from the application's own page";

// Compares in constant time, so that the time of a refusal tells nothing about the token.
bool call_token_matches(std::string_view expected, std::string_view given);

// One command call of the shell's page script: {token, cmd, args, binary}, where `binary` names the one
// argument whose raw bytes travel beside the JSON.
struct PageCall {
    std::string command;
    Json args;
    std::optional<std::string> binary_name;
};

// Reads a call's JSON text. A call without the token is refused before anything else is looked at.
Result<PageCall> read_page_call(std::string_view text, std::string_view token);

// A request for bytes the host holds for the page: {token, parcel: id} for a byte answer, or
// {token, asset: path} for an embedded file.
struct ParcelRequest {
    std::uint64_t id;
};
struct AssetRequest {
    std::string path;
};
using ByteRequest = std::variant<ParcelRequest, AssetRequest>;

Result<ByteRequest> read_byte_request(std::string_view text, std::string_view token);

}
