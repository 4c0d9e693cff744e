/*
 * Drives the store plugin through its commands and checks both the answers and the files they
 * leave in the data folder. A test loads a store by file name, gets a resource id back and passes
 * that id to the later commands; changes stay in memory until `save` writes them. The fixture's
 * helpers send a command, wait on its responder and return either the value or the error text. A
 * second plugin object stands for a later run, because it knows a store only from its file. Two
 * tests open JsonStore directly, one of them in a forked child that is killed while saving.
 */
#include "json_store.h"
#include "recording_responder.h"
#include "store_plugin.h"
#include "test_context.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using shell::Json;

namespace {

// Gives an empty string for a file that cannot be opened as well as for an empty one, so a test
// that cares about the difference has to check the folder too.
std::string read_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(std::filesystem::path const& path, std::string const& text)
{
    // The temporary stream replaces the old content and is flushed and closed at the end of the
    // statement, so the plugin can read the file right after.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::filesystem::path> files_in(std::filesystem::path const& folder)
{
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    // A directory is listed in no particular order; sorting lets two listings be compared with
    // each other.
    std::sort(files.begin(), files.end());
    return files;
}

class StorePluginTest : public ::testing::Test {
protected:
    // Starts one command as the page would and hands back its answer channel without waiting.
    std::shared_ptr<RecordingResponder> start(shell::StorePlugin& plugin, std::string const& command, Json args)
    {
        auto responder = std::make_shared<RecordingResponder>();
        shell::Invocation call;
        // The call carries the full name, which the argument errors quote, while handle() takes
        // the name without the prefix.
        call.command = "store." + command;
        call.args = std::move(args);
        call.responder = responder;
        EXPECT_TRUE(plugin.handle(command, call, context)) << command;
        return responder;
    }

    // Waits without a time limit: a command that is never answered hangs the test instead of
    // failing it.
    std::shared_ptr<RecordingResponder> run(shell::StorePlugin& plugin, std::string const& command, Json args)
    {
        auto responder = start(plugin, command, std::move(args));
        responder->wait();
        return responder;
    }

    // Runs on the fixture's plugin unless another is given. When there is no value it returns the
    // text "no answer", so a missing answer cannot pass for a JSON null, which some commands
    // really answer.
    Json ok(std::string const& command, Json args, shell::StorePlugin* other = nullptr)
    {
        auto answer = run(other ? *other : plugin, command, std::move(args));
        EXPECT_FALSE(answer->m_error) << command << ": " << answer->m_error.value_or("");
        return answer->m_value.value_or(Json("no answer"));
    }

    std::string refused(std::string const& command, Json args)
    {
        auto answer = run(plugin, command, std::move(args));
        EXPECT_FALSE(answer->m_value) << command << " answered " << answer->m_value.value_or(Json()).dump();
        return answer->m_error.value_or("");
    }

    std::filesystem::path data_dir() const { return context.paths().app_data_dir; }

    // Declared before the plugin and so destroyed after it: the plugin is handed this context with
    // each command and must not outlive it.
    TestContext context;
    shell::StorePlugin plugin;
};

TEST_F(StorePluginTest, KeepsTheOrderOfKeysAcrossSaveAndLoad)
{
    auto const rid = ok("load", {{"path", "orvel-settings.json"}});
    for (auto const& [key, value] : {std::pair{"orvel_z", "1"}, {"orvel_a", "2"}, {"orvel_m", "3"}, {"orvel_b", "4"}})
        ok("set", {{"rid", rid}, {"key", key}, {"value", value}});
    ok("set", {{"rid", rid}, {"key", "orvel_a"}, {"value", "changed"}}); // keeps its place
    // The answer tells whether the key was there, so deleting the same key again gives false.
    EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "orvel_m"}}), true);
    EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "orvel_m"}}), false);
    ok("set", {{"rid", rid}, {"key", "orvel_m"}, {"value", {{"nested", {3, 2, 1}}}}}); // back at the end
    ok("save", {{"rid", rid}});

    auto const expected
        = Json::parse(R"([["orvel_z","1"],["orvel_a","changed"],["orvel_b","4"],["orvel_m",{"nested":[3,2,1]}]])");
    EXPECT_EQ(ok("entries", {{"rid", rid}}), expected);

    // Has no store in memory, so the order it answers can only come from the saved file.
    shell::StorePlugin next_run;
    auto const reloaded = ok("load", {{"path", "orvel-settings.json"}}, &next_run);
    EXPECT_EQ(ok("entries", {{"rid", reloaded}}, &next_run), expected);
    EXPECT_EQ(ok("keys", {{"rid", reloaded}}, &next_run), Json::parse(R"(["orvel_z","orvel_a","orvel_b","orvel_m"])"));
    // The answer is a pair of value and presence. The flag is what separates a key holding null,
    // [null,true], from a missing key, [null,false].
    EXPECT_EQ(ok("get", {{"rid", reloaded}, {"key", "orvel_a"}}, &next_run), Json::parse(R"(["changed",true])"));
    EXPECT_EQ(ok("get", {{"rid", reloaded}, {"key", "orvel_gone"}}, &next_run), Json::parse("[null,false]"));
}

TEST_F(StorePluginTest, LoadingOneNameTwiceSharesOneStore)
{
    auto const first = ok("load", {{"path", "orvel-cloud.json"}});
    // Passing options for a store that is already loaded still gives the same resource id.
    auto const second = ok("load", {{"path", "orvel-cloud.json"}, {"options", Json::object()}});
    auto const other = ok("load", {{"path", "orvel-settings.json"}});
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    ok("set", {{"rid", first}, {"key", "meta:gdrive"}, {"value", {{"fileId", "f1"}}}});
    EXPECT_EQ(ok("get", {{"rid", second}, {"key", "meta:gdrive"}}), Json::parse(R"([{"fileId":"f1"},true])"));
    EXPECT_EQ(ok("get", {{"rid", other}, {"key", "meta:gdrive"}}), Json::parse("[null,false]"));
    EXPECT_EQ(ok("get_store", {{"path", "orvel-cloud.json"}}), first);
    // Asking for a store does not load it: a name not loaded before answers null.
    EXPECT_EQ(ok("get_store", {{"path", "never-loaded.json"}}), Json());
}

TEST_F(StorePluginTest, TakesOnlyABareFileNameInTheDataFolder)
{
    // The last name holds a NUL byte, so its length of 8 is given explicitly; without it the
    // string would end after "a".
    for (auto const& name : std::vector<std::string>{"../x.json", "/abs.json", "a/b.json", "", ".", "..", "a\\b.json",
             "..\\x.json", std::string("a\0b.json", 8)}) {
        EXPECT_NE(refused("load", {{"path", name}}).find("is not a bare file name"), std::string::npos) << name;
        EXPECT_NE(refused("get_store", {{"path", name}}).find("is not a bare file name"), std::string::npos) << name;
    }
    // Seen from the data folder, "../x.json" would land here, in the folder above it.
    EXPECT_FALSE(std::filesystem::exists(context.root() / "x.json"));

    // Leading dots and spaces are fine as long as the name is a single path component ending in
    // ".json"; "..json" is an ordinary file name, unlike "..".
    for (std::string const name : {"orvel-settings.json", "..json", "name with spaces.json", "orvel.db.json"}) {
        auto const rid = ok("load", {{"path", name}});
        ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
        ok("save", {{"rid", rid}});
        EXPECT_EQ(Json::parse(read_text(data_dir() / name)), Json::parse(R"({"k":1})")) << name;
    }
    // The data folder did not exist before the first load, so its mode is the plugin's doing.
    // Masking with 0777 drops the file type bits and leaves the permissions: the owner alone may
    // enter the folder or read and write the store.
    struct stat status {};
    ASSERT_EQ(::stat(data_dir().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((data_dir() / "orvel-settings.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The data folder holds the library database beside the stores: a store opened on it would move it aside
// as corrupt and write JSON in its place.
TEST_F(StorePluginTest, RefusesEveryNameThatIsNoStoreFileAndLeavesSuchFilesAlone)
{
    std::filesystem::create_directories(data_dir() / "books");
    // The length 16 keeps the NUL that ends the SQLite header; with the 4080 bytes after it the
    // file is one page of 4096.
    std::string const database = std::string("SQLite format 3\0", 16) + std::string(4080, '\x01');
    write_text(data_dir() / "orvel.db", database);
    write_text(data_dir() / "orvel.db-wal", "log");
    write_text(data_dir() / "notes", "plain");
    auto const before = files_in(data_dir());
    // The suffix is matched by case, and it needs a name in front of it, so "x.JSON" and ".json"
    // are both refused. The list also has names shaped like the plugin's own temporary files and
    // kept copies, which must not be opened as stores.
    for (std::string const name : {"orvel.db", "orvel.db-wal", "orvel.db-journal", "books", "notes", ".json", "x.JSON",
             "x.json.corrupt-20240101T000000Z", ".x.json.tmp-Ab12Cd", "no-extension", ".hidden"}) {
        auto const expected = "store path \"" + name + "\" does not name a store file: a store file's name ends in \".json\"";
        EXPECT_EQ(refused("load", {{"path", name}}), expected);
        EXPECT_EQ(refused("get_store", {{"path", name}}), expected);
    }
    EXPECT_EQ(files_in(data_dir()), before);
    EXPECT_EQ(read_text(data_dir() / "orvel.db"), database);
}

TEST_F(StorePluginTest, KeepsACorruptFileAsideAndServesAnEmptyStore)
{
    std::filesystem::create_directories(data_dir());
    // The first three do not parse at all. The others are valid JSON but not an object, which
    // counts as corrupt just the same.
    std::vector<std::string> const corrupt{
        R"({"orvel_theme": "dark")", "not json", "", R"([["k","v"]])", R"("text")", "42", "null"};
    for (auto const& content : corrupt) {
        // A fresh plugin for each content: one that had already loaded this name would answer with
        // the store in memory and not look at the file.
        shell::StorePlugin run_of_this_case;
        write_text(data_dir() / "orvel-settings.json", content);
        ::testing::internal::CaptureStderr();
        auto const rid = ok("load", {{"path", "orvel-settings.json"}}, &run_of_this_case);
        auto const report = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok("entries", {{"rid", rid}}, &run_of_this_case), Json::array()) << content;

        auto const files = files_in(data_dir());
        // One file means that the corrupt one was renamed rather than copied, and that loading
        // wrote no new store file in its place.
        ASSERT_EQ(files.size(), 1u) << content;
        EXPECT_EQ(files[0].filename().string().rfind("orvel-settings.json.corrupt-", 0), 0u) << files[0];
        EXPECT_EQ(read_text(files[0]), content);
        EXPECT_NE(report.find("orvel-settings.json"), std::string::npos) << report;
        EXPECT_NE(report.find(files[0].filename().string()), std::string::npos) << report;

        ok("set", {{"rid", rid}, {"key", "orvel_theme"}, {"value", "light"}}, &run_of_this_case);
        ok("save", {{"rid", rid}}, &run_of_this_case);
        EXPECT_EQ(Json::parse(read_text(data_dir() / "orvel-settings.json")), Json::parse(R"({"orvel_theme":"light"})"));
        EXPECT_EQ(read_text(files[0]), content);
        // Both files go, so that the next content again starts with nothing but its own file in
        // the folder.
        std::filesystem::remove(files[0]);
        std::filesystem::remove(data_dir() / "orvel-settings.json");
    }
}

// The name of a kept copy carries a time in whole seconds, so two corruptions in quick succession
// may ask for the same name. If the second rename took it, the first copy would be overwritten and
// one text would be missing below.
TEST_F(StorePluginTest, TwoCorruptionsInOneSecondKeepBothCopies)
{
    std::filesystem::create_directories(data_dir());
    for (auto const* content : {"first broken", "second broken"}) {
        write_text(data_dir() / "s.json", content);
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(shell::JsonStore::open(data_dir() / "s.json", Json::object()).ok());
        ::testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> kept;
    for (auto const& file : files_in(data_dir()))
        kept.push_back(read_text(file));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first broken", "second broken"}));
}

TEST_F(StorePluginTest, RefusesAStorePathThatIsNotARegularFile)
{
    std::filesystem::create_directories(data_dir() / "folder.json");
    // Opening a FIFO for reading blocks until somebody writes to it, so the file type has to be
    // checked before the file is opened, or this test would hang.
    ASSERT_EQ(::mkfifo((data_dir() / "fifo.json").c_str(), 0600), 0);
    for (auto const* name : {"folder.json", "fifo.json"})
        EXPECT_EQ(refused("load", {{"path", name}}), "not a regular file: " + (data_dir() / name).string());
}

// Saves are started without waiting for them, while each set is waited for, so the order of
// changes is fixed and only the saves can overlap. The context has two workers, enough for two
// saves to run at once if nothing kept them in order.
TEST_F(StorePluginTest, ManySetsAndSavesInARowEndWithTheLastValue)
{
    auto const rid = ok("load", {{"path", "race.json"}});
    auto const a_save_is_writing = [&] {
        for (auto const& file : files_in(data_dir())) {
            if (file.filename().string().find(".tmp-") != std::string::npos)
                return true;
        }
        return false;
    };
    std::vector<std::shared_ptr<RecordingResponder>> saves;
    for (int round = 0; round < 100; ++round) {
        ok("set", {{"rid", rid}, {"key", "orvel_counter"}, {"value", round}});
        saves.push_back(start(plugin, "save", {{"rid", rid}}));
    }
    // Then rounds alternate a large cached text and none, so a slow save is followed by a quick one: were
    // the two to run side by side, the slow one with the older entries would land last.
    std::string const book_text(8'000'000, 't');
    for (int round = 100; round < 120; ++round) {
        ok("set", {{"rid", rid}, {"key", "orvel_counter"}, {"value", round}});
        if (round % 2 == 0)
            ok("set", {{"rid", rid}, {"key", "orvel_ft_book"}, {"value", book_text}});
        else
            ok("delete", {{"rid", rid}, {"key", "orvel_ft_book"}});
        saves.push_back(start(plugin, "save", {{"rid", rid}}));
        // After a large save is started, waits until its temporary file shows up, so that the
        // quick save of the next round is requested while the slow one is still writing. The
        // number of polls is bounded, because the file may come and go unseen.
        if (round % 2 == 0) {
            for (int poll = 0; poll < 1'000'000 && !a_save_is_writing(); ++poll) {
            }
        }
    }
    // The file may be read only after every save has answered; until then an older state could
    // still be on disk.
    for (auto const& save : saves) {
        save->wait();
        EXPECT_FALSE(save->m_error) << *save->m_error;
    }
    auto const file = Json::parse(read_text(data_dir() / "race.json"));
    // The last round is 119, an odd one, so its save holds that counter and no book text. The -1
    // stands for a missing counter.
    EXPECT_EQ(file.value("orvel_counter", -1), 119);
    EXPECT_FALSE(file.contains("orvel_ft_book"));
    EXPECT_EQ(files_in(data_dir()).size(), 1u) << "a temporary file was left behind";
}

TEST_F(StorePluginTest, ACrashDuringASaveLeavesTheOldFileOrTheNewOneNeverABrokenOne)
{
    std::filesystem::create_directories(data_dir());
    auto const path = data_dir() / "crash.json";
    // Both texts have the same length but different letters, so a mixture of the two is caught by
    // comparing contents. Their size keeps a save going long enough to be seen from outside.
    std::string const old_text(4'000'000, 'o');
    std::string const new_text(4'000'000, 'n');
    write_text(path, Json({{"value", old_text}}).dump());

    for (int round = 0; round < 5; ++round) {
        pid_t const writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The child saves the two contents in turn until it is killed; no worker threads survive a fork,
            // so it drives the store file directly.
            auto store = shell::JsonStore::open(path, Json::object());
            for (int turn = 0;; ++turn) {
                store.value()->set("value", turn % 2 ? old_text : new_text);
                // On failure the child leaves through _exit, which skips the exit handlers and
                // stream buffers it inherited from the test program. The parent then sees a normal
                // exit instead of a signal and fails the round.
                if (!store.value()->save())
                    ::_exit(1);
            }
        }
        bool caught_mid_save = false;
        // Polls the folder until a temporary file is there, so that the kill falls during or close
        // to a save. The limit ends the wait if the child never writes.
        for (int poll = 0; poll < 200'000 && !caught_mid_save; ++poll) {
            for (auto const& file : files_in(data_dir()))
                caught_mid_save |= file.filename().string().find(".tmp-") != std::string::npos;
        }
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
        EXPECT_TRUE(caught_mid_save) << "the writer was never seen mid-save";

        // With exceptions turned off, broken text parses to a discarded value, which is no object,
        // so the next check reports the round instead of the parser throwing.
        auto const saved = Json::parse(read_text(path), nullptr, false);
        ASSERT_TRUE(saved.is_object() && saved.contains("value")) << "round " << round << ": the file is broken";
        auto const value = saved["value"].get<std::string>();
        EXPECT_TRUE(value == old_text || value == new_text) << "round " << round << ": " << value.size() << " bytes";
        // A killed child may leave its temporary file behind. It has to go before the next round,
        // which would otherwise take it for a save in progress and kill the new child too early.
        for (auto const& file : files_in(data_dir())) {
            if (file != path)
                std::filesystem::remove(file);
        }
    }
}

TEST_F(StorePluginTest, ReportsASaveThatCannotBeWritten)
{
    auto const rid = ok("load", {{"path", "lost.json"}});
    // The store lives on in memory without its folder, so the set still succeeds. The save does
    // not make the folder again and must report the failure, naming the step and the system's
    // error.
    std::filesystem::remove_all(data_dir());
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
    EXPECT_EQ(refused("save", {{"rid", rid}}), "cannot save " + (data_dir() / "lost.json").string()
            + " (create a temporary file): No such file or directory (os error 2)");
}

TEST_F(StorePluginTest, DefaultsResetClearAndReload)
{
    // With no file yet, the store starts with the defaults in the order they are written here, "b"
    // before "a", not sorted by name.
    auto const options = Json{{"defaults", {{"b", 1}, {"a", 2}}}, {"autoSave", false}};
    auto const rid = ok("load", {{"path", "s.json"}, {"options", options}});
    EXPECT_EQ(ok("entries", {{"rid", rid}}), Json::parse(R"([["b",1],["a",2]])"));
    ok("set", {{"rid", rid}, {"key", "c"}, {"value", nullptr}});
    EXPECT_EQ(ok("has", {{"rid", rid}, {"key", "c"}}), true);
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "c"}}), Json::parse("[null,true]"));
    EXPECT_EQ(ok("length", {{"rid", rid}}), 3);
    EXPECT_EQ(ok("values", {{"rid", rid}}), Json::parse("[1,2,null]"));
    ok("save", {{"rid", rid}});

    // Reset goes back to the defaults and so drops "c", while clear removes the defaults as well.
    // Neither touches the file, which is why the reload below still finds all three keys.
    ok("reset", {{"rid", rid}});
    EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::parse(R"(["b","a"])"));
    ok("clear", {{"rid", rid}});
    EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
    EXPECT_EQ(ok("has", {{"rid", rid}, {"key", "b"}}), false);

    ok("reload", {{"rid", rid}}); // back to what the save wrote
    EXPECT_EQ(ok("keys", {{"rid", rid}}), Json::parse(R"(["b","a","c"])"));
    write_text(data_dir() / "s.json", R"({"outside": "edit"})");
    // The content of the file replaces the entries completely; the defaults are not mixed back in.
    ok("reload", {{"rid", rid}});
    EXPECT_EQ(ok("entries", {{"rid", rid}}), Json::parse(R"([["outside","edit"]])"));
}

TEST_F(StorePluginTest, RefusesBadArgumentsWithTheInvalidArgumentText)
{
    // A valid id is needed for the cases about `key` and `value`, which are reached only once the
    // id is accepted. It also means that bad options are refused even for a store that is already
    // loaded.
    auto const rid = ok("load", {{"path", "s.json"}});
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    std::vector<Case> const cases{
        {"load", Json::object(), "invalid args `path` for command `store.load`: expected a string"},
        {"load", {{"path", 5}}, "invalid args `path` for command `store.load`: expected a string"},
        {"load", {{"path", "s.json"}, {"options", 5}}, "invalid args `options` for command `store.load`: expected an object"},
        {"load", {{"path", "s.json"}, {"options", {{"defaults", {1}}}}},
            "invalid args `options.defaults` for command `store.load`: expected an object"},
        {"load", {{"path", "s.json"}, {"options", {{"autoSave", 100}}}},
            "invalid args `options.autoSave` for command `store.load`: expected false (a store is written on save)"},
        {"load", {{"path", "s.json"}, {"options", {{"createNew", true}}}},
            "invalid args `options.createNew` for command `store.load`: expected no such option"},
        {"get", {{"key", "k"}}, "invalid args `rid` for command `store.get`: expected a resource id"},
        {"get", {{"rid", "1"}, {"key", "k"}}, "invalid args `rid` for command `store.get`: expected a non-negative integer"},
        {"get", {{"rid", -1}, {"key", "k"}}, "invalid args `rid` for command `store.get`: expected a non-negative integer"},
        {"get", {{"rid", 999}, {"key", "k"}}, "no store has the resource id 999"},
        {"save", {{"rid", 999}}, "no store has the resource id 999"},
        {"get", {{"rid", rid}}, "invalid args `key` for command `store.get`: expected a string"},
        {"set", {{"rid", rid}, {"key", 1}, {"value", 1}}, "invalid args `key` for command `store.set`: expected a string"},
        {"set", {{"rid", rid}, {"key", "k"}}, "invalid args `value` for command `store.set`: expected a JSON value"},
        {"delete", {{"rid", rid}, {"key", nullptr}}, "invalid args `key` for command `store.delete`: expected a string"},
        {"entries", Json::array({1}), "invalid args `rid` for command `store.entries`: expected a resource id"},
    };
    for (auto const& [command, args, error] : cases)
        EXPECT_EQ(refused(command, args), error) << command << " " << args.dump();

    // Called directly because start() expects the command to be known; for an unknown one handle()
    // returns false.
    shell::Invocation unknown;
    unknown.command = "store.set_all";
    unknown.responder = std::make_shared<RecordingResponder>();
    EXPECT_FALSE(plugin.handle("set_all", unknown, context));
}

}
