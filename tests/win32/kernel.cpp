// Kernel services through the public API: files, the performance counter, processor count and
// thread affinity, the last error.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The steps share one file and run in order: each open relies on what the step before left on
// disk. The name is relative, so the file lands in the current directory.
TEST(Files, CreateWriteReadTruncateAndDelete) {
    const char* name = "win32_files_test.bin";
    const char first[] = "first line\r\n";
    const char second[] = "2nd";

    // Share mode 0 keeps the file exclusive while this handle is open, so it has to be closed
    // before the file is opened again below. CREATE_ALWAYS also succeeds over a file left by an
    // aborted run.
    HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // strlen leaves out the terminating null, so 12 bytes go out: ten characters, then CR and LF.
    ASSERT_TRUE(WriteFile(f, first, DWORD(std::strlen(first)), &written, nullptr));
    EXPECT_EQ(written, DWORD(std::strlen(first)));
    ASSERT_TRUE(CloseHandle(f));

    f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), DWORD(std::strlen(first)));
    char buf[64] = {};
    DWORD read = 0;
    // Asks for 64 bytes where 12 exist: a short read still succeeds, and only the count tells how
    // much of buf is valid.
    ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(std::string(buf, read), first);
    ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 0u) << "at the end, success with nothing read";
    CloseHandle(f);

    // CREATE_ALWAYS on an existing file starts it anew.
    f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Here the call succeeded, yet the last error is set: it tells a replaced file from a newly
    // made one.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(WriteFile(f, second, 3, &written, nullptr));
    CloseHandle(f);
    f = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // 3 and not 12: the old content was cut off, not merely overwritten at the front.
    EXPECT_EQ(GetFileSize(f, nullptr), 3u);
    CloseHandle(f);

    ASSERT_TRUE(DeleteFileA(name));
    f = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(f, INVALID_HANDLE_VALUE);
    // Read before the next DeleteFileA, whose own failure sets the last error again.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(name));
}

// CREATE_NEW makes a file only where there is none: an existing file is refused with
// ERROR_FILE_EXISTS and stays as it was.
TEST(Files, CreateNewRefusesAnExistingFile) {
    const char* name = "win32_create_new.bin";
    // Removes a leftover that would make the first CREATE_NEW fail. The result is ignored because
    // having nothing to delete is the normal case.
    DeleteFileA(name);
    HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, "kept", 4, &written, nullptr));
    CloseHandle(f);
    for (DWORD access : {DWORD(GENERIC_WRITE), DWORD(GENERIC_READ | GENERIC_WRITE)}) {
        // Without this reset the second round could pass on the error code left by the first.
        SetLastError(0);
        EXPECT_EQ(CreateFileA(name, access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    }
    f = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // Still the 4 bytes of "kept", so neither refused call truncated the file.
    EXPECT_EQ(GetFileSize(f, nullptr), 4u);
    CloseHandle(f);
    DeleteFileA(name);
}

TEST(Files, ReadingAndWritingNeedTheHandlesAccess) {
    const char* name = "win32_readonly_test.bin";
    HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buf[4];
    // Starts at a value that cannot be right, so the zero below shows that the failing call itself
    // reset the count.
    DWORD read = 99;
    // The file is empty, and with read access this would succeed with 0 bytes; the failure
    // therefore comes from the access alone.
    EXPECT_FALSE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read, 0u);
    CloseHandle(f);
    f = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 99;
    EXPECT_FALSE(WriteFile(f, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(written, 0u);
    CloseHandle(f);
    DeleteFileA(name);
}

// Moves from each origin, and the two refusals Windows has: a method it does not know, and a move
// before the start. A refused move leaves the position where it was.
TEST(Files, SetFilePointerMovesFromEachOriginAndRefusesBadMoves) {
    const char* name = "win32_seek_test.bin";
    HANDLE f = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, "0123456789", 10, &written, nullptr));
    // The rows run in order on one handle, and FILE_CURRENT rows start where the last successful
    // one ended: 4, 4+2=6, 10-3=7, 10+5=15, 15-15=0, 10-2=8, then 8-9=-1 is refused. Moving a row
    // changes what others expect.
    const struct {
        const char* name;
        LONG distance;
        bool useHigh;
        // Upper 32 bits of the distance. -1 extends the sign of a negative low half; with 0 there,
        // a low half of -2 would mean 4294967294 forward.
        LONG high;
        DWORD method;
        DWORD expected; // the new position, or INVALID_SET_FILE_POINTER
        DWORD error;    // when refused
    } cases[] = {
        {"from the start", 4, false, 0, FILE_BEGIN, 4, 0},
        {"on from there", 2, false, 0, FILE_CURRENT, 6, 0},
        {"back from the end", -3, false, 0, FILE_END, 7, 0},
        {"past the end", 5, false, 0, FILE_END, 15, 0},
        {"back to the start", -15, false, 0, FILE_CURRENT, 0, 0},
        {"64-bit, back from the end", -2, true, -1, FILE_END, 8, 0},
        {"before the start, from here", -9, false, 0, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {"before the start", -1, false, 0, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {"before the start, from the end", -11, false, 0, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {"64-bit, before the start", -11, true, -1, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
        {"method 3", 0, false, 0, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
        {"method 3 with a move", 2, false, 0, 3, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
        {"method ~0", 1, false, 0, 0xFFFFFFFFu, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
    };
    // The write of ten bytes left the pointer here.
    DWORD at = 10;
    for (const auto& c : cases) {
        // No row expects this value, so a refused move must set its own error to pass.
        SetLastError(12345);
        // A copy, because the call writes the upper half of the new position back through the
        // pointer and the table is const.
        LONG high = c.high;
        const DWORD got = SetFilePointer(f, c.distance, c.useHigh ? &high : nullptr, c.method);
        EXPECT_EQ(got, c.expected) << c.name;
        if (c.expected == INVALID_SET_FILE_POINTER) {
            EXPECT_EQ(GetLastError(), c.error) << c.name;
        } else {
            // Updated only after a successful move, so following a refusal the query below
            // compares with the old position.
            at = c.expected;
            if (c.useHigh) {
                EXPECT_EQ(high, 0) << c.name;
            }
        }
        // A move of 0 from the current position changes nothing and returns where the pointer is.
        EXPECT_EQ(SetFilePointer(f, 0, nullptr, FILE_CURRENT), at) << c.name << ": where it is now";
    }
    // Reading goes on from where the pointer stands.
    ASSERT_EQ(SetFilePointer(f, 3, nullptr, FILE_BEGIN), 3u);
    char buf[4] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(f, buf, 2, &read, nullptr));
    EXPECT_EQ(std::string(buf, read), "34");
    CloseHandle(f);
    DeleteFileA(name);
}

TEST(Counter, IsMonotonicAndAdvancesWithSleep) {
    LARGE_INTEGER freq{};
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    ASSERT_GT(freq.QuadPart, 0);
    LARGE_INTEGER prev{}, now{};
    ASSERT_TRUE(QueryPerformanceCounter(&prev));
    // Kept apart because the loop overwrites prev.
    const LONGLONG start = prev.QuadPart;
    for (int i = 0; i < 100000; ++i) {
        QueryPerformanceCounter(&now);
        // Equal readings are allowed: two calls may fall within the same tick.
        ASSERT_GE(now.QuadPart, prev.QuadPart);
        prev = now;
    }
    Sleep(30);
    QueryPerformanceCounter(&now);
    // Ticks divided by ticks per second give seconds. The bound is 20 ms for a 30 ms sleep, as
    // Sleep may wake slightly early; the loop's time counts too, which can only raise the result.
    EXPECT_GE(double(now.QuadPart - start) / double(freq.QuadPart), 0.020);
}

TEST(Processors, CountAndAffinityOfTheCallingThread) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    ASSERT_GE(info.dwNumberOfProcessors, 1u);
    // The processors the system has are not all the process's to run on (under taskset, say).
    DWORD_PTR processMask = 0, systemMask = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask));
    // Bit 0 stands for processor 0. A thread's mask must lie within its process's mask, so without
    // that bit the call below would fail.
    if ((processMask & 1) == 0)
        GTEST_SKIP() << "processor 0 is not ours to run on";
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), 1);
    // Zero means failure; anything else is the thread's former mask, needed to put it back.
    ASSERT_NE(previous, DWORD_PTR(0));
    // Going back returns the mask just set.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), previous), DWORD_PTR(1));
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0), DWORD_PTR(0)) << "an empty mask fails";
}

TEST(LastError, KeepsWhatWasSet) {
    // A nonzero code goes first, so that the 0 read afterwards must come from the second call.
    SetLastError(ERROR_MORE_DATA);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    SetLastError(0);
    EXPECT_EQ(GetLastError(), 0u);
}

} // namespace
