/*
 * Checks how the presence of a GPU render node and the user's environment variable together decide
 * the way of painting. Temporary folders holding plain files stand in for the device folder, so
 * the results do not depend on the machine's hardware. The second test walks through both GPU
 * states with the variable unset, "1" and "0", and looks at the returned choice as well as at what
 * is left in the environment.
 */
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
        // Rebuilding the folder keeps the nodes of one case out of the next; on the first pass it
        // just replaces the empty folder from mkdtemp.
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
// Without a GPU, layers are composited through GL only when the user has Skia paint through it.
TEST(PaintingChoice, TheUsersOwnSettingStandsAndTheProgramsChoiceReachesTheWebProcesses)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvel-dri-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::filesystem::path const with_gpu = pattern;
    std::ofstream(with_gpu / "renderD128").put('\0');
    // This path is never created, and the test above shows that an absent folder counts as having
    // no GPU.
    std::filesystem::path const without_gpu = with_gpu / "absent";
    struct Case {
        bool gpu;
        std::optional<std::string> set;
        bool on_cpu;
        bool composited;
        // The variable's value after the call, where an empty string stands for unset.
        std::string after;
    };
    // With no GPU and nothing set, the call picks the CPU and writes "1"; with a GPU and nothing
    // set, it leaves the variable unset. A GPU together with "1" is the one row that both paints
    // on the CPU and composites.
    Case const cases[] = {
        { false, std::nullopt, true, false, "1" },
        { false, "1", true, false, "1" },
        { false, "0", false, true, "0" },
        { true, std::nullopt, false, true, "" },
        { true, "1", true, true, "1" },
        { true, "0", false, true, "0" },
    };
    for (auto const& c : cases) {
        std::string const what = std::string(c.gpu ? "a GPU, " : "no GPU, ") + c.set.value_or("unset");
        // The environment outlives each pass, so an unset case has to clear it: the "0" of the
        // third row would otherwise pass for the user's setting in the fourth.
        if (c.set)
            setenv(SWITCH, c.set->c_str(), 1);
        else
            unsetenv(SWITCH);
        auto const painting = choose_painting(c.gpu ? with_gpu : without_gpu);
        EXPECT_EQ(painting.on_cpu, c.on_cpu) << what;
        EXPECT_EQ(painting.composited, c.composited) << what;
        char const* after = std::getenv(SWITCH);
        EXPECT_EQ(after ? std::string(after) : std::string(), c.after) << what;
    }
    // Later tests in the same process would otherwise inherit the "0" of the last row.
    unsetenv(SWITCH);
    std::filesystem::remove_all(with_gpu);
}

}
