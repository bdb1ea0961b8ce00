// Kernel services through the public API: files, the performance counter, processor count and
// thread affinity, the last error.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Files, CreateWriteReadTruncateAndDelete) {
    const char* name = "win32_files_test.bin";
    const char first[] = "first line\r\n";
    const char second[] = "2nd";

    HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, first, DWORD(std::strlen(first)), &written, nullptr));
    EXPECT_EQ(written, DWORD(std::strlen(first)));
    ASSERT_TRUE(CloseHandle(f));

    f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), DWORD(std::strlen(first)));
    char buf[64] = {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(std::string(buf, read), first);
    ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 0u) << "at the end, success with nothing read";
    CloseHandle(f);

    // CREATE_ALWAYS on an existing file starts it anew.
    f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(WriteFile(f, second, 3, &written, nullptr));
    CloseHandle(f);
    f = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(f, nullptr), 3u);
    CloseHandle(f);

    ASSERT_TRUE(DeleteFileA(name));
    f = CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteFileA(name));
}

TEST(Files, ReadingAndWritingNeedTheHandlesAccess) {
    const char* name = "win32_readonly_test.bin";
    HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buf[4];
    DWORD read = 99;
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

TEST(Counter, IsMonotonicAndAdvancesWithSleep) {
    LARGE_INTEGER freq{};
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    ASSERT_GT(freq.QuadPart, 0);
    LARGE_INTEGER prev{}, now{};
    ASSERT_TRUE(QueryPerformanceCounter(&prev));
    const LONGLONG start = prev.QuadPart;
    for (int i = 0; i < 100000; ++i) {
        QueryPerformanceCounter(&now);
        ASSERT_GE(now.QuadPart, prev.QuadPart);
        prev = now;
    }
    Sleep(30);
    QueryPerformanceCounter(&now);
    EXPECT_GE(double(now.QuadPart - start) / double(freq.QuadPart), 0.020);
}

TEST(Processors, CountAndAffinityOfTheCallingThread) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    ASSERT_GE(info.dwNumberOfProcessors, 1u);
    if ((info.dwActiveProcessorMask & 1) == 0)
        GTEST_SKIP() << "processor 0 is not ours to run on";
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), 1);
    ASSERT_NE(previous, DWORD_PTR(0));
    // Going back returns the mask just set.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), previous), DWORD_PTR(1));
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0), DWORD_PTR(0)) << "an empty mask fails";
}

TEST(LastError, KeepsWhatWasSet) {
    SetLastError(ERROR_MORE_DATA);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    SetLastError(0);
    EXPECT_EQ(GetLastError(), 0u);
}

} // namespace
