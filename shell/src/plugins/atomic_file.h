#pragma once

#include "shell/byte_file.h"
#include "shell/bytes.h"
#include "shell/result.h"

#include <filesystem>
#include <string_view>

namespace shell {

// Replaces a file so that a crash at any moment leaves either the old content or the new one, never a
// mixture: the content goes to a new private temporary file in the same folder, reaches the disk, and is
// then renamed over the target; the folder is synced so that the rename itself survives a power loss.
Result<void> write_file_atomically(std::filesystem::path const& target, std::string_view content);
Result<void> write_file_atomically(std::filesystem::path const& target, Bytes const& content);
Result<void> write_file_atomically(std::filesystem::path const& target, ByteFile const& content);

// Removes from one folder (not its subfolders) the temporary files of atomic writes that never finished:
// a writer killed mid-save leaves one behind, as large as what it was writing. Only files of the writes'
// own name pattern go, and only those no live writer holds, so a write in flight (in this process or in
// another instance) is never disturbed. Answers how many were removed; a missing folder has none.
Result<std::size_t> remove_unfinished_writes(std::filesystem::path const& folder);

}
