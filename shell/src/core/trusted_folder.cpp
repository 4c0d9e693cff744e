/*
 * Checks that a folder and its direct entries can be changed only by the current user or root. The
 * folder is opened once, and its status, its listing and the status of each entry are all taken
 * through that descriptor. The first entry that fails ends the check with an error naming it;
 * subfolders are not entered.
 */
#include "shell/trusted_folder.h"

#include "shell/os_error.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

Result<void> check_owner_only(struct stat const& status, std::string const& what)
{
    // Root is accepted as owner beside the effective user, so folders installed by the system
    // pass.
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return make_error(what + " belongs to another user");
    // Mode 0755 passes, while 0775 fails because of the group's write bit.
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return make_error(what + " can be changed by other users");
    return {};
}

}

Result<void> check_trusted_folder(std::filesystem::path const& folder)
{
    auto const name = folder.string();
    // O_NOFOLLOW refuses a link as the last part of the path, and O_DIRECTORY refuses anything
    // that is not a folder.
    auto const fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return make_error("cannot open the folder " + name + ": " + os_error_text(errno));
    // On success the directory stream owns the descriptor and closedir() closes it, so only the
    // failure branch closes it by hand.
    std::unique_ptr<DIR, decltype(&::closedir)> entries(::fdopendir(fd), ::closedir);
    if (!entries) {
        ::close(fd);
        return make_error("cannot list the folder " + name + ": " + os_error_text(errno));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return make_error("cannot inspect the folder " + name + ": " + os_error_text(errno));
    SHELL_TRY_VOID(check_owner_only(status, "the folder " + name));
    while (auto* entry = ::readdir(entries.get())) {
        std::string_view const entry_name = entry->d_name;
        // The folder itself has been checked above, and its parent is not part of this check.
        if (entry_name == "." || entry_name == "..")
            continue;
        auto const what = "the file " + (folder / entry->d_name).string();
        // Looks at the entry itself, not at what a link points to; otherwise the link test below
        // could never succeed.
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return make_error("cannot inspect " + what + ": " + os_error_text(errno));
        // Comes before the permission check, because Linux shows links with mode 0777, which would
        // be reported as changeable by others.
        if (S_ISLNK(status.st_mode))
            return make_error(what + " is a link");
        SHELL_TRY_VOID(check_owner_only(status, what));
    }
    return {};
}

}
