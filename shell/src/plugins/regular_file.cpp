/*
 * Opens a path, checks its kind and size on the open descriptor and passes that descriptor on with
 * the size found; read_regular_file then loads the bytes through it.
 */
#include "regular_file.h"

#include "shell/os_error.h"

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

Result<ByteFile> open_regular_file(std::string const& path, std::uint64_t size_limit)
{
    // O_NOCTTY keeps a terminal device from becoming the controlling one before its kind is
    // checked.
    auto const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return os_failure(path, errno);
    ByteFile file(fd, 0);

    struct stat status {};
    // Asking the descriptor, not the path, means that the file checked is the file read, even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0)
        return os_failure(path, errno);
    if (!S_ISREG(status.st_mode))
        return make_error("not a regular file: " + path);
    auto const size = static_cast<std::uint64_t>(status.st_size);
    if (size > size_limit)
        return make_error("file too large: " + path + " (" + std::to_string(size) + " bytes; the limit is "
            + std::to_string(size_limit) + ")");
    return ByteFile(file.release(), size);
}

Result<Bytes> read_regular_file(std::string const& path, std::uint64_t size_limit)
{
    auto const file = SHELL_TRY(open_regular_file(path, size_limit));
    auto bytes = file.read_all();
    if (!bytes)
        return make_error(path + ": " + bytes.error());
    return bytes;
}

}
