/*
 * Creates a folder path one component at a time from the top, then checks that it ends in a
 * folder.
 */
#include "private_directory.h"

#include "shell/os_error.h"

#include <cerrno>
#include <sys/stat.h>

namespace shell {

Result<void> ensure_private_directory(std::filesystem::path const& folder)
{
    std::filesystem::path partial;
    for (auto const& part : folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        return make_error("cannot create the folder " + partial.string() + ": " + os_error_text(errno));
    }
    struct stat status {};
    // Needed because mkdir also answers EEXIST when the name belongs to a plain file.
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return make_error("not a folder: " + folder.string());
    return {};
}

}
