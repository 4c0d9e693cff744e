/*
 * Exercises byte transfers through ByteFile and ByteSpool against real descriptors. Known bytes
 * are put into a held copy or a spool, then read back or copied to a file on disk and compared in
 * full. Other tests try to alter sealed bytes, hand over a descriptor that is not a regular file,
 * and shrink a file behind an open ByteFile. The size list and the pattern are shared, so a
 * failure can be traced to one payload size.
 */
#include "shell/byte_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The payload sizes a transfer must keep byte-exact: nothing, one byte, both sides of 64 KiB, and a
// book-sized payload.
constexpr std::uint64_t SIZES[] = {0, 1, 65535, 65536, 65537, 150ull << 20};

// The product alone would repeat every 256 bytes, so the shifted index is mixed in to tell
// neighbouring 8 KiB blocks apart. Byte 0 is 0, while byte 8192 is 0 ^ 1 = 1, so swapped or
// repeated blocks show up in a comparison.
shell::Bytes pattern(std::uint64_t size)
{
    shell::Bytes bytes(size);
    for (std::uint64_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 13));
    return bytes;
}

class ScratchFile {
public:
    ScratchFile()
    {
        char name[] = "/tmp/orvel-byte-file-XXXXXX";
        // mkstemp writes the chosen name over the X characters, so the array must be writable and
        // the path is taken from it only afterwards.
        m_fd = ::mkstemp(name);
        m_path = name;
    }
    ~ScratchFile()
    {
        ::close(m_fd);
        std::filesystem::remove(m_path);
    }
    int fd() const { return m_fd; }
    std::filesystem::path const& path() const { return m_path; }
    shell::Bytes content() const
    {
        // The file is opened anew by its path, so reading does not use the descriptor that the
        // test wrote through.
        auto file = shell::ByteFile::adopt(::open(m_path.c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(file.ok());
        return file->read_all().value();
    }

private:
    int m_fd;
    std::filesystem::path m_path;
};

}

TEST(ByteFile, HoldsReadsAndCopiesEveryPayloadSizeByteExact)
{
    for (auto const size : SIZES) {
        auto const bytes = pattern(size);
        auto held = shell::ByteFile::holding(bytes);
        ASSERT_TRUE(held.ok()) << size << ": " << held.error();
        EXPECT_EQ(held->size(), size);
        EXPECT_TRUE(held->read_all().value() == bytes) << size;

        ScratchFile copied;
        ASSERT_TRUE(held->copy_to(copied.fd()).ok()) << size;
        EXPECT_TRUE(copied.content() == bytes) << size;

        // sendfile refuses a file opened for appending: the copy then goes through a buffer.
        ScratchFile appended;
        auto const append_fd = ::open(appended.path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_TRUE(held->copy_to(append_fd).ok()) << size;
        ::close(append_fd);
        EXPECT_TRUE(appended.content() == bytes) << size;
    }
}

TEST(ByteFile, AHeldCopyCanNeitherChangeNorShrink)
{
    auto held = shell::ByteFile::holding(shell::Bytes{1, 2, 3});
    ASSERT_TRUE(held.ok());
    std::uint8_t const other = 9;
    // The file is sealed, so the kernel refuses the write with EPERM although the descriptor
    // itself is open. The final read confirms that neither attempt had an effect.
    EXPECT_EQ(::pwrite(held->fd(), &other, 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(::ftruncate(held->fd(), 1), -1);
    EXPECT_EQ(held->read_all().value(), (shell::Bytes{1, 2, 3}));
}

// A spool is filled in uneven pieces, as a download arrives, and each taking hands over exactly the
// bytes since the last one, sealed.
TEST(ByteSpool, HandsOverWhatWasAppendedSinceTheLastTakingByteExactAndSealed)
{
    for (auto const size : SIZES) {
        auto const bytes = pattern(size);
        shell::ByteSpool spool;
        // The steps run 1, 4, 13, 40 and so on, giving offsets 0, 1, 5, 18; the minimum clips the
        // last piece to what is left. For size 0 the loop does not run, so an untouched spool is
        // taken and must give an empty file.
        for (std::uint64_t offset = 0, step = 1; offset < size; offset += step, step = step * 3 + 1)
            ASSERT_TRUE(spool.append({bytes.data() + offset, std::min(step, size - offset)}).ok()) << size;
        EXPECT_EQ(spool.size(), size);
        auto taken = spool.take();
        ASSERT_TRUE(taken.ok()) << size << ": " << taken.error();
        EXPECT_TRUE(spool.empty());
        EXPECT_EQ(taken->size(), size);
        EXPECT_TRUE(taken->read_all().value() == bytes) << size;
        std::uint8_t const other = 9;
        EXPECT_EQ(::pwrite(taken->fd(), &other, 1, 0), -1) << size << ": a taken piece can still be changed";

        // Appending after a taking must work and must not bring back earlier bytes.
        ASSERT_TRUE(spool.append(shell::Bytes{4, 5}).ok());
        EXPECT_EQ(spool.take()->read_all().value(), (shell::Bytes{4, 5})) << "the next piece starts afresh";
    }
}

TEST(ByteFile, AdoptsOnlyARegularFileAndTakesItsSize)
{
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[1]);
    auto pipe = shell::ByteFile::adopt(pipe_ends[0]);
    ASSERT_FALSE(pipe.ok());
    EXPECT_EQ(pipe.error(), "the bytes did not come in a regular file");

    ScratchFile file;
    ASSERT_EQ(::write(file.fd(), "abcde", 5), 5);
    // The duplicate leaves the scratch file its own descriptor to close. Both share one file
    // position, which stands at 5 after the write, so a plain read from there would find nothing.
    auto adopted = shell::ByteFile::adopt(::dup(file.fd()));
    ASSERT_TRUE(adopted.ok());
    EXPECT_EQ(adopted->size(), 5u);
    // Reads go by offset: where the descriptor stands does not matter.
    EXPECT_EQ(adopted->read_all().value(), (shell::Bytes{'a', 'b', 'c', 'd', 'e'}));
}

TEST(ByteFile, AFileThatShrankSinceItWasOpenedGivesWhatIsLeft)
{
    ScratchFile file;
    ASSERT_EQ(::write(file.fd(), "abcdef", 6), 6);
    // The size is stated as 6 before the file is cut to 2, so the object expects more than the
    // file holds. Reading must stop at the real end and report 2, not wait or fill up with zeros.
    shell::ByteFile opened(::dup(file.fd()), 6);
    ASSERT_EQ(::ftruncate(file.fd(), 2), 0);
    shell::Bytes out(6, 0);
    EXPECT_EQ(opened.read_into(out.data()).value(), 2u);
    EXPECT_EQ(opened.read_all().value(), (shell::Bytes{'a', 'b'}));
}
