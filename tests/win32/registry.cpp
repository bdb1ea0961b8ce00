// The registry through the public API, under a key of the tests' own that is removed afterwards.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Creating kKey also creates this parent on the way, so the cleanup has to remove both.
const char* kBase = "Software\\VelluxTests";
const char* kKey = "Software\\VelluxTests\\Win32Registry";

// Gives each test a newly created, empty kKey, open with full access in key_, and removes the
// whole branch afterwards.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        // A run that was cut short may have left keys behind; they would turn the disposition
        // below into an opened existing key and bring old values into the test.
        Cleanup();
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &key_, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and then key_ may still be null.
        if (key_)
            RegCloseKey(key_);
        Cleanup();
    }
    // RegDeleteKeyA refuses a key that has subkeys, so the order goes from the deepest key up.
    // Results are ignored, because a key may well be absent.
    static void Cleanup() {
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\VelluxTests\\Win32Registry\\Sub");
        RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kBase);
    }
    HKEY key_ = nullptr;
};

TEST_F(Registry, ValuesOfTheThreeTypesComeBackAsWritten) {
    const char text[] = "Vellux Software Display";
    const DWORD number = 10;
    const BYTE modes[] = {0x80, 0x02, 0xE0, 0x01, 0x10, 0x00, 0x58, 0x02, 0x20, 0x03};
    // One value to write, with the type and the exact size expected back.
    struct Case {
        const char* name;
        DWORD type;
        const BYTE* data;
        DWORD size;
    };
    // The string's size counts its terminating zero, 24 bytes for 23 characters. The last case
    // stores a value with no data at all.
    const Case cases[] = {
        {"DevName", REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(sizeof text)},
        {"ModeCount", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4},
        {"VidModes", REG_BINARY, modes, DWORD(sizeof modes)},
        {"Empty", REG_BINARY, modes, 0},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExA(key_, c.name, 0, c.type, c.data, c.size), ERROR_SUCCESS) << c.name;

    // Read through a second handle opened for reading only.
    HKEY reader = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &reader), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0, size = 0;
        // A null data pointer asks only for type and size.
        ASSERT_EQ(RegQueryValueExA(reader, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        // Eight spare bytes show that the call lowers size from the capacity to the stored length,
        // for example from 18 to 10. They also keep the buffer's pointer from being null for the
        // empty value, which would turn the read into a size query.
        std::vector<BYTE> buf(c.size + 8, 0xCC);
        size = DWORD(buf.size());
        ASSERT_EQ(RegQueryValueExA(reader, c.name, nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::memcmp(buf.data(), c.data, c.size), 0);
    }
    RegCloseKey(reader);
}

TEST_F(Registry, TooSmallABufferGivesMoreDataAndTheNeededSizeWithoutWritingPastIt) {
    const BYTE data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(RegSetValueExA(key_, "Data", 0, REG_BINARY, data, sizeof data), ERROR_SUCCESS);
    // One byte, half, and one byte short of the 16 stored.
    for (DWORD given : {DWORD(1), DWORD(8), DWORD(15)}) {
        SCOPED_TRACE(given);
        std::vector<BYTE> buf(given + 1, 0xCC); // the last byte guards the end
        // Capacity on the way in, needed size on the way out: 8 goes in, 16 comes back, and buf[8]
        // keeps its 0xCC.
        DWORD size = given;
        EXPECT_EQ(RegQueryValueExA(key_, "Data", nullptr, nullptr, buf.data(), &size), ERROR_MORE_DATA);
        EXPECT_EQ(size, DWORD(sizeof data));
        EXPECT_EQ(buf[given], 0xCC);
    }
}

TEST_F(Registry, MissingKeysAndValuesAndNamesWithoutCase) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests\\NoSuchKey", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key_, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    const DWORD v = 7;
    ASSERT_EQ(RegSetValueExA(key_, "MixedCase", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    // Key names, like the value name below, are matched without regard to case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\velluxtests\\WIN32REGISTRY", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    DWORD out = 0;
    // size carries both input and output, so it is set again before each query.
    size = sizeof out;
    EXPECT_EQ(RegQueryValueExA(k, "mixedcase", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(out, 7u);
    RegCloseKey(k);

    // Deleting goes through key_, which has full access; k was opened for reading only.
    EXPECT_EQ(RegDeleteValueA(key_, "MixedCase"), ERROR_SUCCESS);
    // The second deletion fails because the first took effect.
    EXPECT_EQ(RegDeleteValueA(key_, "MixedCase"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CreateOpensAnExistingKeyAndOnlyLeafKeysCanBeDeleted) {
    HKEY sub = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests\\Win32Registry\\Sub", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &sub, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(sub);
    // The same key as above, now named relative to key_. Only the disposition tells opening from
    // creating.
    ASSERT_EQ(RegCreateKeyExA(key_, "Sub", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &sub,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(sub);

    EXPECT_NE(RegDeleteKeyA(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS) << "it still has a subkey";
    // Once this leaf is gone, kKey has no subkeys and Cleanup can delete it.
    EXPECT_EQ(RegDeleteKeyA(key_, "Sub"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key_, "Sub", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, PathsHandlesAndArgumentsAreJudgedAsTheRegistryDoes) {
    // A path and the result of opening it. Trailing and doubled backslashes are tolerated, a
    // leading one is not.
    struct Case {
        const char* path;
        LSTATUS open;
    };
    const Case cases[] = {
        {"Software\\VelluxTests\\Win32Registry", ERROR_SUCCESS},
        {"Software\\VelluxTests\\Win32Registry\\", ERROR_SUCCESS},
        {"Software\\\\VelluxTests\\Win32Registry", ERROR_SUCCESS},
        {"\\Software\\VelluxTests", ERROR_BAD_PATHNAME},
        {"Software\\VelluxTests\\Win32Registry\\Absent", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Null again in each round, so that only a handle opened in this round gets closed.
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &k), c.open);
        if (k)
            RegCloseKey(k);
    }
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "\\Software\\VelluxTests\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                              nullptr),
              ERROR_BAD_PATHNAME);

    const BYTE data[4] = {1, 2, 3, 4};
    ASSERT_EQ(RegSetValueExA(key_, "V", 0, REG_BINARY, data, 4), ERROR_SUCCESS);
    BYTE buf[4];
    // A buffer without a size is refused, since its capacity is unknown.
    EXPECT_EQ(RegQueryValueExA(key_, "V", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    HKEY ro = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &ro), ERROR_SUCCESS);
    // KEY_READ does not include the right to set values.
    EXPECT_EQ(RegSetValueExA(ro, "W", 0, REG_BINARY, data, 4), ERROR_ACCESS_DENIED);

    // A key deleted while a handle to it is open: the handle stays valid but finds nothing.
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kKey), ERROR_SUCCESS);
    DWORD size = sizeof buf;
    EXPECT_EQ(RegQueryValueExA(ro, "V", nullptr, nullptr, buf, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(ro), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(ro), ERROR_INVALID_HANDLE);
    // The name is gone at once, even though key_ is still open on the deleted key. TearDown closes
    // that handle, and Cleanup accepts the missing key.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kKey), ERROR_FILE_NOT_FOUND);
}

} // namespace
