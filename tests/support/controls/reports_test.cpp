// Error reports, failed checks and assertions on the headless host, which records message boxes
// and answers them at once; a log on a full disk or with a FIFO or a device at its name; placement
// in a work area that does not start at the screen origin, and the show command a window starts
// with.
#include "support/my_sysutils.h"
#include "support/winstuff_light.h"

#include "platform/testing/Testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A disk that is full after `bytes` of a file, for this process: a write beyond fails with an
// error (the signal such a write raises is ignored).
void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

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

// The disk fills up once the log is open (a file-size limit, on a folder of the test's own): the
// write fails and the program ends with its input/output error.
TEST_F(ReportsDeathTest, WriteFailureOnAnOpenLogEndsTheProgram) {
    char tmpl[] = "full-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string log = std::string(tmpl) + "/errorlog.txt";
    EXPECT_EXIT(
        {
            LimitFileSize(200); // the log's first 200 bytes fit, the rest do not
            WriteLog(log, std::string(1000, 'x'));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(IOErrorExitCode), "input/output error");
    std::filesystem::remove_all(tmpl);
}

// Whatever is planted at the log's name that is not a file is left alone, and the report neither
// blocks nor fails: a FIFO (with or without a reader), a device, a folder.
TEST_F(Reports, ALogThatIsNoFileIsSkippedWithoutBlocking) {
    char tmpl[] = "planted-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    alarm(20); // a blocked open ends the test instead of hanging it
    for (const std::string& name : {dir + "/fifo", std::string("/dev/null"), dir + "/folder"}) {
        SCOPED_TRACE(name);
        WriteLog(name, "skipped");
    }
    const int reader = ::open((dir + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteLog(dir + "/fifo", "skipped");
    char buf[16];
    EXPECT_LE(::read(reader, buf, sizeof buf), 0) << "nothing was written into the FIFO";
    ::close(reader);
    alarm(0);
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    std::filesystem::remove_all(dir);
}

// The report itself with a FIFO at "errorlog.txt": its box is still shown.
TEST_F(Reports, ReportWithAFifoAtTheLogStillShowsTheBox) {
    ASSERT_EQ(mkfifo("errorlog.txt", 0600), 0);
    alarm(20);
    ReportError("shown all the same");
    alarm(0);
    ASSERT_EQ(vxtest::MessageBoxes().size(), 1u);
    EXPECT_EQ(vxtest::MessageBoxes()[0].text, "shown all the same");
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

// The show command is what tells a maximised start from a plain one: the style and the size come
// out the same either way, since a window made with WS_MAXIMIZE is already maximised.
TEST(PlacementControls, TheWindowIsShownAsItsFlagsAndShowModeSay) {
    struct Case {
        const char* name;
        TWindowFlags styles;
        uint8_t showMode;
        int command;
    } const cases[] = {
        {"maximised", 15 | wfMaximized, 2, SW_SHOWMAXIMIZED},
        {"maximised at the origin", wfMaximized, 1, SW_SHOWMAXIMIZED},
        {"plain", 15, 2, SW_SHOW},
        {"hidden, maximised or not", 15 | wfMaximized, 0, SW_HIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::Reset();
        vxtest::RecordCalls(true);
        HWND wnd = CreateAppWindow(c.name, DefWindowProcA, c.styles, c.showMode, 0.5f);
        vxtest::RecordCalls(false);
        ASSERT_NE(wnd, nullptr);
        const std::vector<vxtest::Call> shows = vxtest::CallsOf("ShowWindow");
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ(shows[0].flags, uint32_t(c.command));
        DestroyWindow(wnd);
    }
    vxtest::Reset();
}

} // namespace
