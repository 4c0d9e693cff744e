#pragma once

#include "shell/context.h"

#include <filesystem>
#include <vector>

namespace orvel {

// The folders into which the program's atomic writes put their temporary files: the application data
// folder (store files), the books folder, and the print copies' folder when it is the user's own.
std::vector<std::filesystem::path> atomic_write_folders(shell::Paths const& paths);

// Removes what writers killed mid-save left in those folders (up to a whole book each), saying on
// stderr what went. Runs at start, on a worker: the listing must not hold up the window.
void remove_unfinished_writes(shell::Context& context);

}
