/*
 * Covers the steps that turn a suggested download name into a path: choosing the folder, reducing
 * the name to a single plain component, and finding a path not yet in use. The functions are
 * called with plain values and a predicate for taken paths, so no file is created and the results
 * don't depend on the machine's disk.
 */
#include "shell/download_target.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace fs = std::filesystem;

TEST(DownloadTarget, TakesAnAbsoluteConfiguredFolderElseDownloadsInHome)
{
    EXPECT_EQ(shell::download_folder(std::string("/data/dl"), "/home/u"), fs::path("/data/dl"));
    // An unset, an empty and a relative setting are all treated as no setting.
    for (auto const& configured : {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("rel/dl")})
        EXPECT_EQ(shell::download_folder(configured, "/home/u"), fs::path("/home/u/Downloads"));
}

TEST(DownloadTarget, ReducesASuggestedNameToOnePlainFileName)
{
    struct Case {
        std::string suggested;
        std::string expected;
    };
    for (auto const& [suggested, expected] : std::initializer_list<Case>{
             {"orvel-backup-2026-01-02.orvel", "orvel-backup-2026-01-02.orvel"},
             {"../../.bashrc", "bashrc"},
             {"/etc/passwd", "passwd"},
             {"a\\b\\c.pdf", "c.pdf"},
             {"..", "download"},
             {"", "download"},
             {"dir/", "download"},
             {std::string("bad\nname\x01.pdf"), "badname.pdf"},
             {"  . hidden.epub", "hidden.epub"},
             {"trailing. . ", "trailing"},
             {"Über Bücher.pdf", "Über Bücher.pdf"},
         })
        EXPECT_EQ(shell::plain_download_name(suggested), expected) << suggested;
}

TEST(DownloadTarget, CutsALongNameAtACharacterBoundary)
{
    std::string long_name;
    for (int i = 0; i < 200; ++i)
        long_name += "é"; // two bytes each
    // The input is 400 bytes. A cut at exactly 255 would keep 127 whole characters and half of the
    // next, so an even length shows that no character was split.
    auto const name = shell::plain_download_name(long_name);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.size() % 2, 0u);
}

TEST(DownloadTarget, NeverAnswersAPathThatIsTaken)
{
    std::set<fs::path> taken{"/d/book.pdf", "/d/book (1).pdf", "/d/notes", "/d/archive.tar.gz", "/d/archive.tar (1).gz"};
    // The search asks this predicate about each candidate: book.pdf and book (1).pdf are taken, so
    // the answer is book (2).pdf. The number goes before the last extension only, hence
    // archive.tar (2).gz.
    auto const is_taken = [&](fs::path const& path) { return taken.count(path) > 0; };
    EXPECT_EQ(shell::free_download_path("/d", "new.pdf", is_taken), fs::path("/d/new.pdf"));
    EXPECT_EQ(shell::free_download_path("/d", "book.pdf", is_taken), fs::path("/d/book (2).pdf"));
    EXPECT_EQ(shell::free_download_path("/d", "notes", is_taken), fs::path("/d/notes (1)"));
    EXPECT_EQ(shell::free_download_path("/d", "archive.tar.gz", is_taken), fs::path("/d/archive.tar (2).gz"));
    // With every candidate taken, the search has to give up with no path instead of running
    // forever.
    EXPECT_EQ(shell::free_download_path("/d", "x.pdf", [](fs::path const&) { return true; }), std::nullopt);
}
