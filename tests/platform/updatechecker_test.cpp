// The update feed's newest version and the version order.
#include "platform/UpdateChecker.h"

#include <gtest/gtest.h>

TEST (UpdateChecker, NewestVersionIsTheHighestItemTitleVersion)
{
    // The channel's own title holds the highest number, 9.9.9, but lies outside the items and must
    // not win; 1.2.0 has to be picked out of the words around it.
    const char* feed = R"(<rss><channel><title>Updates 9.9.9</title>
        <item><title>Version 1.0.41</title></item>
        <item><title>Version 1.0.9 (old)</title></item>
        <item><title>Prismal Rimfold 1.2.0 beta</title></item>
        <item><title>No number</title></item></channel></rss>)";
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed (feed), "1.2.0");
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed ("<rss><item><title>1.</title></item>"), "1");
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed (""), "");
    EXPECT_EQ (sx::UpdateChecker::newestVersionInFeed ("<item><title>unterminated"), "");

    struct Case
    {
        const char *a, *b;
        int sign;
    };
    // Parts compare as numbers, so 1.0.9 is below 1.0.41 although text order would put it above. A
    // part left out counts as 0, which makes 1.0 equal to 1.0.0.
    const Case cases[] = { { "1.0.41", "1.0.41", 0 }, { "1.0.42", "1.0.41", 1 }, { "1.0.9", "1.0.41", -1 },
                           { "1.1", "1.0.99", 1 },    { "1.0", "1.0.0", 0 },     { "2", "10", -1 } };
    for (auto& c : cases)
    {
        const int r = sx::UpdateChecker::compareVersions (c.a, c.b);
        EXPECT_EQ ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}
