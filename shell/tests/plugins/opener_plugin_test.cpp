/*
 * Checks which addresses the opener accepts, the exact text it answers with, and that accepted
 * addresses and files reach the desktop's default handler. The plain tests call openable_url alone
 * and start nothing. The fixture tests go through the plugin, whose launch runs a script that
 * appends its argument to a log, and then poll that log. The log is shared by the whole program
 * and is not cleared between tests, so a test that waits for a line needs one that no other test
 * hands over.
 */
#include "opener_plugin.h"
#include "recording_responder.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <gio/gio.h>
#include <sys/stat.h>
#include <thread>

using shell::Json;
namespace fs = std::filesystem;

namespace {

// The system's default handlers, replaced the way a desktop replaces them: a desktop entry in the user's
// data folder, made the default in the user's mimeapps.list. The entry runs a script that writes each
// address or file it is given to a log. GLib reads the XDG folders once per process, so the whole test
// program gets its own before its first test; the MIME database is the system's, so that a file's type
// can be told, but no system desktop entry is seen. Nothing handles tel: addresses.
class RecordingDesktop final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string rather
        // than a temporary or a literal.
        std::string pattern = (fs::temp_directory_path() / "orvel-desktop-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        s_root = pattern;
        auto const data = s_root / "data";
        auto const config = s_root / "config";
        auto const system_data = s_root / "system-data";
        fs::create_directories(data / "applications");
        fs::create_directories(config);
        fs::create_directories(system_data);
        // XDG_DATA_DIRS will name a folder holding nothing but this link. With no applications
        // folder beside it, the machine's own handlers stay out of the lookup.
        fs::create_symlink("/usr/share/mime", system_data / "mime");
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", system_data.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (s_root / "system-config").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");

        auto const handler = s_root / "handler";
        // The address is an argument to printf, not its format, so a percent escape such as %20 is
        // logged unchanged. The doubled backslash leaves \n for the shell's printf to turn into
        // the line end that was_handed splits on.
        write(handler, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().string() + "'\n");
        // A file made by ofstream has no execute permission, and the desktop entry runs this one
        // directly.
        fs::permissions(handler, fs::perms::owner_all);
        write(data / "applications" / "orvel-test-handler.desktop",
            "[Desktop Entry]\nType=Application\nName=Recording handler\nExec=" + handler.string() + " %u\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;application/pdf;\n"
            "NoDisplay=true\n");
        // The values are desktop file IDs, which are file names below the applications folder, so
        // renaming the entry written above means changing them here too.
        write(config / "mimeapps.list",
            "[Default Applications]\n"
            "x-scheme-handler/http=orvel-test-handler.desktop\n"
            "x-scheme-handler/https=orvel-test-handler.desktop\n"
            "x-scheme-handler/mailto=orvel-test-handler.desktop\n"
            "application/pdf=orvel-test-handler.desktop\n");
    }

    void TearDown() override
    {
        std::error_code ignored;
        // remove_all deletes the link to the MIME database without following it. Errors go into a
        // code that is dropped, so a failed cleanup does not fail the run.
        fs::remove_all(s_root, ignored);
    }

    static fs::path const& root() { return s_root; }
    static fs::path log() { return s_root / "opened.log"; }

private:
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the next step changes permissions or runs the file.
    static void write(fs::path const& path, std::string const& text) { std::ofstream(path) << text; }

    static inline fs::path s_root;
};

// The initialiser registers the environment before main starts the tests, and GoogleTest takes
// ownership of the object and deletes it. The variable exists only to make that call happen.
[[maybe_unused]] ::testing::Environment* const desktop = ::testing::AddGlobalTestEnvironment(new RecordingDesktop);

bool was_handed(std::string const& line)
{
    // Before the first hand-over there is no log. The stream then fails to open, the loop reads
    // nothing and the answer is false, which callers treat as not yet. Reopening on each call
    // picks up lines added since.
    std::ifstream in(RecordingDesktop::log());
    for (std::string handed; std::getline(in, handed);) {
        if (handed == line)
            return true;
    }
    return false;
}

// The handler runs as a process of its own, after the call has answered.
bool wait_until_handed(std::string const& line)
{
    auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!was_handed(line)) {
        // The deadline is checked only after a failed look, so the log is read at least once.
        // Thirty seconds is the cost of a failure; success returns at the first look that finds
        // the line.
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class OpenerPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GLib caches this folder at its first use. Had that come before the environment was set,
        // launches would go to the real desktop of whoever runs the tests. A fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_EQ(fs::path(g_get_user_config_dir()), RecordingDesktop::root() / "config")
            << "GLib read the XDG folders before the test program set its own";
    }

    std::shared_ptr<RecordingResponder> open_url(Json args)
    {
        auto responder = std::make_shared<RecordingResponder>();
        shell::Invocation call{"opener.open_url", std::move(args), std::nullopt, responder};
        // True means only that the plugin knows the command. Refusals and launch errors also
        // return true and arrive through the responder, which is why callers inspect the returned
        // object.
        EXPECT_TRUE(plugin.handle("open_url", call, context));
        responder->wait();
        return responder;
    }

    // Declared before the plugin, so it is destroyed after it.
    TestContext context;
    shell::OpenerPlugin plugin;
};

std::string const HANDED_OVER = "only http, https, mailto and tel addresses go to the system";

}

TEST(OpenerUrl, HandsOverWebMailAndTelephoneAddressesOnly)
{
    struct Case {
        std::string url;
        std::string answer; // the address handed over, or the refusal
    };
    auto const refused = [](std::string const& url, std::string const& reason) { return "cannot open \"" + url + "\": " + reason; };
    Case const cases[] = {
        {"https://example.org/", "https://example.org/"},
        {"http://127.0.0.2:8080/path?q=1#part", "http://127.0.0.2:8080/path?q=1#part"},
        {"HTTPS://EXAMPLE.ORG/Path", "https://EXAMPLE.ORG/Path"},
        {"https://[::1]/", "https://[::1]/"},
        {"https://example.org/%2F%20spaced", "https://example.org/%2F%20spaced"},
        {"mailto:reader@example.org?subject=Hi", "mailto:reader@example.org?subject=Hi"},
        {"Tel:+49-30-1234567", "tel:+49-30-1234567"},
        {"mailto:a@example.org?subject=attach&body=attachment", "mailto:a@example.org?subject=attach&body=attachment"},
        {"mailto:a@example.org?attach=/home/reader/.ssh/id_rsa",
            refused("mailto:a@example.org?attach=/home/reader/.ssh/id_rsa", "a mail address may not attach files")},
        {"mailto:a@example.org?subject=x&ATTACHMENT=%2Fetc%2Fpasswd",
            refused("mailto:a@example.org?subject=x&ATTACHMENT=%2Fetc%2Fpasswd", "a mail address may not attach files")},
        {"mailto:a@example.org?%61ttach=/etc/passwd", refused("mailto:a@example.org?%61ttach=/etc/passwd", "a mail address may not attach files")},
        {"file:///etc/passwd", refused("file:///etc/passwd", HANDED_OVER)},
        {"FILE:///home/reader/book.pdf", refused("FILE:///home/reader/book.pdf", HANDED_OVER)},
        {"javascript:alert(1)", refused("javascript:alert(1)", HANDED_OVER)},
        {"data:text/html,hi", refused("data:text/html,hi", HANDED_OVER)},
        {"ftp://example.org/", refused("ftp://example.org/", HANDED_OVER)},
        {"smb://server/share", refused("smb://server/share", HANDED_OVER)},
        {"orvel://app/index.html", refused("orvel://app/index.html", HANDED_OVER)},
        {"about:blank", refused("about:blank", HANDED_OVER)},
        {"https://", refused("https://", "it names no host")},
        {"http:///etc/passwd", refused("http:///etc/passwd", "it names no host")},
        {"mailto:", refused("mailto:", "it names no one")},
        {"tel:", refused("tel:", "it names no one")},
        {"https://example.org/a b", "cannot open an address with spaces or control characters"},
        {"https://example.org/\n", "cannot open an address with spaces or control characters"},
        {" https://example.org/", "cannot open an address with spaces or control characters"},
        {std::string("https://example.org/\0x", 22), "cannot open an address with spaces or control characters"},
    };
    for (auto const& [url, answer] : cases) {
        auto checked = shell::openable_url(url);
        EXPECT_EQ(checked.ok() ? checked.value() : checked.error(), answer) << url;
    }
}

TEST(OpenerUrl, RefusesPathsAndAddressesWithoutAScheme)
{
    // The Windows path has a colon after its first letter and so could be read as having the
    // scheme C; it must get the same refusal as the paths with no scheme.
    for (std::string url : {"/etc/passwd", "book.pdf", "./run.sh", "~/book.epub", "C:\\Books\\book.pdf", "", "//example.org/"}) {
        auto checked = shell::openable_url(url);
        EXPECT_EQ(checked.ok() ? checked.value() : checked.error(), "cannot open \"" + url + "\": " + HANDED_OVER);
    }
}

TEST(OpenerUrl, RefusesAMalformedAddressWithTheParsersReason)
{
    auto checked = shell::openable_url("https://[::1/");
    ASSERT_FALSE(checked.ok());
    EXPECT_TRUE(checked.error().starts_with("cannot open \"https://[::1/\": ")) << checked.error();
    // The parser's wording is left open, but something must follow the prefix.
    EXPECT_GT(checked.error().size(), std::string("cannot open \"https://[::1/\": ").size());
}

TEST(OpenerUrl, TakesAddressesUpToTheLimit)
{
    std::string const start = "https://example.org/";
    // The limit is inclusive and counts the whole address: the start is 20 bytes, so 65516 letters
    // bring it to exactly 65536, and one more is refused.
    auto const longest = start + std::string(shell::OpenerPlugin::max_url_length - start.size(), 'a');
    EXPECT_EQ(shell::openable_url(longest).value(), longest);
    auto checked = shell::openable_url(longest + "a");
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), "cannot open an address of more than 65536 bytes");
}

TEST_F(OpenerPluginTest, HandsAnAddressToTheDefaultHandlerWithoutWaitingForIt)
{
    struct Case {
        char const* url;
        char const* handed;
    };
    Case const cases[] = {
        {"https://example.org/books?id=1&page=2#top", "https://example.org/books?id=1&page=2#top"},
        {"http://127.0.0.2/paper", "http://127.0.0.2/paper"},
        {"HTTPS://example.org/capitals", "https://example.org/capitals"},
        {"mailto:reader@example.org", "mailto:reader@example.org"},
    };
    for (auto const& [url, handed] : cases) {
        auto answer = open_url({{"url", url}});
        // Success answers with JSON null. It says nothing about the handler having run, so the log
        // is polled separately.
        EXPECT_EQ(answer->m_value, Json(nullptr)) << url << ": " << answer->m_error.value_or("");
        EXPECT_TRUE(wait_until_handed(handed)) << url << " never reached the handler";
    }
}

TEST_F(OpenerPluginTest, ReportsThatNoHandlerTakesAnAddress)
{
    auto answer = open_url({{"url", "tel:+4930123"}});
    // Must be fatal, since the next line dereferences the optional. The address itself passes the
    // scheme check; the failure comes from the lookup, as neither the desktop entry nor
    // mimeapps.list names tel.
    ASSERT_TRUE(answer->m_error);
    EXPECT_TRUE(answer->m_error->starts_with("cannot open tel:+4930123 with the system's default handler: "))
        << *answer->m_error;
}

TEST_F(OpenerPluginTest, RefusesBadArgumentsAndAddressesBeforeLookingForAHandler)
{
    auto const invalid = shell::invalid_argument_text("opener.open_url", "url", "a string");
    for (auto const& args : {Json::object(), Json{{"url", nullptr}}, Json{{"url", 7}}, Json{{"url", {"https://a/"}}}})
        EXPECT_EQ(open_url(args)->m_error, invalid) << args.dump();
    // The file exists and its type has a handler, so the refusal of both spellings can only come
    // from the scheme rule.
    auto const file = (context.root() / "book.pdf").string();
    std::ofstream(file) << "%PDF-1.4\n";
    for (auto const& url : {file, "file://" + file})
        EXPECT_EQ(open_url({{"url", url}})->m_error, "cannot open \"" + url + "\": " + HANDED_OVER) << url;
}

TEST_F(OpenerPluginTest, HasNoCommandThatOpensAPath)
{
    for (auto const* command : {"open_path", "reveal_item_in_dir", "Open_url", "open_url "}) {
        // Carries both a valid url and a path, so a false result is due to the name and not to
        // missing arguments. Names must match exactly, including case and trailing space.
        shell::Invocation call{std::string("opener.") + command, {{"url", "https://example.org/"}, {"path", "/tmp"}},
            std::nullopt, std::make_shared<RecordingResponder>()};
        EXPECT_FALSE(plugin.handle(command, call, context)) << command;
    }
}

TEST_F(OpenerPluginTest, OpensAFileWithTheDefaultHandlerOfItsType)
{
    // The space checks that the path arrives as one argument: split there, the log would end at
    // "Print". The expected line is the plain path, not a file: address with %20.
    auto const file = context.root() / "Print copy.pdf";
    std::ofstream(file) << "%PDF-1.4\n%%EOF\n";
    auto opened = plugin.open_path(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(wait_until_handed(file.string())) << file << " never reached the handler";
}

TEST_F(OpenerPluginTest, OpensNothingButAnExistingRegularFile)
{
    auto const missing = context.root() / "gone.pdf";
    auto const folder = context.root() / "folder.pdf";
    fs::create_directories(folder);
    // All three names end in .pdf, a type that has a handler, so the refusals depend on what is at
    // the path. Opening a pipe for reading normally blocks until a writer appears, so a check that
    // did so would hang here.
    auto const fifo = context.root() / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string error;
    };
    Case const cases[] = {
        {missing, "cannot open " + missing.string() + ": No such file or directory (os error 2)"},
        {folder, "cannot open " + folder.string() + ": not a regular file"},
        {fifo, "cannot open " + fifo.string() + ": not a regular file"},
    };
    for (auto const& [path, error] : cases) {
        auto opened = plugin.open_path(path);
        // "opened" matches none of the expected errors, so an unexpected success fails the
        // comparison.
        EXPECT_EQ(opened.ok() ? "opened" : opened.error(), error) << path;
    }
}
