#include "shell/page_restart.h"

#include <gtest/gtest.h>

using shell::PageEnd;
using shell::PageRestarts;
using namespace std::chrono_literals;

namespace {

PageRestarts::Clock::time_point at(std::chrono::milliseconds offset) { return PageRestarts::Clock::time_point{} + 1h + offset; }

}

TEST(PageRestarts, ReloadsThePageMarkedWithTheReasonAtTheFirstEnd)
{
    struct Case {
        PageEnd reason;
        char const* address;
    };
    for (auto const& [reason, address] : {Case{PageEnd::crashed, "orvel://app/index.html?restarted=crashed"},
             Case{PageEnd::out_of_memory, "orvel://app/index.html?restarted=memory"},
             Case{PageEnd::ended_by_host, "orvel://app/index.html?restarted=ended"}}) {
        PageRestarts restarts("index.html", "stopped.html");
        EXPECT_EQ(restarts.address_after(reason, at(0ms)), address);
    }
}

TEST(PageRestarts, ShowsTheStoppedPageWhenTheNextEndComesWithinAMinute)
{
    PageRestarts restarts("index.html", "stopped.html");
    EXPECT_EQ(restarts.address_after(PageEnd::crashed, at(0ms)), "orvel://app/index.html?restarted=crashed");
    EXPECT_EQ(restarts.address_after(PageEnd::out_of_memory, at(59'999ms)), "orvel://app/stopped.html?reason=memory");
    // Each end counts from the one before it: a page that keeps dying keeps the stopped page.
    EXPECT_EQ(restarts.address_after(PageEnd::crashed, at(119'000ms)), "orvel://app/stopped.html?reason=crashed");
}

TEST(PageRestarts, RestartsAgainOnceAMinuteHasPassedSinceTheLastEnd)
{
    PageRestarts restarts("index.html", "stopped.html");
    restarts.address_after(PageEnd::crashed, at(0ms));
    EXPECT_EQ(restarts.address_after(PageEnd::crashed, at(60'000ms)), "orvel://app/index.html?restarted=crashed");
    EXPECT_EQ(restarts.address_after(PageEnd::crashed, at(200'000ms)), "orvel://app/index.html?restarted=crashed");
}
