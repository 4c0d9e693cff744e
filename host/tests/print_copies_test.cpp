/*
 * Covers how a PDF copy is named, stored and opened for printing. A book title is turned into a
 * file name, the copy goes into a private per-user folder, and an opener is then asked to show it.
 * The folder is the central rule: it lies in the user's runtime directory if that is private,
 * otherwise in the temporary directory under the user's number, and a folder that others can read
 * or a link in its place is refused. Each test works in the directories of its own TestContext.
 */
#include "commands/print_copies.h"
#include "lib/runtime_folder.h"
#include "recording_responder.h"
#include "test_context.h"

#include "opener_plugin.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The copy's size is compared with these four bytes further down.
shell::ByteFile pdf_file() { return std::move(shell::ByteFile::holding(shell::Bytes{'%', 'P', 'D', 'F'})).value(); }

}

TEST(PrintName, KeepsLettersNumbersSpacesDashesAndUnderscores)
{
    struct Case {
        std::string title;
        std::string file_name;
    };
    // A character outside the permitted set becomes one underscore, however many bytes it has: the
    // emoji gives a single '_', and "../../" gives six. Spaces at the ends are trimmed, and a
    // title with nothing left becomes "book". Numbers include Roman numerals, fractions and
    // non-Latin digits.
    Case const cases[] = {
        {"Moby Dick: or, The Whale", "Moby Dick_ or_ The Whale.pdf"},
        {"Über Notes", "Über Notes.pdf"},
        {"a\tb.c", "a_b_c.pdf"},
        {"", "book.pdf"},
        {"   ", "book.pdf"},
        {" x ", "x.pdf"},
        {"Chapter Ⅻ ½ ٣", "Chapter Ⅻ ½ ٣.pdf"},
        {"日本語の本", "日本語の本.pdf"},
        // Vowel signs, points and circled letters are Alphabetic though not of a letter category.
        {"महाभारत", "महाभारत.pdf"},
        {"สวัสดี ภาษาไทย", "สวัสดี ภาษาไทย.pdf"},
        {"שָׁלוֹם", "שָׁלוֹם.pdf"},
        {"Ⓐⓑ ①", "Ⓐⓑ ①.pdf"},
        // A virama is a mark without the Alphabetic property.
        {"हिन्दी", "हिन_दी.pdf"},
        {"../../etc/passwd", "______etc_passwd.pdf"},
        {"a/b\\c", "a_b_c.pdf"},
        {"😀 smile", "_ smile.pdf"},
    };
    for (auto const& test : cases)
        EXPECT_EQ(orvel::print_file_name(test.title), test.file_name) << test.title;
    // Trimming belongs to print_file_name; the sanitizing step alone leaves the outer spaces in
    // place.
    EXPECT_EQ(orvel::sanitize_print_name(" x "), " x ");
}

TEST(PrintName, IsCutToFitAFileNameAtACharacterBoundary)
{
    // Each é takes two bytes, so the title has 400 bytes, well above the 255 that common file
    // systems allow for a name.
    std::string title;
    for (int i = 0; i < 200; ++i)
        title += "é";
    auto name = orvel::print_file_name(title);
    // The bound is 243 bytes, and ".pdf" leaves 239 for the title. That number is odd, so a cut
    // made by bytes alone would split an é, which the UTF-8 check below would catch.
    EXPECT_LE(name.size(), 255u - 12);
    EXPECT_TRUE(name.ends_with(".pdf"));
    EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr));
}

TEST(PrintFolder, IsPrivateAndRefusedWhenPlantedByAnother)
{
    TestContext context;
    auto const temp = context.paths().temp_dir;
    fs::create_directories(temp);

    auto folder = orvel::ensure_runtime_folder(context.paths());
    ASSERT_TRUE(folder.ok()) << folder.error();
    struct stat attributes;
    ASSERT_EQ(::stat(folder->c_str(), &attributes), 0);
    // st_mode also holds the file type; the mask keeps the permission bits, which must grant
    // everything to the owner and nothing to others.
    EXPECT_EQ(attributes.st_mode & 0777, 0700u);

    ::chmod(folder->c_str(), 0755);
    EXPECT_FALSE(orvel::ensure_runtime_folder(context.paths()).ok()) << "a folder others can read";
    // Clears the name so that the link below can take it.
    fs::remove(folder.value());

    // The target gets mode 0700 as well, so that the link itself is the only reason left to refuse
    // it.
    fs::create_directories(context.root() / "elsewhere");
    ::chmod((context.root() / "elsewhere").c_str(), 0700);
    fs::create_directory_symlink(context.root() / "elsewhere", folder.value());
    EXPECT_FALSE(orvel::ensure_runtime_folder(context.paths()).ok()) << "a link to another folder";
}

TEST(PrintFolder, IsInTheUsersOwnRuntimeFolderElseInTempUnderTheUsersNumber)
{
    TestContext context;
    auto const temp = context.paths().temp_dir;
    auto const runtime = context.root() / "runtime";
    fs::create_directories(temp);
    fs::create_directories(runtime);
    fs::create_directory_symlink(runtime, context.root() / "runtime-link");
    // The effective user number keeps the folders of different users apart in a temporary
    // directory they share.
    auto const in_temp = temp / ("Orvel-" + std::to_string(::geteuid()));
    struct Case {
        char const* what;
        fs::path runtime_dir;
        mode_t mode;
        fs::path expected;
    };
    // Mode 0711 lets others enter without listing, and that is already enough to rule the folder
    // out. The link is rejected although the folder it leads to has mode 0700 in that case.
    Case const cases[] = {
        {"no runtime folder", {}, 0700, in_temp},
        {"a private runtime folder", runtime, 0700, runtime / "Orvel"},
        {"a runtime folder others can enter", runtime, 0711, in_temp},
        {"a link to the runtime folder", context.root() / "runtime-link", 0700, in_temp},
        {"a runtime folder that is missing", context.root() / "gone", 0700, in_temp},
    };
    for (auto const& c : cases) {
        ::chmod(runtime.c_str(), c.mode);
        // The mode was set anew just above, so the 0711 of one case does not carry over into the
        // next.
        context.set_runtime_dir(c.runtime_dir);
        EXPECT_EQ(orvel::runtime_folder_location(context.paths()), c.expected) << c.what;
    }

    // A folder of the plain name, as another user of the machine leaves in the shared temporary
    // directory, is not ours and is never used.
    context.set_runtime_dir({});
    fs::create_directory(temp / "Orvel");
    ::chmod((temp / "Orvel").c_str(), 0755);
    auto folder = orvel::ensure_runtime_folder(context.paths());
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(folder.value(), in_temp);
}

TEST(PrintCopy, APlantedLinkIsReplacedNeverWrittenThrough)
{
    TestContext context;
    context.add_plugin(std::make_unique<shell::OpenerPlugin>());
    fs::create_directories(context.paths().temp_dir);
    auto folder = orvel::ensure_runtime_folder(context.paths());
    ASSERT_TRUE(folder.ok());
    auto const victim = context.root() / "victim.txt";
    std::ofstream(victim) << "precious";
    // The link carries the very name that the title "Notes" produces, so the copy is bound to meet
    // it.
    fs::create_symlink(victim, folder.value() / "Notes.pdf");

    // Whether or not this machine has a PDF viewer, the copy is written first.
    (void)orvel::open_print_file(context, "Notes", pdf_file());
    std::ifstream kept(victim);
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "precious");
    // Checked before the size, because file_size follows links.
    EXPECT_FALSE(fs::is_symlink(folder.value() / "Notes.pdf"));
    // Four bytes is the copy; the eight bytes of "precious" would mean the other file was being
    // measured.
    EXPECT_EQ(fs::file_size(folder.value() / "Notes.pdf"), 4u);
}

TEST(PrintCopy, NeedsAnOpenerAndKeepsTheCopyWhenOpeningFails)
{
    // No opener plugin is added here, unlike in the test above, so the opening step has to fail.
    TestContext context;
    fs::create_directories(context.paths().temp_dir);
    auto opened = orvel::open_print_file(context, "Report", pdf_file());
    ASSERT_FALSE(opened.ok());
    // The copy was written before the opening was tried, and the failure does not remove it.
    EXPECT_TRUE(fs::exists(orvel::runtime_folder_location(context.paths()) / "Report.pdf"));
}
