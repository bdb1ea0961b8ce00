// Number texts, the float -> integer rounding, the small numeric helpers, and the assertion
// statement's routing (without ever showing a box).
// Assertion statements are exercised here whatever the build type.
#undef NDEBUG
#include "support/my_sysutils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Each helper is checked against a table of inputs and expected results, with rows chosen at
// limits, ties and odd arguments, so a failing row is named by the value streamed after the check.
// The assertion part works differently: the handler is one process-wide slot, so its test swaps in
// a recording function, fires the macro and reads back what arrived in a shared record. That test
// must start with the default handler installed, and it puts the default back before it ends.
TEST(DecimalText, Table) {
    struct Case {
        int32_t value;
        const char* text;
    } const cases[] = {
        {0, "0"},
        {7, "7"},
        {-15, "-15"},
        {1000, "1000"},
        {-1, "-1"},
        {std::numeric_limits<int32_t>::max(), "2147483647"},
        {std::numeric_limits<int32_t>::min(), "-2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecimalText(c.value), c.text) << c.value;
        // The output overload must replace the whole string. With value 7 this longer text has to
        // end up as "7", with nothing left of the old tail.
        std::string reused = "stale text that is longer";
        DecimalText(c.value, reused);
        EXPECT_EQ(reused, c.text) << c.value;
    }
}

// The digit count is a minimum taken modulo 16, never a limit. For 255, a count of 20 becomes 4
// and pads to "00FF", while 1 still gives both digits.
TEST(HexText, Table) {
    struct Case {
        uint32_t value;
        int32_t digits;
        const char* text;
    } const cases[] = {
        {0, 0, "0"},
        {0, 1, "0"},
        {0, 3, "000"},
        {255, 4, "00FF"},
        {255, 20, "00FF"},  // only 20 mod 16 = 4 digits are asked for
        {255, 16, "FF"},    // 16 mod 16 = 0
        {255, 1, "FF"},     // never cut
        {0xABCDEF, 0, "ABCDEF"},
        {0xFFFFFFFFu, 0, "FFFFFFFF"},
        {0x1u, 15, "000000000000001"},
        {0x80000000u, 0, "80000000"},
        {0x2Au, -4, "2A"},  // a negative count asks for no padding
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexText(c.value, c.digits), c.text) << c.value << " / " << c.digits;
}

// Exact ties separate this rule from rounding away from zero: 2.5 must give 2 and 3.5 must give 4.
// The near ties 2.4999 and 2.5001 show that only an exact half looks at evenness.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double value;
        int32_t rounded;
    } const cases[] = {
        {0.5, 0},   {1.5, 2},   {2.5, 2},   {3.5, 4},     {-0.5, 0},  {-1.5, -2},
        {-2.5, -2}, {140.5, 140}, {141.5, 142}, {2.4999, 2}, {2.5001, 3}, {-7.6, -8},
        {511.5, 512}, {510.5, 510}, {0.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

TEST(ClampFloat, BoundsAreInclusiveAndOvershootIsNotReflected) {
    struct Case {
        float value, lo, hi;
        bool inside;
        float after;
    } const cases[] = {
        {5.0f, -70.0f, 570.0f, true, 5.0f},
        {-70.0f, -70.0f, 570.0f, true, -70.0f},
        {570.0f, -70.0f, 570.0f, true, 570.0f},
        {-70.5f, -70.0f, 570.0f, false, -70.0f},
        {1e9f, -70.0f, 570.0f, false, 570.0f},
        {-2.0f, 0.0f, -5.0f, false, 0.0f}, // an empty range: the lower bound is tested first
    };
    for (const Case& c : cases) {
        // ClampFloat changes its argument in place, so each row works on a copy and checks both
        // the result and the value left behind.
        float v = c.value;
        EXPECT_EQ(ClampFloat(v, c.lo, c.hi), c.inside) << c.value;
        EXPECT_EQ(v, c.after) << c.value;
    }
}

// A value that is already a power stays as it is, and zero gives 1. The last rows reach
// 0x80000000, the highest power that fits in 32 bits.
TEST(NextPowerOfTwo, Table) {
    struct Case {
        uint32_t value, power;
    } const cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64}, {65, 128}, {1000, 1024},
                       {0x40000001u, 0x80000000u}, {0x80000000u, 0x80000000u}};
    for (const Case& c : cases)
        EXPECT_EQ(NextPowerOfTwo(c.value), c.power) << c.value;
}

TEST(Check, PassingCheckReturns) {
    Check(true, "never shown");
    Check(true, std::string("never shown either"));
    SUCCEED(); // reaching this line is the assertion: a failed check would have ended the process
}

TEST(AssertionText, Format) {
    EXPECT_EQ(AssertionText("x > 0", "engine/Engine_DX.cpp", 42, 0x401A2B),
              "\"x > 0\" at file engine/Engine_DX.cpp, line 42, adress $401A2B");
    EXPECT_EQ(AssertionText("", "", 0, 0), "\"\" at file , line 0, adress $0");
    EXPECT_EQ(AssertionText("m", "f", -3, 0xFFFFFFFFu), "\"m\" at file f, line -3, adress $FFFFFFFF");
}

// The handler type is a plain function pointer without a context argument, so what it sees has to
// go into a global. The strings are copied, so they stay valid after the call.
struct SeenAssertion {
    int calls = 0;
    std::string message;
    std::string file;
    int32_t line = 0;
    uintptr_t address = 0;
};
SeenAssertion gSeen;

// It returns to the caller instead of ending the process, which lets the test go on after a failed
// assertion.
void RecordingHandler(const char* message, const char* file, int32_t line, uintptr_t address) {
    ++gSeen.calls;
    gSeen.message = message;
    gSeen.file = file;
    gSeen.line = line;
    gSeen.address = address;
}

TEST(AssertHandler, InstalledAtStartAndReplaceable) {
    EXPECT_EQ(GetAssertHandler(), &DefaultAssertHandler);
    EXPECT_FALSE(InstallAssertHandler()); // one is installed already: it stays

    const TAssertHandler previous = SetAssertHandler(&RecordingHandler);
    EXPECT_EQ(previous, &DefaultAssertHandler);
    EXPECT_FALSE(InstallAssertHandler());
    EXPECT_EQ(GetAssertHandler(), &RecordingHandler);

    gSeen = {};
    const int value = 3;
    VX_ASSERT(value == 3, "not taken");
    EXPECT_EQ(gSeen.calls, 0);
    // The macro has to stay on the very next line, or the expected line number no longer matches.
    const int32_t line = __LINE__ + 1;
    VX_ASSERT(value == 4, "value is four");
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.message, "value is four");
    EXPECT_EQ(gSeen.file, __FILE__);
    EXPECT_EQ(gSeen.line, line);
    EXPECT_NE(gSeen.address, 0u);

    // Clearing the slot is what lets InstallAssertHandler return true here. It also restores the
    // default for tests that run later.
    SetAssertHandler(nullptr);
    EXPECT_TRUE(InstallAssertHandler());
    EXPECT_EQ(GetAssertHandler(), &DefaultAssertHandler);
}

} // namespace
