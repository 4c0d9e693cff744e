/*
 * Checks the embedded user interface against the build directory on disk, and the finished
 * application description against fixed values. The first test goes from disk to embedded assets
 * and then compares the counts, so neither side can hold a file the other lacks.
 */
#include "description/application_description.h"
#include "shell/asset_resolver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps the bytes as they are on disk.
shell::Bytes read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return shell::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}

TEST(EmbeddedAssets, EveryFileOfTheUiBuildUnpacksToItsExactBytes)
{
    std::filesystem::path const ui_dir = UI_BUILD_DIR;
    size_t files = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(ui_dir)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        // Asset paths start with a slash and are relative to the build directory: css/a.css below
        // it is looked up as /css/a.css.
        auto path = "/" + std::filesystem::relative(entry.path(), ui_dir).generic_string();
        auto resolved = shell::resolve_asset(orvel::embedded_assets(), path);
        // An unknown path resolves to the index page instead of failing, so only this flag shows
        // that a file is missing.
        ASSERT_FALSE(resolved.fell_back_to_index) << path << " is not embedded";
        auto unpacked = shell::unpack_asset(*resolved.asset);
        ASSERT_TRUE(unpacked.ok()) << unpacked.error();
        EXPECT_EQ(unpacked.value(), read_file(entry.path())) << path;
    }
    EXPECT_EQ(files, orvel::embedded_assets().size());
    // With an empty build directory and no assets the counts would agree at 0, so this demands at
    // least one file.
    EXPECT_GT(files, 0u);
}

TEST(ApplicationDescription, HasTheIdentityWindowAndIcon)
{
    auto description = orvel::build_application_description();
    ASSERT_TRUE(description.ok());
    EXPECT_EQ(description->identity.product_name, "Orvel");
    EXPECT_EQ(description->identity.version, "0.1.6");
    EXPECT_EQ(description->identity.identifier, "com.mardenkeep.orvel-reader");
    ASSERT_EQ(description->windows.size(), 1u);
    auto const& window = description->windows.front();
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Orvel");
    EXPECT_EQ(window.page, "index.html");
    // The page shown when the window's page keeps dying must be there in every build.
    EXPECT_FALSE(shell::resolve_asset(description->assets, "/" + window.stopped_page).fell_back_to_index) << window.stopped_page;
    EXPECT_EQ(window.inner_width, 800.0);
    EXPECT_EQ(window.inner_height, 600.0);
    EXPECT_TRUE(window.resizable);
    EXPECT_EQ(description->icon.width, 32);
    // 32 x 32 pixels of 4 bytes each make 4096.
    EXPECT_EQ(description->icon.rgba.size(), 4096u);
    ASSERT_FALSE(description->page_scripts.empty());
    EXPECT_NE(description->page_scripts.front().find("__SHELL_IPC__"), std::string::npos);
}
