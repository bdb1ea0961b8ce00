// Presents of only what changed (and fills of only what is not yet the fill's value) show exactly
// the frames whole presents show: a long randomized run of draws, fills, locks, GDI, resizes,
// losses, windowed presents and flips, captured as it goes, against the same run with whole
// presents. On the headless host, whose windows take what is presented only when captured, so
// that presents that pile up between captures are covered too.
#include "tests/ddraw/controls/RandomPresents.h"

#include <gtest/gtest.h>

namespace {

TEST(PartialPresents, EveryCapturedFrameEqualsTheWholePresentsFrame) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const std::string failure = randompresents::Compare(seed, 500, "headless");
        EXPECT_TRUE(failure.empty()) << failure;
    }
}

} // namespace
