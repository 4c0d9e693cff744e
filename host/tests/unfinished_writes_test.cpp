/*
 * Checks the clean-up that removes temporary files left by writers that died part-way. A save
 * writes to a hidden temporary file in its target's folder, so a killed writer leaves that file
 * behind while the target keeps its old content. One test kills real saves and checks what a
 * clean-up removes and keeps, another checks which folders it visits, and the last runs it against
 * saves in progress. A file's name, type, lock and, when empty, age decide whether it goes.
 */
#include "commands/book_files.h"
#include "commands/print_copies.h"
#include "lib/runtime_folder.h"
#include "lib/unfinished_writes.h"
#include "binary_argument.h"
#include "recording_responder.h"
#include "test_context.h"

#include "json_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> names_in(fs::path const& folder)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string read_text(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one save in a child process that the kernel kills part-way through its write: a file size limit
// below the content's size ends it with SIGXFSZ, as a writer killed mid-save.
void kill_during(std::function<void()> const& save)
{
    pid_t const writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The limit is 64 KiB against the callers' 1 MiB of content, so the signal comes part-way.
        // Set after the fork, it applies to the child alone.
        rlimit const limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // A save that survives leads to a normal exit and so fails the signal check below.
        save();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not killed mid-save";
}

}

TEST(UnfinishedWrites, WhatKilledWritersLeftIsRemovedAtStartAndNothingElse)
{
    TestContext context;
    auto const data = context.paths().app_data_dir;
    auto const books = data / "books";
    fs::create_directories(books);
    fs::create_directories(context.paths().temp_dir);
    auto const print_folder = orvel::ensure_runtime_folder(context.paths());
    ASSERT_TRUE(print_folder.ok()) << print_folder.error();

    std::string const big(1024 * 1024, 'n');
    std::ofstream(books / "b1") << "the stored book";
    std::ofstream(data / "orvel-settings.json") << R"({"kept":true})";
    // The payloads are made before the writers start: a memory file counts against the size limit too.
    auto book_bytes = binary_argument("bytes", shell::Bytes(big.begin(), big.end()));
    auto const print_bytes = binary_argument("bytes", shell::Bytes(big.begin(), big.end()));
    // Three writers die here, of a stored book, the settings and a print copy, each in a different
    // folder that the clean-up visits.
    kill_during([&] {
        auto responder = std::make_shared<RecordingResponder>();
        shell::Invocation call{"book_save", {{"id", "b1"}}, std::move(book_bytes), responder};
        orvel::book_save(call, context);
    });
    kill_during([&] {
        auto store = shell::JsonStore::open(data / "orvel-settings.json", shell::Json::object());
        store.value()->set("text", big);
        (void)store.value()->save();
    });
    kill_during([&] { (void)orvel::open_print_file(context, "Notes", print_bytes.file); });
    // Without a leftover in every folder, the checks after the clean-up would prove nothing.
    for (auto const& folder : {books, data, print_folder.value()}) {
        auto const names = names_in(folder);
        ASSERT_TRUE(std::ranges::any_of(names, [](auto const& name) { return name.find(".tmp-") != std::string::npos; }))
            << folder << " holds no leftover";
    }

    // Names that only look like ours, and one in flight: a live writer holds its lock.
    std::set<std::string> const kept_names{".b2.tmp-short", ".b2.tmp-Ab12C!", "b2.tmp-Ab12Cd", ".tmp-Ab12Cd", ".b2.tmp-Ab12Cd.x",
        "orvel.db", "orvel.db-journal"};
    // A temporary name is a dot, the target's name, ".tmp-" and six letters or digits at the very
    // end. The look-alikes miss by one part: "short" has five letters, "Ab12C!" ends in a sign,
    // and the others lack the dot or the target's name or carry ".x" at the end.
    for (auto const& name : kept_names)
        std::ofstream(data / name) << "not ours";
    // These two names fit, but a directory and a symbolic link are not regular files and stay.
    fs::create_directory(data / ".folder.tmp-Ab12Cd");
    fs::create_symlink(books / "b1", data / ".link.tmp-Ab12Cd");
    int const in_flight = ::open((data / ".b3.tmp-Zz99Yy").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    // A flock belongs to the open file, so it also keeps out a clean-up in this same process that
    // opens the file anew.
    ASSERT_EQ(::flock(in_flight, LOCK_EX), 0);
    // An empty one may be a writer's that has not locked it yet; once it has been left for minutes, it is not.
    std::ofstream(data / ".fresh.tmp-Cc22Dd");
    std::ofstream(data / ".stale.tmp-Aa11Bb");
    fs::last_write_time(data / ".stale.tmp-Aa11Bb", fs::file_time_type::clock::now() - std::chrono::minutes(5));

    testing::internal::CaptureStderr();
    orvel::remove_unfinished_writes(context);
    auto const report = testing::internal::GetCapturedStderr();
    ::close(in_flight);

    EXPECT_EQ(names_in(books), std::set<std::string>{"b1"});
    EXPECT_EQ(read_text(books / "b1"), "the stored book");
    EXPECT_EQ(names_in(print_folder.value()), std::set<std::string>{});
    auto expected = kept_names;
    expected.insert({"books", "orvel-settings.json", ".folder.tmp-Ab12Cd", ".link.tmp-Ab12Cd", ".b3.tmp-Zz99Yy", ".fresh.tmp-Cc22Dd"});
    EXPECT_EQ(names_in(data), expected);
    EXPECT_EQ(read_text(data / "orvel-settings.json"), R"({"kept":true})");
    // The one in books is the killed book save. The two in the data folder are the killed settings
    // save and the empty .stale file.
    EXPECT_NE(report.find("removed 1 unfinished write(s) from " + books.string() + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("removed 2 unfinished write(s) from " + data.string() + "\n"), std::string::npos) << report;
}

TEST(UnfinishedWrites, ThePrintFolderIsCleanedOnlyWhenItIsTheUsersOwn)
{
    TestContext context;
    fs::create_directories(context.paths().temp_dir);
    auto const folders = [&] { return orvel::atomic_write_folders(context.paths()); };
    auto const data = context.paths().app_data_dir;
    EXPECT_EQ(folders(), (std::vector<fs::path>{data, data / "books"})) << "no print folder yet";

    auto const print_folder = orvel::runtime_folder_location(context.paths());
    fs::create_directory(print_folder);
    ::chmod(print_folder.c_str(), 0755);
    // The mode is set by chmod because the umask shapes what create_directory gives. Read access
    // for others, as in 0755, is enough to keep the folder off the list.
    EXPECT_EQ(folders(), (std::vector<fs::path>{data, data / "books"})) << "a folder others can read";

    ::chmod(print_folder.c_str(), 0700);
    EXPECT_EQ(folders(), (std::vector<fs::path>{data, data / "books", print_folder}));
}

TEST(UnfinishedWrites, ACleanUpWhileSavesAreInFlightBreaksNoSave)
{
    TestContext context;
    fs::create_directories(context.paths().app_data_dir / "books");
    std::atomic<bool> saving = true;
    std::vector<std::string> failures;
    std::thread writer([&] {
        shell::Bytes const bytes(256 * 1024, 7);
        // Three ids take 100 saves each, so most saves replace a book already stored.
        for (int i = 0; i < 300; ++i) {
            auto responder = std::make_shared<RecordingResponder>();
            shell::Invocation call{"book_save", {{"id", "b" + std::to_string(i % 3)}}, binary_argument("bytes", bytes), responder};
            orvel::book_save(call, context);
            if (responder->m_error)
                failures.push_back(*responder->m_error);
        }
        saving = false;
    });
    testing::internal::CaptureStderr();
    // Clean-ups run back to back until the writer is done, so that they can fall between the
    // creation of a temporary file and the end of its save.
    while (saving)
        orvel::remove_unfinished_writes(context);
    testing::internal::GetCapturedStderr();
    // Joining comes before reading failures, which has no lock and belongs to the writer until
    // then.
    writer.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    // Three plain names mean that no temporary file was left over.
    EXPECT_EQ(names_in(context.paths().app_data_dir / "books"), (std::set<std::string>{"b0", "b1", "b2"}));
}
