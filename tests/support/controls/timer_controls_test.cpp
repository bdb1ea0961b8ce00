// The high-resolution timer on the stand-in's kernel: what one reading asks of the system (the
// thread's affinity around the counter, the frequency again) on machines of one and of several
// processors, and a counter that goes away after start-up.
#include "platform/testing/Testing.h"
#include "support/winstuff_light.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TimerControls : public testing::Test {
  protected:
    void SetUp() override { vxtest::Reset(); }
    void TearDown() override {
        ProcessorCount = savedProcessors;
        vxtest::Reset();
        int64_t count = 0;
        ReadCounter(count); // the module's frequency state as the machine has it again
    }
    const uint32_t savedProcessors = ProcessorCount;
};

TEST_F(TimerControls, AReadingIsPinnedToProcessorZeroOnlyWithSeveralProcessors) {
    for (uint32_t processors : {1u, 2u, 8u}) {
        SCOPED_TRACE(processors);
        ProcessorCount = processors;
        vxtest::RecordCalls(true);
        vxtest::ClearCalls();
        int64_t count = 0;
        ReadCounter(count);
        vxtest::RecordCalls(false);
        const std::vector<vxtest::Call> calls = vxtest::Calls();
        std::vector<std::string> ops;
        for (const vxtest::Call& c : calls)
            ops.emplace_back(c.operation);
        if (processors == 1) {
            // The affinity is never touched; the frequency is asked for again before the count.
            EXPECT_EQ(ops,
                      (std::vector<std::string>{"QueryPerformanceFrequency", "QueryPerformanceCounter"}));
            continue;
        }
        ASSERT_EQ(ops, (std::vector<std::string>{"SetThreadAffinityMask", "QueryPerformanceFrequency",
                                                 "QueryPerformanceCounter", "SetThreadAffinityMask"}));
        EXPECT_EQ(calls[0].flags, 1u);                       // processor 0
        EXPECT_EQ(calls[3].flags, uint32_t(calls[0].result)); // then the mask it had before
    }
}

TEST_F(TimerControls, EveryReadingAsksForTheFrequencyAgain) {
    int64_t count = 0;
    ReadCounter(count);
    ASSERT_TRUE(CounterAvailable);
    vxtest::SetPerformanceCounterPresent(false);
    ReadCounter(count);
    EXPECT_FALSE(CounterAvailable);
    int64_t last = 5, now = 7;
    EXPECT_EQ(ElapsedMicroseconds(&last, &now), 0.0);
    EXPECT_EQ(last, 5);
    vxtest::SetPerformanceCounterPresent(true);
    ReadCounter(count);
    EXPECT_TRUE(CounterAvailable);
    EXPECT_EQ(CounterFrequency, vxtest::CounterTicksPerSecond);
}

} // namespace
