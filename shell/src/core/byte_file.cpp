/*
 * Keeps byte data in files behind descriptors, so that large contents can be passed on without
 * sitting in a buffer. ByteFile owns one descriptor and its size, and is filled from a span by
 * holding() or from an existing descriptor by adopt(). ByteSpool collects pieces in a memory file,
 * and take() seals it and hands it over as a ByteFile. Reads use explicit offsets and leave the
 * descriptor's own position alone, while writes go to the current position.
 */
#include "shell/byte_file.h"

#include "shell/os_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace shell {

namespace {

// The most one system call is asked to move: Linux moves at most about 2 GiB per call anyway.
constexpr std::uint64_t STEP = 1ull << 30;

// The step is a verb that completes the sentence "cannot ... the bytes".
Error failure(char const* step, int error_number)
{
    return make_error(std::string("cannot ") + step + " the bytes: " + os_error_text(error_number));
}

Result<void> write_all(int fd, std::uint8_t const* data, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        // write() may take fewer bytes than asked, so the loop goes on from what was done. An
        // interruption by a signal moves nothing and is simply retried.
        auto const count = ::write(fd, data + done, std::min(size - done, STEP));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure("write", errno);
        }
        done += static_cast<std::uint64_t>(count);
    }
    return {};
}

// Reads up to `count` bytes from `offset` on; answers how many there were before the end of the file.
Result<std::uint64_t> read_at(int fd, std::uint8_t* out, std::uint64_t count, std::uint64_t offset)
{
    std::uint64_t done = 0;
    while (done < count) {
        // pread() takes its offset as an argument, so repeated reads of one ByteFile do not
        // disturb each other.
        auto const got = ::pread(fd, out + done, std::min(count - done, STEP), static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure("read", errno);
        }
        // Zero means the end of the file: the caller gets a smaller count, not an error.
        if (got == 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    return done;
}

// Without MFD_ALLOW_SEALING the later seal() would be refused. On failure this answers -1 and
// leaves the reason in errno.
int new_memory_file() { return ::memfd_create("orvel-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING); }

Result<void> seal(int fd)
{
    // After this the size and contents can no longer change through any descriptor of the file,
    // and F_SEAL_SEAL fixes the set of seals itself. It must therefore follow the last write.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return failure("seal", errno);
    return {};
}

}

ByteFile::ByteFile(int fd, std::uint64_t size)
    : m_fd(fd)
    , m_size(size)
{
}

// The source is left with -1 and size 0, so its destructor does not close the descriptor that now
// belongs here.
ByteFile::ByteFile(ByteFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(std::exchange(other.m_size, 0))
{
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept
{
    // Without this test, assigning a file to itself would close the descriptor it is about to
    // keep.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ByteFile::~ByteFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Ownership passes to the caller, who must close the descriptor; this object is empty afterwards.
int ByteFile::release()
{
    m_size = 0;
    return std::exchange(m_fd, -1);
}

Result<ByteFile> ByteFile::adopt(int fd)
{
    // Takes ownership before the checks, so the descriptor is closed on the error returns as well.
    ByteFile file(fd, 0);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return failure("inspect", errno);
    // Only a regular file has an st_size that can be relied on as the number of bytes; a pipe or
    // socket is refused.
    if (!S_ISREG(status.st_mode))
        return make_error("the bytes did not come in a regular file");
    file.m_size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

Result<ByteFile> ByteFile::holding(std::span<std::uint8_t const> bytes)
{
    ByteFile file(new_memory_file(), bytes.size());
    if (file.m_fd < 0)
        return failure("hold", errno);
    SHELL_TRY_VOID(write_all(file.m_fd, bytes.data(), bytes.size()));
    SHELL_TRY_VOID(seal(file.m_fd));
    return file;
}

Result<std::uint64_t> ByteFile::read_into(std::uint8_t* out) const { return read_at(m_fd, out, m_size, 0); }

Result<Bytes> ByteFile::read_all() const
{
    Bytes bytes(m_size);
    auto const count = SHELL_TRY(read_into(bytes.data()));
    // Shrinks the buffer when the file ended before m_size, so no padding zeros are returned as
    // data.
    bytes.resize(count);
    return bytes;
}

Result<void> ByteFile::copy_to(int out_fd) const
{
    // sendfile() reads from this offset and advances it, so the fallback below knows exactly where
    // to resume.
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < m_size) {
        // Each call moves at most STEP bytes: a file of 2.5 GiB needs at least three calls.
        auto const count = ::sendfile(out_fd, m_fd, &offset, std::min(m_size - static_cast<std::uint64_t>(offset), STEP));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EINVAL || errno == ENOSYS)
                break; // a pair of files sendfile cannot join: copy the rest through a buffer
            return failure("copy", errno);
        }
        // The file ended before m_size; what there was has been copied, and this counts as
        // success.
        if (count == 0)
            return {};
    }
    constexpr std::uint64_t BUFFER = 1u << 20;
    // When sendfile() has copied everything, the buffer is empty and the loop below does not run.
    Bytes buffer(std::min(m_size - static_cast<std::uint64_t>(offset), BUFFER));
    for (std::uint64_t done = static_cast<std::uint64_t>(offset); done < m_size;) {
        auto const count = SHELL_TRY(read_at(m_fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), m_size - done), done));
        if (count == 0)
            break;
        SHELL_TRY_VOID(write_all(out_fd, buffer.data(), count));
        done += count;
    }
    return {};
}

Result<void> ByteSpool::append(std::span<std::uint8_t const> bytes)
{
    if (bytes.empty())
        return {};
    // The memory file is created with the first non-empty piece, so an unused spool costs no
    // descriptor.
    if (m_file.fd() < 0) {
        m_file = ByteFile(new_memory_file(), 0);
        if (m_file.fd() < 0)
            return failure("hold", errno);
    }
    SHELL_TRY_VOID(write_all(m_file.fd(), bytes.data(), bytes.size()));
    m_size += bytes.size();
    return {};
}

Result<ByteFile> ByteSpool::take()
{
    // Both members are reset before anything can fail, so the spool is empty and ready for new
    // pieces whatever the outcome.
    auto const size = std::exchange(m_size, 0);
    auto file = std::exchange(m_file, ByteFile(-1, 0));
    // Nothing was appended: the caller still gets a valid, sealed file of zero bytes, not a
    // missing one.
    if (file.fd() < 0)
        return ByteFile::holding({});
    SHELL_TRY_VOID(seal(file.fd()));
    return ByteFile(file.release(), size);
}

void ByteSpool::clear()
{
    m_file = ByteFile(-1, 0);
    m_size = 0;
}

}
