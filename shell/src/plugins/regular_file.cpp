#include "regular_file.h"

#include "file_descriptor.h"
#include "os_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

Error os_failure(std::string const& path, int error_number)
{
    return make_error("cannot read " + path + ": " + os_error_text(error_number));
}

}

Result<Bytes> read_regular_file(std::string const& path, std::uint64_t size_limit)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.is_open())
        return os_failure(path, errno);

    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return os_failure(path, errno);
    if (!S_ISREG(status.st_mode))
        return make_error("not a regular file: " + path);
    auto const size = static_cast<std::uint64_t>(status.st_size);
    if (size > size_limit)
        return make_error("file too large: " + path + " (" + std::to_string(size) + " bytes; the limit is "
            + std::to_string(size_limit) + ")");

    // The size at opening is what is read: a file that grows meanwhile is cut there, one that shrinks ends early.
    Bytes bytes(size);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        auto const count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return os_failure(path, errno);
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

}
