#include "unfinished_writes.h"

#include "runtime_folder.h"

#include "atomic_file.h"

#include <iostream>

namespace orvel {

std::vector<std::filesystem::path> atomic_write_folders(shell::Paths const& paths)
{
    std::vector<std::filesystem::path> folders;
    if (!paths.app_data_dir.empty()) {
        folders.push_back(paths.app_data_dir);
        folders.push_back(paths.app_data_dir / "books");
    }
    // The print folder may lie in the temporary directory, which other users share: only a folder that is
    // certainly ours is cleaned.
    if (auto print_folder = existing_runtime_folder(paths))
        folders.push_back(std::move(print_folder).value());
    return folders;
}

void remove_unfinished_writes(shell::Context& context)
{
    for (auto const& folder : atomic_write_folders(context.paths())) {
        auto removed = shell::remove_unfinished_writes(folder);
        if (!removed)
            std::cerr << "could not look for unfinished writes: " << removed.error() << "\n";
        else if (removed.value() > 0)
            std::cerr << "removed " << removed.value() << " unfinished write(s) from " << folder.string() << "\n";
    }
}

}
