/*
 * Checks which folders shell::check_trusted_folder accepts, using real ones in a temporary
 * directory. The tests start from the same good folder, owned by the current user with mode 0755
 * and holding one library, and the refusal tests then change one thing about it. A refusal can
 * therefore be traced to that change, and part of the error text is matched to show that it came
 * for the expected reason.
 */
#include "shell/trusted_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Scratch {
public:
    Scratch()
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/orvel-trusted-XXXXXX";
        m_root = ::mkdtemp(name);
    }
    ~Scratch() { fs::remove_all(m_root); }

    // A folder writable by its owner alone, holding one library like the web-extension folder.
    fs::path folder(std::string const& name) const
    {
        auto const path = m_root / name;
        // New folders and files get modes cut down by the umask, so both modes are set explicitly.
        // Under umask 002 the folder would otherwise be 0775, which the group-writable case
        // expects to be refused.
        fs::create_directory(path);
        ::chmod(path.c_str(), 0755);
        std::ofstream(path / "byte-channel.so") << "library";
        ::chmod((path / "byte-channel.so").c_str(), 0755);
        return path;
    }
    fs::path const& root() const { return m_root; }

private:
    fs::path m_root;
};

}

TEST(TrustedFolder, TakesAFolderThatOnlyItsOwnerCanChange)
{
    Scratch scratch;
    auto const folder = scratch.folder("web-extensions");
    EXPECT_TRUE(shell::check_trusted_folder(folder).ok());
}

TEST(TrustedFolder, RefusesAFolderSomeoneElseCouldPlantALibraryInto)
{
    Scratch scratch;
    struct Case {
        char const* what;
        // Gets the good folder and returns the path to check, which is a different one in the
        // linked and missing cases.
        std::function<fs::path(fs::path const&)> spoil;
        std::string error_part;
    };
    Case const cases[] = {
        {"a group-writable folder", [](fs::path const& f) { ::chmod(f.c_str(), 0775); return f; }, "can be changed by other users"},
        {"a world-writable folder", [](fs::path const& f) { ::chmod(f.c_str(), 0777); return f; }, "can be changed by other users"},
        {"a library anyone may rewrite", [](fs::path const& f) { ::chmod((f / "byte-channel.so").c_str(), 0666); return f; },
            "byte-channel.so can be changed by other users"},
        {"a link in the folder", [](fs::path const& f) { fs::create_symlink("/tmp/elsewhere.so", f / "planted.so"); return f; },
            "planted.so is a link"},
        {"the folder named through a link", [&](fs::path const& f) {
             // The link sits beside the folder, not inside it, so the contents stay good and only
             // the way of naming the folder changes.
             fs::create_directory_symlink(f, scratch.root() / "linked");
             return scratch.root() / "linked";
         }, "cannot open the folder"},
        {"a missing folder", [](fs::path const& f) { return f / "missing"; }, "cannot open the folder"},
    };
    int index = 0;
    for (auto const& test : cases) {
        // The index gives each case its own folder, case-0, case-1 and so on, so the damage of one
        // case does not reach the next.
        auto const folder = test.spoil(scratch.folder("case-" + std::to_string(index++)));
        auto checked = shell::check_trusted_folder(folder);
        ASSERT_FALSE(checked.ok()) << test.what;
        EXPECT_NE(checked.error().find(test.error_part), std::string::npos) << test.what << ": " << checked.error();
    }
}

TEST(TrustedFolder, RefusesAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    Scratch scratch;
    auto const folder = scratch.folder("theirs");
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    auto checked = shell::check_trusted_folder(folder);
    ASSERT_FALSE(checked.ok());
    EXPECT_NE(checked.error().find("belongs to another user"), std::string::npos) << checked.error();
}
