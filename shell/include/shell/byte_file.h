#pragma once

#include "shell/bytes.h"
#include "shell/result.h"

#include <cstdint>
#include <span>

namespace shell {

// Bytes held in a file open for reading: a file on disk read as it is, or an anonymous memory file
// (memfd) made for one transfer. A payload crosses to the web process as the descriptor itself, so a
// book-sized one is never copied through a buffer of this process or cut into IPC messages.
//
// The bytes are the first size() bytes of the file, always read by offset (pread), so copies of the
// descriptor in other processes never disturb each other.
class ByteFile {
public:
    // Takes ownership of an open descriptor whose first `size` bytes are the payload.
    ByteFile(int fd, std::uint64_t size);
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(ByteFile const&) = delete;
    ByteFile& operator=(ByteFile const&) = delete;
    ~ByteFile();

    // Takes ownership of a descriptor that another process sent. Only a regular file (a memfd is one) is
    // taken: reading a pipe or a socket could block for ever. Its size now is the payload's size.
    static Result<ByteFile> adopt(int fd);
    // A sealed memory file holding a copy of the bytes: neither side can change it once it is made.
    static Result<ByteFile> holding(std::span<std::uint8_t const> bytes);

    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    // Hands the descriptor to the caller, who closes it.
    int release();

    // Reads the payload into `out`, which has room for size() bytes. Answers how many bytes there were:
    // fewer when the file shrank since it was opened.
    Result<std::uint64_t> read_into(std::uint8_t* out) const;
    Result<Bytes> read_all() const;
    // Appends the payload to `out_fd` at its current offset, copied by the kernel where it can be.
    Result<void> copy_to(int out_fd) const;

private:
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// Bytes that arrive piece by piece (a download) written straight into a memory file, which is handed
// over whole, sealed, as a ByteFile: the bytes are copied once, as they come, and never again here.
class ByteSpool {
public:
    std::uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    Result<void> append(std::span<std::uint8_t const> bytes);
    // The bytes so far; the spool starts empty again.
    Result<ByteFile> take();
    void clear();

private:
    ByteFile m_file{-1, 0};
    std::uint64_t m_size = 0;
};

}
