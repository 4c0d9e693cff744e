/*
 * Tests the book commands end to end against real files in a TestContext: which ids are accepted,
 * and what saving, loading, deleting and looking up a book do to the disk. Each test calls a
 * command through run(), which builds the invocation and returns the responder with the recorded
 * value, bytes or error. Bytes reach book_save in two ways, as a JSON array among the arguments or
 * as a separate binary argument, and both are covered.
 */
#include "binary_argument.h"
#include "commands/book_files.h"
#include "recording_responder.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using shell::Json;

namespace {

// Waits for the answer before returning, so a test can read the recorded result even if the
// command replies from another thread. The responder is shared between the invocation and the
// caller.
std::shared_ptr<RecordingResponder> run(void (*command)(shell::Invocation&, shell::Context&), TestContext& context,
    std::string name, Json args, std::optional<shell::BinaryArgument> binary = std::nullopt)
{
    auto responder = std::make_shared<RecordingResponder>();
    shell::Invocation call{std::move(name), std::move(args), std::move(binary), responder};
    command(call, context);
    responder->wait();
    return responder;
}

}

TEST(BookId, IsOnePlainFileName)
{
    // Only "." and ".." are special among names made of dots, so "..." is an ordinary file name.
    for (auto const* valid : {"moby_dick_pdf_1234", "a", "...", "x.y", "Ünï"})
        EXPECT_TRUE(orvel::is_valid_book_id(valid)) << valid;
    // The ids are std::string because of the last one: its explicit length of 3 keeps the zero
    // byte inside, whereas a plain C string would end after "a", which is a valid id.
    for (auto const id : {std::string(".."), std::string("."), std::string("../x"), std::string("a/b"), std::string("a\\b"),
             std::string("C:x"), std::string(""), std::string("a\0b", 3)})
        EXPECT_FALSE(orvel::is_valid_book_id(id)) << id;
}

TEST(BookFiles, RefusedIdsTouchNothingAndExistAnswersFalse)
{
    TestContext context;
    for (auto const* id : {"..", "../x", "a/b", "a\\b", "C:x", ""}) {
        auto saved = run(orvel::book_save, context, "book_save", {{"id", id}, {"bytes", {1, 2}}});
        ASSERT_TRUE(saved->m_error) << id;
        EXPECT_EQ(*saved->m_error, orvel::book_id_refusal_text(id));
        EXPECT_TRUE(run(orvel::book_load, context, "book_load", {{"id", id}})->m_error) << id;
        EXPECT_TRUE(run(orvel::book_delete, context, "book_delete", {{"id", id}})->m_error) << id;
        EXPECT_EQ(run(orvel::book_exists, context, "book_exists", {{"id", id}})->m_value, Json(false)) << id;
    }
    // Not even the data folder was created, so the refusal comes before any preparation on disk.
    EXPECT_FALSE(std::filesystem::exists(context.paths().app_data_dir));
}

TEST(BookFiles, SaveReplaceLoadDeleteAndExist)
{
    TestContext context;
    auto const exists = [&] { return run(orvel::book_exists, context, "book_exists", {{"id", "b_3"}})->m_value; };
    EXPECT_EQ(exists(), Json(false));

    EXPECT_EQ(run(orvel::book_save, context, "book_save", {{"id", "b_3"}, {"bytes", {1, 2, 3}}})->m_value, Json(nullptr));
    EXPECT_EQ(exists(), Json(true));
    // The second save is shorter than the first, so a leftover third byte would show in the size
    // check below.
    auto replaced = run(orvel::book_save, context, "book_save", {{"id", "b_3"}}, binary_argument("bytes", {9, 8}));
    EXPECT_EQ(replaced->m_value, Json(nullptr));
    EXPECT_EQ(run(orvel::book_load, context, "book_load", {{"id", "b_3"}})->m_bytes, (shell::Bytes{9, 8}));
    EXPECT_EQ(std::filesystem::file_size(context.paths().app_data_dir / "books" / "b_3"), 2u);

    EXPECT_EQ(run(orvel::book_delete, context, "book_delete", {{"id", "b_3"}})->m_value, Json(nullptr));
    EXPECT_EQ(exists(), Json(false));
    auto missing_load = run(orvel::book_load, context, "book_load", {{"id", "b_3"}});
    ASSERT_TRUE(missing_load->m_error);
    EXPECT_NE(missing_load->m_error->find("No such file or directory"), std::string::npos) << *missing_load->m_error;
    auto missing_delete = run(orvel::book_delete, context, "book_delete", {{"id", "b_3"}});
    ASSERT_TRUE(missing_delete->m_error);
    EXPECT_NE(missing_delete->m_error->find("No such file or directory"), std::string::npos) << *missing_delete->m_error;
}

TEST(BookFiles, AnEmptyBookIsAnEmptyFile)
{
    TestContext context;
    EXPECT_EQ(run(orvel::book_save, context, "book_save", {{"id", "empty_0"}, {"bytes", Json::array()}})->m_value, Json(nullptr));
    // An empty book must answer with zero bytes, which is different from answering with no bytes
    // at all.
    EXPECT_EQ(run(orvel::book_load, context, "book_load", {{"id", "empty_0"}})->m_bytes, shell::Bytes{});
}

TEST(BookFiles, AResaveKilledMidwayLeavesTheOldCopy)
{
    TestContext context;
    // Besides storing the old copy, this save creates the books folder, which the loop below
    // lists.
    ASSERT_FALSE(run(orvel::book_save, context, "book_save", {{"id", "keep_2"}, {"bytes", {7, 7}}})->m_error);
    auto const books = context.paths().app_data_dir / "books";

    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // 256 MiB keep the writer busy long enough for the parent to catch it in the middle. The
        // child leaves through _exit, so it never runs the rest of the test.
        auto big = binary_argument("bytes", shell::Bytes(256u * 1024 * 1024, 1));
        run(orvel::book_save, context, "book_save", {{"id", "keep_2"}}, std::move(big));
        ::_exit(0);
    }
    // Kill the writer as soon as its temporary file is there, while it is still writing.
    bool saw_temporary = false;
    // The limit keeps the test from hanging when no temporary file ever shows up.
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!saw_temporary && std::chrono::steady_clock::now() < give_up) {
        // Any name other than the book's own counts as the temporary file, so the test does not
        // depend on how such files are called.
        for (auto const& entry : std::filesystem::directory_iterator(books))
            saw_temporary |= entry.path().filename() != "keep_2";
        if (!saw_temporary)
            ::usleep(1000);
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // Without this check the test could pass although the writer had never begun.
    EXPECT_TRUE(saw_temporary);
    EXPECT_EQ(run(orvel::book_load, context, "book_load", {{"id", "keep_2"}})->m_bytes, (shell::Bytes{7, 7}));
}

TEST(BookFiles, ArgumentsAreCheckedInOrderBeforeAnythingIsWritten)
{
    TestContext context;
    auto no_id = run(orvel::book_save, context, "book_save", {{"bytes", {1}}});
    ASSERT_TRUE(no_id->m_error);
    EXPECT_EQ(*no_id->m_error, shell::invalid_argument_text("book_save", "id", "a string"));
    // 256 is one more than a byte can hold, so the whole array is refused, including the valid 1.
    auto bad_bytes = run(orvel::book_save, context, "book_save", {{"id", "x_1"}, {"bytes", {1, 256}}});
    ASSERT_TRUE(bad_bytes->m_error);
    EXPECT_EQ(*bad_bytes->m_error, shell::invalid_argument_text("book_save", "bytes", "a byte array"));
    EXPECT_FALSE(std::filesystem::exists(context.paths().app_data_dir));
}

// Both directions of the byte channel's payloads, at the sizes where a transfer could go wrong: the book
// arrives on disk as it was sent, and comes back as the stored file itself, never read into memory here.
TEST(BookFiles, EveryPayloadSizeIsStoredAndLoadedByteExact)
{
    TestContext context;
    // The sizes lie on and around 64 KiB, with the empty and one-byte books at one end and 150 MiB
    // at the other.
    for (std::uint64_t const size : {0ull, 1ull, 65535ull, 65536ull, 65537ull, 150ull << 20}) {
        shell::Bytes book(size);
        // The first term repeats every 256 bytes; the second changes every 2048, so blocks that
        // were swapped or sent twice differ. Byte 0 is 0, while byte 2048 is 0 ^ 1 = 1.
        for (std::uint64_t i = 0; i < size; ++i)
            book[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 11));
        auto const id = "sized_" + std::to_string(size);
        auto saved = run(orvel::book_save, context, "book_save", {{"id", id}}, binary_argument("bytes", book));
        ASSERT_EQ(saved->m_value, Json(nullptr)) << size << ": " << saved->m_error.value_or("");
        EXPECT_EQ(std::filesystem::file_size(context.paths().app_data_dir / "books" / id), size);

        auto loaded = run(orvel::book_load, context, "book_load", {{"id", id}});
        ASSERT_TRUE(loaded->m_bytes) << size << ": " << loaded->m_error.value_or("");
        EXPECT_EQ(loaded->m_file_size, size);
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not the contents of
        // up to 150 MiB.
        EXPECT_TRUE(*loaded->m_bytes == book) << size;
    }
}
