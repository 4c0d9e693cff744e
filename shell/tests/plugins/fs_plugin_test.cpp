#include "fs_plugin.h"
#include "recording_responder.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using shell::Json;

namespace {

class FsPluginTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingResponder> run(std::string const& command, Json args)
    {
        auto responder = std::make_shared<RecordingResponder>();
        shell::Invocation call;
        call.command = "fs." + command;
        call.args = std::move(args);
        call.responder = responder;
        EXPECT_TRUE(plugin.handle(command, call, context)) << command;
        responder->wait();
        return responder;
    }

    std::string refused(std::string const& command, Json args)
    {
        auto answer = run(command, std::move(args));
        EXPECT_FALSE(answer->m_value || answer->m_bytes) << command << " answered";
        return answer->m_error.value_or("");
    }

    Json ok(std::string const& command, Json args)
    {
        auto answer = run(command, std::move(args));
        EXPECT_FALSE(answer->m_error) << command << ": " << answer->m_error.value_or("");
        return answer->m_value.value_or(Json("no answer"));
    }

    std::string file(std::string const& name, std::string const& content)
    {
        auto const path = context.root() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // A sparse file of the given size whose last byte is 'E', so a read that stops short shows.
    std::string sparse_file(std::string const& name, std::uint64_t size)
    {
        auto const path = (context.root() / name).string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        EXPECT_EQ(::pwrite(fd, "E", 1, static_cast<off_t>(size - 1)), 1);
        ::close(fd);
        return path;
    }

    TestContext context;
    shell::FsPlugin plugin;
};

// The answer is the open file itself, which the page reads without a copy in this process.
TEST_F(FsPluginTest, ReadsAFileAsRawBytes)
{
    std::string every_byte;
    for (int value = 0; value < 256; ++value)
        every_byte.push_back(static_cast<char>(value));
    for (auto const& content : {every_byte, std::string()}) {
        auto answer = run("read_file", {{"path", file("book.bin", content)}});
        ASSERT_TRUE(answer->m_bytes) << answer->m_error.value_or("answered JSON");
        EXPECT_EQ(std::string(answer->m_bytes->begin(), answer->m_bytes->end()), content);
        EXPECT_EQ(answer->m_file_size, content.size());
        EXPECT_FALSE(answer->m_value);
    }
}

TEST_F(FsPluginTest, ResolvesARelativePathAgainstTheWorkingDirectory)
{
    file("book.epub", "relative");
    std::filesystem::create_directories(context.root() / "sub");
    auto const before = std::filesystem::current_path();
    std::filesystem::current_path(context.root() / "sub");
    for (auto const* relative : {"../book.epub", "./../sub/../book.epub"}) {
        auto answer = run("read_file", {{"path", relative}});
        ASSERT_TRUE(answer->m_bytes) << relative << ": " << answer->m_error.value_or("");
        EXPECT_EQ(std::string(answer->m_bytes->begin(), answer->m_bytes->end()), "relative");
    }
    EXPECT_EQ(refused("read_file", {{"path", "missing.pdf"}}),
        "cannot read " + (context.root() / "sub" / "missing.pdf").string() + ": No such file or directory (os error 2)");
    std::filesystem::current_path(before);
}

TEST_F(FsPluginTest, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    auto const folder = (context.root() / "folder").string();
    auto const fifo = (context.root() / "fifo").string();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto const missing = (context.root() / "missing.epub").string();
    auto const under_a_file = file("plain.txt", "x") + "/inside";
    struct Case {
        std::string path;
        std::string error;
    };
    for (auto const& [path, error] : std::vector<Case>{
             {folder, "not a regular file: " + folder},
             {fifo, "not a regular file: " + fifo},
             {"/dev/null", "not a regular file: /dev/null"},
             {missing, "cannot read " + missing + ": No such file or directory (os error 2)"},
             {under_a_file, "cannot read " + under_a_file + ": Not a directory (os error 20)"},
         }) {
        EXPECT_EQ(refused("read_file", {{"path", path}}), error);
        EXPECT_EQ(refused("read_text_file", {{"path", path}}), error);
    }
}

TEST_F(FsPluginTest, ReadsUpTo256MiBAndRefusesOneByteMore)
{
    auto const limit = shell::FsPlugin::max_file_size;
    ASSERT_EQ(limit, 268'435'456u);
    auto const largest = sparse_file("largest.pdf", limit);
    auto answer = run("read_file", {{"path", largest}});
    ASSERT_TRUE(answer->m_bytes) << answer->m_error.value_or("");
    EXPECT_EQ(answer->m_bytes->size(), limit);
    EXPECT_EQ(answer->m_bytes->back(), 'E');
    answer.reset();
    std::filesystem::remove(largest);

    auto const too_large = sparse_file("too-large.pdf", limit + 1);
    auto const error = "file too large: " + too_large + " (268435457 bytes; the limit is 268435456)";
    EXPECT_EQ(refused("read_file", {{"path", too_large}}), error);
    EXPECT_EQ(refused("read_text_file", {{"path", too_large}}), error);
}

TEST_F(FsPluginTest, ReadsTextAsValidUtf8)
{
    EXPECT_EQ(ok("read_text_file", {{"path", file("a.txt", "Grüße, 世界\n")}}), "Grüße, 世界\n");
    EXPECT_EQ(ok("read_text_file", {{"path", file("b.txt", "ok\xff\xfe end")}}), "ok\uFFFD\uFFFD end");
    auto const with_nul = std::string("a\0b\xc3", 4);
    EXPECT_EQ(ok("read_text_file", {{"path", file("c.txt", with_nul)}}), std::string("a\0b\uFFFD", 6));
}

TEST_F(FsPluginTest, TellsWhetherAPathExists)
{
    auto const plain = file("plain.txt", "x");
    std::filesystem::create_directories(context.root() / "folder");
    for (auto const& [path, expected] : std::vector<std::pair<std::string, bool>>{
             {plain, true},
             {(context.root() / "folder").string(), true},
             {(context.root() / "missing").string(), false},
             {plain + "/inside", false},
         })
        EXPECT_EQ(ok("exists", {{"path", path}}), expected) << path;
}

TEST_F(FsPluginTest, ListsAFolderByName)
{
    auto const folder = context.root() / "shelf";
    std::filesystem::create_directories(folder / "series");
    std::ofstream(folder / "b.epub") << "x";
    std::filesystem::create_symlink(folder / "b.epub", folder / "a-link.epub");
    std::filesystem::create_symlink(folder / "series", folder / "c-link");
    std::filesystem::create_symlink(folder / "gone", folder / "dangling");
    EXPECT_EQ(ok("read_dir", {{"path", folder.string()}}), Json::parse(R"([
        {"name": "a-link.epub", "isDirectory": false, "isFile": true, "isSymlink": true},
        {"name": "b.epub", "isDirectory": false, "isFile": true, "isSymlink": false},
        {"name": "c-link", "isDirectory": true, "isFile": false, "isSymlink": true},
        {"name": "dangling", "isDirectory": false, "isFile": false, "isSymlink": true},
        {"name": "series", "isDirectory": true, "isFile": false, "isSymlink": false}
    ])"));

    auto const fifo = (context.root() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(refused("read_dir", {{"path", fifo}}), "cannot read the folder " + fifo + ": Not a directory (os error 20)");
}

TEST_F(FsPluginTest, RefusesBadArgumentsWithTheInvalidArgumentText)
{
    auto const plain = file("plain.txt", "x");
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    for (auto const& [command, args, error] : std::vector<Case>{
             {"read_file", Json::object(), "invalid args `path` for command `fs.read_file`: expected a string"},
             {"read_file", {{"path", nullptr}}, "invalid args `path` for command `fs.read_file`: expected a string"},
             {"read_file", {{"path", {1, 2}}}, "invalid args `path` for command `fs.read_file`: expected a string"},
             {"read_file", {{"path", ""}},
                 "invalid args `path` for command `fs.read_file`: expected a path, not an empty text"},
             {"read_dir", {{"path", std::string("a\0b", 3)}},
                 "invalid args `path` for command `fs.read_dir`: expected a path without NUL characters"},
             {"read_file", {{"path", plain}, {"options", "x"}},
                 "invalid args `options` for command `fs.read_file`: expected an object"},
             {"exists", {{"path", plain}, {"options", {{"baseDir", 11}}}},
                 "invalid args `options.baseDir` for command `fs.exists`: expected no such option"},
         })
        EXPECT_EQ(refused(command, args), error) << command << " " << args.dump();

    EXPECT_TRUE(run("read_file", {{"path", plain}, {"options", nullptr}})->m_bytes);
    EXPECT_TRUE(run("read_file", {{"path", plain}, {"options", Json::object()}})->m_bytes);
}

TEST_F(FsPluginTest, HasNoCommandThatChangesFiles)
{
    for (auto const* command : {"write_file", "write_text_file", "mkdir", "remove", "rename", "copy_file", "truncate",
             "create", "open", "write"}) {
        shell::Invocation call;
        call.command = std::string("fs.") + command;
        call.args = {{"path", (context.root() / "made").string()}};
        call.responder = std::make_shared<RecordingResponder>();
        EXPECT_FALSE(plugin.handle(command, call, context)) << command;
    }
    EXPECT_FALSE(std::filesystem::exists(context.root() / "made"));
}

}
