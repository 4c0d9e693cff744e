#pragma once

#include "shell/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// One reader per data folder: an exclusive lock on a file in the application data folder. The kernel
// drops the lock with the process, however it ends, so a killed program never keeps the next start out.
// The holder writes into the file where it takes hand-overs, so that a later start finds it even when
// that start sees another runtime folder.
class InstanceLock {
public:
    // The lock, or nothing when another process holds it. Opening an existing file changes nothing in it.
    static shell::Result<std::optional<InstanceLock>> acquire(std::filesystem::path const& file);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    ~InstanceLock();

    shell::Result<void> record_address(std::string_view address);

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd;
};

// What the holder recorded; empty while it has recorded nothing (it is still starting).
std::string recorded_address(std::filesystem::path const& file);

}
