// Error reports, failed checks and assertions on the headless host, which records message boxes
// and answers them at once; placement in a work area that does not start at the screen origin.
#include "support/my_sysutils.h"
#include "support/winstuff_light.h"

#include "platform/testing/Testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadWhole(const char* name) {
    // Binary mode keeps "\r\n" as two bytes, so the tests can compare line ends exactly. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const UINT kStopBox = MB_ICONHAND | MB_OK;

// Two things outlive a test here: the host's record of message boxes and errorlog.txt in the
// current directory. Both are cleared before each test, so box counts start from zero.
class Reports : public ::testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        // Does nothing when the path is absent, and also removes the directory that one test puts
        // in the log's place.
        std::filesystem::remove_all("errorlog.txt");
    }
    void TearDown() override { std::filesystem::remove_all("errorlog.txt"); }
};

TEST_F(Reports, ReportWritesTheLogAndShowsAStopBox) {
    ReportError("CreateSurface:: DirectDraw does not have enough memory to perform the operation.");
    EXPECT_EQ(ReadWhole("errorlog.txt"),
              "CreateSurface:: DirectDraw does not have enough memory to perform the operation.\r\n");
    // ASSERT rather than EXPECT: it leaves the test before an empty record would be indexed.
    ASSERT_EQ(vxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(vxtest::MessageBoxes()[0],
              (vxtest::MessageBoxRecord{"CreateSurface:: DirectDraw does not have enough memory to perform "
                                        "the operation.",
                                        "Error", kStopBox}));
}

// The first text is the longer one on purpose: were the file overwritten without being cut, its
// tail would follow "second\r\n".
TEST_F(Reports, SecondReportReplacesTheFirst) {
    ReportError("first report, the longer of the two");
    ReportError("second");
    EXPECT_EQ(ReadWhole("errorlog.txt"), "second\r\n");
    ASSERT_EQ(vxtest::MessageBoxes().size(), 2u);
    EXPECT_EQ(vxtest::MessageBoxes()[1].text, "second");
}

TEST_F(Reports, EmptyReport) {
    ReportError("");
    EXPECT_EQ(ReadWhole("errorlog.txt"), "\r\n");
    ASSERT_EQ(vxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(vxtest::MessageBoxes()[0], (vxtest::MessageBoxRecord{"", "Error", kStopBox}));
}

TEST_F(Reports, LogThatCannotBeCreatedStillShowsTheBox) {
    // A directory holding the log's name makes creating the file fail, yet the box must still
    // appear.
    std::filesystem::create_directory("errorlog.txt");
    ReportError("still shown");
    EXPECT_TRUE(std::filesystem::is_directory("errorlog.txt"));
    ASSERT_EQ(vxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(vxtest::MessageBoxes()[0].text, "still shown");
}

TEST_F(Reports, PassingCheckShowsNothing) {
    Check(true, "DrawPrimitiveUP: Device not created");
    EXPECT_TRUE(vxtest::MessageBoxes().empty());
}

using ReportsDeathTest = Reports;

// EXPECT_EXIT runs the block in a child process, whose recorded boxes the parent cannot see, so
// the text is matched on standard error. The DeathTest suffix makes GoogleTest run this suite
// ahead of the ordinary ones.
TEST_F(ReportsDeathTest, FailedCheckShowsItsBoxAndEndsAtOnce) {
    // The headless host echoes every box on standard error as "[message box] caption: text".
    EXPECT_EXIT(
        {
            Check(false, "DrawText: FontID out of range");
            std::fprintf(stderr, "went on after the check\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(CheckFailedExitCode),
        "\\[message box\\] Assertion failed: DrawText: FontID out of range");
}

// The address differs between builds and runs, so the pattern asks only for "$" and uppercase hex
// digits.
TEST_F(ReportsDeathTest, FailedAssertionShowsPlaceAndAddress) {
    EXPECT_EXIT(
        {
            AssertionFailed("Count > 0", "text/TextBuffer.cpp", 77);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(CheckFailedExitCode),
        "Assertion failed: \"Count > 0\" at file text/TextBuffer\\.cpp, line 77, adress \\$[0-9A-F]+");
}

TEST_F(ReportsDeathTest, WriteFailureOnAnOpenLogEndsTheProgram) {
    // The device accepts the file's creation and refuses every byte written to it.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    // Unlike a failed creation, which is passed over, a failed write must end the process.
    EXPECT_EXIT(
        {
            WriteLog("/dev/full", "no room");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(IOErrorExitCode), "input/output error");
}

// Half of 800 x 600 is 400 x 300, which leaves margins of (800 - 400) / 2 = 200 and (600 - 300) /
// 2 = 150. The area's own offset of 100, 40 is not added; with it the corner would be 300, 190.
TEST(PlacementControls, CentringIsMeasuredFromTheScreenOrigin) {
    vxtest::MachineProfile profile;
    profile.workArea = RECT{100, 40, 900, 640}; // 800 x 600, not at the origin
    vxtest::Reset(profile);
    RECT r;
    PlaceInWorkArea(true, 0.5f, r);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.bottom, 450);

    // At scale 1.0 the margins are zero, so the window starts at 0, 0 and not at 100, 40.
    HWND wnd = CreateAppWindow("work area", DefWindowProcA, 15, 2, 1.0f);
    ASSERT_NE(wnd, nullptr);
    RECT w;
    ASSERT_TRUE(GetWindowRect(wnd, &w));
    EXPECT_EQ(w.left, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.right, 800);
    EXPECT_EQ(w.bottom, 600);
    DestroyWindow(wnd);
    // Puts the default profile back, as the host's state is shared with later tests.
    vxtest::Reset();
}

} // namespace
