#pragma once

#include "shell/result.h"

#include <filesystem>

namespace shell {

// Makes sure a folder exists, creating it and each missing parent readable by its owner only (0700),
// as the XDG rules ask of the data folders. An existing folder keeps its mode.
Result<void> ensure_private_directory(std::filesystem::path const& folder);

}
