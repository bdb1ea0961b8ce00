// Presents of only what changed (and fills of only what is not yet the fill's value) show exactly
// the frames whole presents show: a long randomized run of draws, fills, locks, GDI, resizes,
// losses, windowed presents and flips, captured as it goes, against the same run with whole
// presents. On the headless host, whose windows take what is presented only when captured, so
// that presents that pile up between captures are covered too; on a 32-bit and a 16-bit desktop.
#include "tests/ddraw/controls/RandomPresents.h"

#include <gtest/gtest.h>

namespace {

TEST(PartialPresents, EveryCapturedFrameEqualsTheWholePresentsFrame) {
    struct Case {
        uint32_t seed;
        DWORD desktopBpp;
    } cases[] = {{1, 32}, {2, 32}, {3, 32}, {4, 16}, {5, 16}};
    for (const Case& c : cases) {
        const std::string failure = randompresents::Compare(c.seed, 500, "headless", c.desktopBpp);
        EXPECT_TRUE(failure.empty()) << c.desktopBpp << "-bit desktop, " << failure;
    }
}

} // namespace
