#pragma once

#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// A key names one secret of this program: 1 to 64 of a-z, 0-9, ":", "_" and "-".
bool is_credential_key(std::string_view key);

// The desktop's Secret Service holds the secrets, under this program's own schema; every failure (no
// session bus, no service, a locked keyring) is answered as the service's text. Nothing falls back to a file.
shell::Result<std::optional<std::string>> read_credential(std::string_view key);
shell::Result<void> write_credential(std::string_view key, std::string_view value);
shell::Result<void> delete_credential(std::string_view key);

void credential_read(shell::Invocation& call, shell::Context& context);
void credential_write(shell::Invocation& call, shell::Context& context);
void credential_delete(shell::Invocation& call, shell::Context& context);

}
