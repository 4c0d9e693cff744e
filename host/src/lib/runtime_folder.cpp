/*
 * Chooses and checks the per-user folder for runtime files. runtime_folder_location only computes
 * the path, ensure_runtime_folder also creates it, and both ways of obtaining it end in the check
 * of existing_runtime_folder.
 */
#include "runtime_folder.h"

#include "shell/os_error.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel {

namespace {

// A folder that is this user's alone: a real directory (not a link), owned by the user, closed to others.
bool is_private_folder(struct stat const& attributes)
{
    // The mask 077 covers all group and other bits: mode 0700 passes, while 0750 leaves 0050 and
    // fails.
    return S_ISDIR(attributes.st_mode) && attributes.st_uid == ::geteuid() && (attributes.st_mode & 077) == 0;
}

bool is_own_private_folder(std::filesystem::path const& folder)
{
    struct stat attributes;
    return ::lstat(folder.c_str(), &attributes) == 0 && is_private_folder(attributes);
}

}

std::filesystem::path runtime_folder_location(shell::Paths const& paths)
{
    // An unset or unsuitable runtime directory falls back to the temporary one, where the user id
    // in the name keeps users apart.
    if (!paths.runtime_dir.empty() && is_own_private_folder(paths.runtime_dir))
        return paths.runtime_dir / "Orvel";
    return paths.temp_dir / ("Orvel-" + std::to_string(::geteuid()));
}

shell::Result<std::filesystem::path> ensure_runtime_folder(shell::Paths const& paths)
{
    auto const folder = runtime_folder_location(paths);
    // An existing entry is accepted here whatever it is, because the check that follows decides
    // whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return shell::make_error("cannot create " + folder.string() + ": " + shell::os_error_text(errno));
    return existing_runtime_folder(paths);
}

shell::Result<std::filesystem::path> existing_runtime_folder(shell::Paths const& paths)
{
    auto const folder = runtime_folder_location(paths);
    struct stat attributes;
    // lstat looks at the entry itself, so a link is refused even when it leads to a private
    // folder.
    if (::lstat(folder.c_str(), &attributes) != 0)
        return shell::make_error("cannot inspect " + folder.string() + ": " + shell::os_error_text(errno));
    if (!is_private_folder(attributes))
        return shell::make_error("refusing to use " + folder.string() + ": it is not a private folder of this user");
    return folder;
}

}
