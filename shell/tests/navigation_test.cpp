/*
 * Checks which addresses the page may navigate to: the app's own origin, its blobs and the two
 * about documents pass, while look-alike hosts, other schemes and blobs of another origin are
 * refused.
 */
#include "shell/origin.h"

#include <gtest/gtest.h>

TEST(Navigation, StaysOnTheAppOriginAndItsOwnFrameDocuments)
{
    for (auto const* allowed : {"orvel://app/index.html", "orvel://app", "orvel://app/x?y#z", "about:blank",
             "about:srcdoc", "blob:orvel://app/1234"})
        EXPECT_TRUE(shell::navigation_allowed(allowed)) << allowed;
    for (auto const* refused : {"https://example.com/", "http://127.0.0.1/", "file:///etc/passwd",
             "orvel://app.evil/", "orvel://other/index.html", "blob:https://x/1", "data:text/html,hi", "javascript:1"})
        EXPECT_FALSE(shell::navigation_allowed(refused)) << refused;
}
