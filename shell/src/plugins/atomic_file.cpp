#include "atomic_file.h"

#include "file_descriptor.h"
#include "shell/os_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

namespace shell {

namespace {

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
    std::string temporary = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.is_open())
        return failure(target, "create a temporary file", errno);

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

}
