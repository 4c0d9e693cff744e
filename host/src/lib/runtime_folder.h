#pragma once

#include "shell/paths.h"
#include "shell/result.h"

#include <filesystem>

namespace orvel {

// The program's own folder for files that live no longer than a session (print copies, the hand-over
// socket): `Orvel` in the user's runtime directory when there is one of the user's own, else
// `Orvel-{uid}` in the temporary directory, which other users share: a folder another user made there
// under the plain name never stands in the way.
std::filesystem::path runtime_folder_location(shell::Paths const& paths);

// The runtime folder, which must be the user's own: created 0700, and refused when it is a link or has
// another owner or mode.
shell::Result<std::filesystem::path> ensure_runtime_folder(shell::Paths const& paths);
// The same folder without making it: an error when it is missing or not the user's private folder.
shell::Result<std::filesystem::path> existing_runtime_folder(shell::Paths const& paths);

}
