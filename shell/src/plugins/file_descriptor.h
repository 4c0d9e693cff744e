#pragma once

#include <unistd.h>
#include <utility>

namespace shell {

// Owns one open file descriptor and closes it when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;

    int get() const { return m_fd; }
    bool is_open() const { return m_fd >= 0; }

    // Closes now, so that a failed close (a delayed write error) can be reported.
    int close() { return ::close(std::exchange(m_fd, -1)); }
    // Gives the descriptor up to another owner.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

}
