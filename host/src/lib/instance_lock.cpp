/*
 * Keeps a data folder to one process at a time with an flock on a file whose content tells others
 * where to reach the holder. acquire tries the lock without waiting, and the descriptor inside the
 * InstanceLock is the lock: closing it gives the folder up. The holder then calls record_address;
 * a process that was turned away reads the file through recorded_address, which takes no lock.
 */
#include "instance_lock.h"

#include "private_directory.h"
#include "shell/os_error.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace orvel {

namespace {

constexpr size_t MAX_ADDRESS_BYTES = 4096;

}

shell::Result<std::optional<InstanceLock>> InstanceLock::acquire(std::filesystem::path const& file)
{
    SHELL_TRY_VOID(shell::ensure_private_directory(file.parent_path()));
    // Not inherited by the web processes, which outlive the program by a moment and must not keep the lock.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return shell::make_error("cannot open " + file.string() + ": " + shell::os_error_text(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return std::optional<InstanceLock>(InstanceLock(fd));
    // Saved first, because close may overwrite errno.
    int const error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return std::optional<InstanceLock>();
    return shell::make_error("cannot lock " + file.string() + ": " + shell::os_error_text(error));
}

// The source is left with -1, so its destructor closes nothing and the lock stays held.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

shell::Result<void> InstanceLock::record_address(std::string_view address)
{
    if (address.size() > MAX_ADDRESS_BYTES)
        return shell::make_error("the hand-over address is too long");
    // Emptied first, so that a shorter address keeps no tail of a longer one; a reader that comes
    // between the two calls finds nothing recorded.
    if (::ftruncate(m_fd, 0) != 0 || ::pwrite(m_fd, address.data(), address.size(), 0) != static_cast<ssize_t>(address.size()))
        return shell::make_error("cannot record the hand-over address: " + shell::os_error_text(errno));
    return {};
}

std::string recorded_address(std::filesystem::path const& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    // One byte over the limit, so that an oversized file reads as 4097 bytes and is refused
    // instead of being cut to 4096.
    std::array<char, MAX_ADDRESS_BYTES + 1> buffer;
    auto const count = ::pread(fd, buffer.data(), buffer.size(), 0);
    ::close(fd);
    if (count <= 0 || static_cast<size_t>(count) > MAX_ADDRESS_BYTES)
        return {};
    return std::string(buffer.data(), static_cast<size_t>(count));
}

}
