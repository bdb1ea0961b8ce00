// MoveFileExA: renaming files, with and without replacing an existing one.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// The temporary stream closes at the end of the statement, so the file is no longer open when it
// is moved.
void Write(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
std::string Read(const char* name) {
    // A missing file reads as an empty string.
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
bool Exists(const char* name) { return std::ifstream(name).good(); }

TEST(MoveFile, RenamesAndReplacesOnlyWhenAsked) {
    // A leftover target from an earlier run would make the first move, which may not replace,
    // fail.
    DeleteFileA("move_a.txt");
    DeleteFileA("move_b.txt");
    Write("move_a.txt", "first");
    ASSERT_TRUE(MoveFileExA("move_a.txt", "move_b.txt", 0));
    EXPECT_FALSE(Exists("move_a.txt"));
    EXPECT_EQ(Read("move_b.txt"), "first");

    Write("move_a.txt", "second");
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA("move_a.txt", "move_b.txt", 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // A refused move leaves both files as they were.
    EXPECT_EQ(Read("move_a.txt"), "second");
    EXPECT_EQ(Read("move_b.txt"), "first");

    ASSERT_TRUE(MoveFileExA("move_a.txt", "move_b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(Exists("move_a.txt"));
    EXPECT_EQ(Read("move_b.txt"), "second");
    DeleteFileA("move_b.txt");
}

TEST(MoveFile, AMissingSourceFails) {
    DeleteFileA("move_missing.txt");
    SetLastError(0);
    // With replacing allowed, an existing target cannot be the reason for the refusal; only the
    // missing source can.
    EXPECT_FALSE(MoveFileExA("move_missing.txt", "move_c.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists("move_c.txt"));
}

} // namespace
