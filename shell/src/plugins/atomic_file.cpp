#include "atomic_file.h"

#include "file_descriptor.h"
#include "shell/os_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// A temporary is ".<target name>.tmp-" and the six letters and digits that mkostemp puts in place of
// the X's.
constexpr std::string_view TEMPORARY_MARK = ".tmp-";
constexpr std::string_view TEMPORARY_UNIQUE = "XXXXXX";

std::string temporary_name_pattern(std::filesystem::path const& target)
{
    return "." + target.filename().string() + std::string(TEMPORARY_MARK) + std::string(TEMPORARY_UNIQUE);
}

// A writer creates its temporary and locks it in two steps: one that is still empty and new may be a
// live writer's between them. Only an empty one left for a while is certainly abandoned.
constexpr std::time_t UNLOCKED_GRACE_SECONDS = 60;

bool is_just_created(struct stat const& status)
{
    return status.st_size == 0 && std::time(nullptr) - status.st_mtime < UNLOCKED_GRACE_SECONDS;
}

bool is_temporary_name(std::string_view name)
{
    auto const suffix = TEMPORARY_MARK.size() + TEMPORARY_UNIQUE.size();
    if (name.size() <= 1 + suffix || name.front() != '.')
        return false;
    auto const unique = name.substr(name.size() - TEMPORARY_UNIQUE.size());
    return name.substr(name.size() - suffix, TEMPORARY_MARK.size()) == TEMPORARY_MARK
        && std::ranges::all_of(unique, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

Error failure(std::filesystem::path const& target, std::string_view step, int error_number)
{
    return make_error(
        "cannot save " + target.string() + " (" + std::string(step) + "): " + os_error_text(error_number));
}

Result<void> write_all(int fd, std::string_view content, std::filesystem::path const& target)
{
    while (!content.empty()) {
        auto const count = ::write(fd, content.data(), content.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure(target, "write", errno);
        }
        content.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

using ContentWriter = std::function<Result<void>(int fd)>;

Result<void> write_and_sync(FileDescriptor& file, ContentWriter const& write_content, std::filesystem::path const& target)
{
    SHELL_TRY_VOID(write_content(file.get()));
    if (::fsync(file.get()) != 0)
        return failure(target, "sync", errno);
    if (file.close() != 0)
        return failure(target, "close", errno);
    return {};
}

Result<void> replace_atomically(std::filesystem::path const& target, ContentWriter const& write_content)
{
    auto const folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    // mkostemp creates the file exclusively (O_EXCL) and readable by its owner only (0600).
    std::string temporary = (folder / temporary_name_pattern(target)).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.is_open())
        return failure(target, "create a temporary file", errno);
    // The lock marks the temporary as in flight until it has been renamed, so that the clean-up of
    // unfinished writes passes it by; the kernel drops it with a writer that dies. A second descriptor
    // of the same open file keeps it once the first is closed.
    ::flock(file.get(), LOCK_EX);
    FileDescriptor in_flight(::dup(file.get()));

    if (auto written = write_and_sync(file, write_content, target); !written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        auto const error_number = errno;
        ::unlink(temporary.c_str());
        return failure(target, "rename", error_number);
    }

    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.is_open() || ::fsync(directory.get()) != 0)
        return failure(target, "sync the folder", errno);
    return {};
}

}

Result<void> write_file_atomically(std::filesystem::path const& target, std::string_view content)
{
    return replace_atomically(target, [&](int fd) { return write_all(fd, content, target); });
}

Result<void> write_file_atomically(std::filesystem::path const& target, Bytes const& content)
{
    return write_file_atomically(target, std::string_view(reinterpret_cast<char const*>(content.data()), content.size()));
}

Result<void> write_file_atomically(std::filesystem::path const& target, ByteFile const& content)
{
    return replace_atomically(target, [&](int fd) -> Result<void> {
        if (auto copied = content.copy_to(fd); !copied)
            return make_error("cannot save " + target.string() + ": " + copied.error());
        return {};
    });
}

Result<std::size_t> remove_unfinished_writes(std::filesystem::path const& folder)
{
    // Every step goes through the folder's own descriptor and never follows a link, so a name swapped
    // for a link meanwhile cannot send the removal elsewhere.
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.is_open()) {
        if (errno == ENOENT)
            return std::size_t{0};
        return make_error("cannot open the folder " + folder.string() + ": " + os_error_text(errno));
    }
    auto const close_listing = [](DIR* listing) { ::closedir(listing); };
    std::unique_ptr<DIR, decltype(close_listing)> listing(::fdopendir(opened.get()), close_listing);
    if (!listing)
        return make_error("cannot list the folder " + folder.string() + ": " + os_error_text(errno));
    opened.release(); // the listing owns the descriptor now
    int const directory = ::dirfd(listing.get());

    std::size_t removed = 0;
    while (auto const* entry = ::readdir(listing.get())) {
        if (!is_temporary_name(entry->d_name))
            continue;
        FileDescriptor file(::openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!file.is_open() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(file.get(), &status) != 0)
            continue; // a live writer's
        if (is_just_created(status))
            continue;
        if (::unlinkat(directory, entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

}
