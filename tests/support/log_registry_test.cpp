// The error log's file step and the registry value helpers, against the real file system and
// registry. Nothing here shows a message box.
#include "support/my_sysutils.h"
#include "support/winstuff_light.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadWhole(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const char* name, const std::string& content) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << content;
}

TEST(WriteLog, ReplacesTheFileWithOneLine) {
    WriteWhole("replace.txt", "an earlier and much longer report\r\nwith a second line\r\n");
    WriteLog("replace.txt", "second");
    EXPECT_EQ(ReadWhole("replace.txt"), "second\r\n");
    WriteLog("replace.txt", "");
    EXPECT_EQ(ReadWhole("replace.txt"), "\r\n");
    WriteLog("fresh.txt", "Blt:: The provided rectangle was invalid.");
    EXPECT_EQ(ReadWhole("fresh.txt"), "Blt:: The provided rectangle was invalid.\r\n");
}

TEST(WriteLog, LogThatCannotBeCreatedIsSkipped) {
    // A directory of the log's name: creation fails whatever the user's rights.
    std::filesystem::create_directory("blocked.txt");
    ASSERT_TRUE(std::filesystem::is_directory("blocked.txt"));
    WriteLog("blocked.txt", "lost");
    EXPECT_TRUE(std::filesystem::is_directory("blocked.txt"));
    EXPECT_TRUE(std::filesystem::is_empty("blocked.txt"));
    std::filesystem::remove("blocked.txt");
}

// A private key under HKEY_CURRENT_USER, removed again by the fixture.
class RegistryHelpers : public ::testing::Test {
  protected:
    static constexpr const char* kParent = "Software\\VelluxTests";
    static constexpr const char* kKey = "Software\\VelluxTests\\SupportRegistry";
    HKEY key = nullptr;

    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        if (key)
            RegCloseKey(key);
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kParent); // fails quietly while other tests' keys remain
    }
    void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
};

TEST_F(RegistryHelpers, StringRoundTrip) {
    const std::string texts[] = {"Vellux Software Display", "", std::string(260, 'x'), "a\\b \"q\""};
    for (const std::string& text : texts) {
        EXPECT_TRUE(RegWriteString(key, "DevName", text));
        // Written with its terminating zero: length + 1 bytes of type REG_SZ.
        DWORD type = 0, size = 0;
        ASSERT_EQ(RegQueryValueExA(key, "DevName", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, text.size() + 1);
        EXPECT_EQ(RegReadString(key, "DevName"), text);
    }
}

TEST_F(RegistryHelpers, StringEdgeCases) {
    EXPECT_EQ(RegReadString(key, "Missing"), "");

    // 261 bytes of text without a terminator fill the buffer exactly: all of it, nothing beyond.
    const std::string full(261, 'y');
    SetRaw("Unterminated", REG_BINARY, full.data(), static_cast<DWORD>(full.size()));
    EXPECT_EQ(RegReadString(key, "Unterminated"), full);

    // Longer than the buffer: read as missing.
    const std::string longer(261, 'z');
    SetRaw("TooLong", REG_SZ, longer.c_str(), static_cast<DWORD>(longer.size() + 1));
    EXPECT_EQ(RegReadString(key, "TooLong"), "");

    // The text before the first zero byte; the type is not looked at.
    const char embedded[] = {'a', 'b', 0, 'c', 'd'};
    SetRaw("Embedded", REG_BINARY, embedded, sizeof(embedded));
    EXPECT_EQ(RegReadString(key, "Embedded"), "ab");
}

TEST_F(RegistryHelpers, DataReads) {
    const DWORD count = 0x01020304;
    SetRaw("ModeCount", REG_DWORD, &count, sizeof(count));
    DWORD read = 0;
    EXPECT_TRUE(RegReadData(key, "ModeCount", &read, 4));
    EXPECT_EQ(read, count);

    EXPECT_FALSE(RegReadData(key, "Missing", &read, 4));

    // More bytes than the buffer takes: refused, and nothing is written past the given size.
    const unsigned char modes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    SetRaw("VidModes", REG_BINARY, modes, sizeof(modes));
    unsigned char buffer[12];
    std::memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_FALSE(RegReadData(key, "VidModes", buffer, 8));
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(buffer[i], 0xEE) << i;

    // A shorter value fills only its own bytes.
    std::memset(buffer, 0xEE, sizeof(buffer));
    SetRaw("Short", REG_BINARY, modes, 4);
    EXPECT_TRUE(RegReadData(key, "Short", buffer, 12));
    EXPECT_EQ(std::memcmp(buffer, modes, 4), 0);
    EXPECT_EQ(buffer[4], 0xEE);

    // Any type: a string read as data.
    EXPECT_TRUE(RegWriteString(key, "Text", "abc"));
    char text[4] = {};
    EXPECT_TRUE(RegReadData(key, "Text", text, 4));
    EXPECT_STREQ(text, "abc");
}

} // namespace
