// The demo left running for a long time with everything a user and the machine do to it: window
// resizes, mode switches through the keys (every width, windowed and back), lost surfaces, desktop
// mode changes and now and then a failing surface creation. Every pass of the main loop must end
// in a handled state, the program never stops, nothing stays alive after the shutdown and the
// memory stays flat. VX_SOAK_FRAMES sets the length (the default suite runs a short form; the long
// one is its own test).
#include "app/Vellux2.h"
#include "platform/testing/Testing.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

long ResidentKB() {
    // Freed blocks the allocator still holds are no growth of the program's: they go back first.
    // A mode's buffers are megabytes, and whether the allocator keeps one depends on when it was
    // freed.
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

// AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing there (its
// leak check at exit speaks instead).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeMeans = false;
#else
constexpr bool kResidentSizeMeans = true;
#endif

long SoakFrames() {
    const char* text = std::getenv("VX_SOAK_FRAMES");
    const long n = text ? std::atol(text) : 0;
    return n > 0 ? n : 6000;
}

TEST(Soak, EverythingAtOnceForManyFrames) {
    vxtest::Reset();
    vxtest::SetInstantSleep(true);
    vxtest::UseTestClock(true);
    const std::filesystem::path config = std::filesystem::current_path() / "soak-config";
    std::filesystem::remove_all(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ASSERT_TRUE(StartVellux());

    const long frames = SoakFrames();
    const UINT keys[] = {'1', '2', '3', '4', VK_SPACE};
    long baseline = 0;
    int switches = 0, losses = 0, desktopChanges = 0, faults = 0, outcomesNotOk = 0;
    for (long i = 1; i <= frames; ++i) {
        vxtest::AdvanceClock(16 * (vxtest::CounterTicksPerSecond / 1000));
        MainLoopPass();
        ASSERT_FALSE(Quitting) << "the program stopped at pass " << i;
        ASSERT_NE(Engine, nullptr);
        ASSERT_LE(Engine->FrameState, prLost);
        outcomesNotOk += Engine->FrameState != prOk;
        if (i % 300 == 0 && Engine->Settings.Windowed)
            SetWindowPos(MainWnd, nullptr, 0, 0, 400 + int(i % 7) * 60, 300 + int(i % 5) * 50,
                         SWP_NOMOVE | SWP_NOZORDER);
        // A mode switch every 500 passes; in the first 1000 every 100, so that every mode has been
        // visited (and its surfaces' memory once taken) before the memory is first read.
        if (i % (i <= 1000 ? 100 : 500) == 0) {
            vxtest::PressKey(MainWnd, keys[switches % 5]);
            ++switches;
        }
        if (i % 700 == 0) {
            vxtest::LoseSurfaces();
            ++losses;
        }
        if (i % 1100 == 0) {
            vxtest::ChangeDesktopMode(1024, 768, desktopChanges % 2 == 0 ? 16 : 32);
            ++desktopChanges;
        }
        if (i % 1300 == 0) {
            vxtest::InjectFault("CreateSurface", DDERR_OUTOFMEMORY, 1);
            ++faults;
        }
        if (i % 1000 == 0) vxtest::ClearMessageBoxes(); // the record of the boxes the failures showed
        if (i == 1000) baseline = ResidentKB();
    }
    const long grown = ResidentKB() - baseline;

    // Whatever the last event was, the next successful switch brings the program back.
    vxtest::ClearFaults();
    vxtest::PressKey(MainWnd, VK_SPACE);
    for (int i = 0; i < 20; ++i)
        MainLoopPass();
    EXPECT_TRUE(Engine->Initialized);
    EXPECT_EQ(Engine->FrameState, prOk);

    StopVellux();
    EXPECT_EQ(vxtest::LiveObjects(), 0);
    EXPECT_EQ(vxtest::LiveGdiObjects(), 0);
    if (kResidentSizeMeans && frames >= 2000) {
        EXPECT_LT(grown, 1024) << "resident memory grew by " << grown << " KB after the first 1000 passes";
    }
    std::printf("soak: %ld passes, %d switches, %d losses, %d desktop changes, %d injected failures, "
                "%d passes not ending in 0, resident growth %ld KB\n",
                frames, switches, losses, desktopChanges, faults, outcomesNotOk, grown);
    std::filesystem::remove_all(config);
}

} // namespace
