#include "painting_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using shell::webkitgtk::should_switch_to_cpu_painting;

namespace {

class PaintingChoice : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvel-dri-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path with_nodes(std::initializer_list<char const*> names)
    {
        for (auto const* name : names)
            std::ofstream(m_folder / name).put('\0');
        return m_folder;
    }

    std::filesystem::path m_folder;
};

TEST_F(PaintingChoice, SwitchesToCpuPaintingOnlyWithoutAGpuRenderNodeAndWithoutTheUsersOwnSetting)
{
    struct Case {
        char const* what;
        std::optional<std::string> chosen;
        std::initializer_list<char const*> nodes;
        bool switches;
    };
    Case const cases[] = {
        { "no render node", std::nullopt, {}, true },
        { "a display card without a render node", std::nullopt, { "card0" }, true },
        { "a GPU render node", std::nullopt, { "card0", "renderD128" }, false },
        { "the user asked for the GPU", "0", {}, false },
        { "the user already asked for the CPU", "1", { "renderD128" }, false },
    };
    for (auto const& c : cases) {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directory(m_folder);
        EXPECT_EQ(should_switch_to_cpu_painting(c.chosen, with_nodes(c.nodes)), c.switches) << c.what;
    }
}

TEST_F(PaintingChoice, AMissingDeviceFolderMeansNoGpu)
{
    EXPECT_TRUE(should_switch_to_cpu_painting(std::nullopt, m_folder / "absent"));
}

}
