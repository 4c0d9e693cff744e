#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {
class App;
}

namespace orvel {

// Whether the argument names a document the reader opens: valid UTF-8 whose lower-cased text ends in
// "." and one of the supported extensions.
bool names_supported_document(std::string_view argument);

// The first argument (after the program's path) that names a supported document, unchanged.
std::optional<std::string> find_document_argument(std::span<std::string const> arguments);

// The setup hook: remembers the start-up document in PendingOpen.
void setup_pending_open(shell::App& app);

}
