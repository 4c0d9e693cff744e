#pragma once

#include "shell/byte_file.h"
#include "shell/bytes.h"
#include "shell/json.h"
#include "shell/responder.h"
#include "shell/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

// A binary argument that travelled beside the JSON arguments as raw bytes, in a file of its own.
struct BinaryArgument {
    std::string name;
    ByteFile file;
};

// One command call from the page: its name, its named arguments and where the answer goes.
struct Invocation {
    std::string command;
    Json args = Json::object();
    std::optional<BinaryArgument> binary;
    ResponderPtr responder;
};

std::string command_not_found_text(std::string_view command);
std::string invalid_argument_text(std::string_view command, std::string_view argument, std::string_view expected);

// Reads the named arguments of one call. Each read that fails names the argument and the command.
class Arguments {
public:
    explicit Arguments(Invocation& call) : m_call(call) {}

    Result<std::string> text(std::string_view name) const;
    Result<std::optional<std::string>> optional_text(std::string_view name) const;
    Result<bool> optional_flag(std::string_view name, bool fallback) const;
    Result<Json> object(std::string_view name) const;
    Result<Json> array(std::string_view name) const;
    Result<std::optional<std::uint64_t>> optional_unsigned(std::string_view name) const;
    // Takes the raw bytes of the call when they came under this name, else a JSON array of 0..255.
    Result<Bytes> bytes(std::string_view name) const;
    // The same bytes as a file, so that a command that only stores them never holds them in memory.
    Result<ByteFile> byte_file(std::string_view name) const;

private:
    Json const* find(std::string_view name) const;
    Error invalid(std::string_view name, std::string_view expected) const;

    Invocation& m_call;
};

}
