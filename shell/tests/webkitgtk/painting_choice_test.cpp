#include "painting_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

using shell::webkitgtk::choose_painting;
using shell::webkitgtk::has_gpu_render_node;

namespace {

constexpr char SWITCH[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

TEST(PaintingChoice, OnlyARenderNodeCountsAsAGpu)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvel-dri-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::path const folder = pattern;
    struct Case {
        char const* what;
        std::initializer_list<char const*> nodes;
        bool gpu;
    };
    Case const cases[] = {
        { "no device at all", {}, false },
        { "a display card without a render node", { "card0" }, false },
        { "a render node", { "card0", "renderD128" }, true },
    };
    for (auto const& c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        for (auto const* name : c.nodes)
            std::ofstream(folder / name).put('\0');
        EXPECT_EQ(has_gpu_render_node(folder), c.gpu) << c.what;
    }
    EXPECT_FALSE(has_gpu_render_node(folder / "absent")) << "a machine without the device folder";
    std::filesystem::remove_all(folder);
}

// The choice writes the switch the web processes read; the user's own value is never overwritten.
TEST(PaintingChoice, TheUsersOwnSettingStandsAndTheProgramsChoiceReachesTheWebProcesses)
{
    struct Case {
        std::optional<std::string> set;
        bool on_cpu;
        std::string after;
    };
    bool const gpu = has_gpu_render_node("/dev/dri");
    Case const cases[] = {
        { "0", false, "0" },
        { "1", true, "1" },
        { std::nullopt, !gpu, gpu ? "" : "1" },
    };
    for (auto const& c : cases) {
        if (c.set)
            setenv(SWITCH, c.set->c_str(), 1);
        else
            unsetenv(SWITCH);
        EXPECT_EQ(choose_painting(), c.on_cpu) << c.set.value_or("unset");
        char const* after = std::getenv(SWITCH);
        EXPECT_EQ(after ? std::string(after) : std::string(), c.after) << c.set.value_or("unset");
    }
    unsetenv(SWITCH);
}

}
