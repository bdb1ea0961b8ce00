// The high-resolution timer: the tick conversion on its own, and the real counter path.
#include "support/winstuff_light.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(TicksToMicroseconds, Conversions) {
    struct Case {
        int64_t ticks, frequency;
        double micros;
    } const cases[] = {
        {3579545, 3579545, 1000000.0},
        {0, 3579545, 0.0},
        {1, 3579545, 1000000.0 / 3579545.0}, // fractions of a microsecond remain
        {-3579545, 3579545, -1000000.0},
        {3000000000LL, 3000000000LL, 1000000.0},
        {9223372036854LL, 1000000000LL, 9223372036.854}, // the largest that fits
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TicksToMicroseconds(c.ticks, c.frequency), c.micros) << c.ticks;
}

TEST(TicksToMicroseconds, ProductWrapsBeyondItsRange) {
    // 9 223 372 036 855 ticks x 1 000 000 passes 2^63 - 1 and wraps to a negative product.
    EXPECT_LT(TicksToMicroseconds(9223372036855LL, 1000000000LL), 0.0);
}

TEST(Timer, CounterIsAvailableAndRefreshedByReading) {
    int64_t count = -1;
    ReadCounter(count);
    EXPECT_TRUE(CounterAvailable);
    EXPECT_GT(CounterFrequency, 0);
    EXPECT_GE(count, 0);
    EXPECT_GE(ProcessorCount, 1u);
}

TEST(Timer, ElapsedAdvancesLast) {
    int64_t last = 0, now = 0;
    ReadCounter(last);
    const int64_t start = last;
    const double first = ElapsedMicroseconds(&last, &now);
    EXPECT_GE(first, 0.0);
    EXPECT_EQ(last, now);
    EXPECT_GE(now, start);
    EXPECT_DOUBLE_EQ(first, TicksToMicroseconds(now - start, CounterFrequency));

    // Same Last again: only the time since the first call, since Last was advanced.
    const int64_t firstNow = now;
    const double second = ElapsedMicroseconds(&last, &now);
    EXPECT_GE(now, firstNow);
    EXPECT_EQ(last, now);
    EXPECT_DOUBLE_EQ(second, TicksToMicroseconds(now - firstNow, CounterFrequency));
}

TEST(Timer, MissingReadingsUseTheModuleState) {
    const int64_t savedLast = LastCount, savedNow = NowCount;
    LastCount = 0;
    // No Last: measured from the counter's origin, and the module's own Last advances.
    int64_t now = 0;
    const double sinceOrigin = ElapsedMicroseconds(nullptr, &now);
    EXPECT_GT(now, 0);
    EXPECT_DOUBLE_EQ(sinceOrigin, TicksToMicroseconds(now, CounterFrequency));
    EXPECT_EQ(LastCount, now);

    // No Now: the module's own Now receives the reading.
    int64_t last = now;
    ElapsedMicroseconds(&last, nullptr);
    EXPECT_EQ(last, NowCount);
    EXPECT_GE(NowCount, now);
    LastCount = savedLast;
    NowCount = savedNow;
}

TEST(Timer, WithoutCounterNothingIsRead) {
    const bool saved = CounterAvailable;
    CounterAvailable = false;
    int64_t last = 12345, now = 678;
    EXPECT_EQ(ElapsedMicroseconds(&last, &now), 0.0);
    EXPECT_EQ(last, 12345);
    EXPECT_EQ(now, 678);
    CounterAvailable = saved;
}

} // namespace
