// The registry's file: what it looks like, what a damaged or hostile file does (nothing bad: what
// cannot be read is absent, and the next write is clean; a file that is not a registry file at all
// is never replaced), what is planted at its lock's name, where it is found (the XDG base directory
// rules), interrupted writes, and changes made to the file from outside.
#include "platform/testing/Testing.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The bytes come back unaltered, line ends and NULs included, since the stream is opened in binary
// mode. A path that cannot be opened gives an empty string, not an error, so callers compare the
// text with what they expect.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Empties the existing file and writes into it, where a rename would put a new file in its place.
// The length comes from the string, so texts with NUL bytes inside are written whole.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Gives each test its own configuration folder and wraps the registry calls the tests repeat. Read
// and WriteDword open and close their own handle each time, so no state passes between two calls
// except through the registry itself.
class RegistryFile : public ::testing::Test {
  protected:
    void SetUp() override {
        vxtest::Reset();
        // A fresh folder per test, so each starts without a registry file.
        char tmpl[] = "regcase-XXXXXX";
        // mkdtemp replaces the X characters in tmpl itself, so the array holds the real folder
        // name from here on. It must stay a writable array, not a pointer to a literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = std::string(getcwd(cwd_, sizeof cwd_)) + "/" + tmpl;
        // The variable must be set before the path is asked for below. The assertion on path_ then
        // proves that the registry looks inside this test's folder and not in the user's own
        // configuration.
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        mkdir((dir_ + "/vellux").c_str(), 0700);
        path_ = vxtest::RegistryFilePath();
        ASSERT_EQ(path_, dir_ + "/vellux/registry.reg");
    }

    // Reads a value of any type; nullopt-like `found` false when it is not there.
    static bool Read(const char* key, const char* name, DWORD& type, std::vector<BYTE>& data) {
        // Asks twice: first without a buffer to learn the size, then with data grown to exactly
        // that size. When the key or value is missing, data keeps its former content, so callers
        // must look at the result first.
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        LSTATUS rc = RegQueryValueExA(k, name, nullptr, &type, nullptr, &size);
        if (rc == ERROR_SUCCESS) {
            data.assign(size, 0);
            rc = RegQueryValueExA(k, name, nullptr, &type, data.data(), &size);
        }
        RegCloseKey(k);
        return rc == ERROR_SUCCESS;
    }

    // Creates the key if it is missing and returns the first error met, which may come from
    // creating the key or from setting the value. Tests of failing writes rely on this and do not
    // care which step refused.
    static LSTATUS WriteDword(const char* key, const char* name, DWORD value) {
        HKEY k = nullptr;
        LSTATUS rc = RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                     &k, nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
        rc = RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(k);
        return rc;
    }

    // Only the buffer getcwd fills while SetUp builds the absolute folder name.
    char cwd_[4096] = {};
    std::string dir_;
    std::string path_;
};

// Pins the text form of each value type, then checks that loading that text restores the same
// bytes. The forms matter because a file written earlier has to stay readable.
TEST_F(RegistryFile, IsPlainRegeditTextWithEachTypeInItsForm) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kestrovane\\DXEngine", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // Holds both characters that need escaping in a quoted string, the backslash and the quote.
    // sizeof counts the final NUL, so 11 bytes are stored for 10 visible characters.
    const char name[] = "C:\\Dev \"7\"";
    const DWORD count = 10;
    const BYTE modes[] = {0x80, 0x02, 0xe0, 0x01};
    // A line feed cannot stand inside a one-line quoted string, so this text is expected in the
    // hex(1) form, 1 being the number of REG_SZ.
    const BYTE control[] = {'a', '\n', 'b', 0};
    // Has no final NUL. The quoted form could not show that, so it is also expected as hex(1),
    // with just the two bytes 78,79.
    const BYTE unterminated[] = {'x', 'y'};
    ASSERT_EQ(RegSetValueExA(k, "DevName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name), 0);
    ASSERT_EQ(RegSetValueExA(k, "ModeCount", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4), 0);
    ASSERT_EQ(RegSetValueExA(k, "VidModes", 0, REG_BINARY, modes, sizeof modes), 0);
    ASSERT_EQ(RegSetValueExA(k, "Lines", 0, REG_SZ, control, sizeof control), 0);
    ASSERT_EQ(RegSetValueExA(k, "Cut", 0, REG_SZ, unterminated, sizeof unterminated), 0);
    RegCloseKey(k);

    const std::string text = ReadFile(path_);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
    const char* expected[] = {
        "[HKEY_CURRENT_USER\\Software\\Kestrovane\\DXEngine]\n",
        "\"DevName\"=\"C:\\\\Dev \\\"7\\\"\"\n",
        "\"ModeCount\"=dword:0000000a\n",
        "\"VidModes\"=hex:80,02,e0,01\n",
        "\"Lines\"=hex(1):61,0a,62,00\n",
        "\"Cut\"=hex(1):78,79\n",
    };
    // Each line is searched for by itself; the order of the values in the file is left open.
    for (const char* line : expected)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;

    // And every one reads back exactly, through a fresh load of the file.
    vxtest::Reset();
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Read("Software\\Kestrovane\\DXEngine", "DevName", type, data));
    // The comparison covers the final NUL as well, which a comparison of C strings would miss.
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string(name, sizeof name));
    ASSERT_TRUE(Read("Software\\Kestrovane\\DXEngine", "Lines", type, data));
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(data, std::vector<BYTE>(control, control + sizeof control));
    ASSERT_TRUE(Read("Software\\Kestrovane\\DXEngine", "Cut", type, data));
    EXPECT_EQ(data, std::vector<BYTE>(unterminated, unterminated + 2));
}

// A value too long for one line must be split with continuation lines and joined again on loading,
// without losing or doubling a byte at the seams.
TEST_F(RegistryFile, LongBinaryValuesWrapAndReadBack) {
    // 512 bytes in steps of 7. As 7 is odd, the low byte runs through all 256 values before it
    // repeats, so each value occurs exactly twice.
    std::vector<BYTE> big(64 * 8);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = BYTE(i * 7);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests", 0, nullptr, 0, KEY_WRITE, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(k, "VidModes", 0, REG_BINARY, big.data(), DWORD(big.size())), ERROR_SUCCESS);
    RegCloseKey(k);
    const std::string text = ReadFile(path_);
    std::istringstream lines(text);
    std::string line;
    size_t longest = 0;
    // getline drops the line feed, so the limit of 80 counts the visible characters, a trailing
    // backslash included.
    while (std::getline(lines, line))
        longest = std::max(longest, line.size());
    EXPECT_LE(longest, 80u);
    DWORD type = 0;
    std::vector<BYTE> data;
    WriteFile(path_, text + "\n"); // touch it so it is read anew
    ASSERT_TRUE(Read("Software\\VelluxTests", "VidModes", type, data));
    EXPECT_EQ(data, big);
}

// Runs each damaged text through the same steps: read what is still readable, write one new value,
// then inspect the file that results. One bad line must cost only itself, not the good lines
// around it.
TEST_F(RegistryFile, DamagedOrHostileFilesNeverHurtAndTheNextWriteIsClean) {
    const std::string header = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n";
    const std::string good = "\"Good\"=dword:00000005\n";
    // 131 is odd, so every 256 bytes hold each byte value once. The first byte is 7, so the text
    // cannot begin with the header, and the first 300 bytes include a line feed at index 129,
    // which splits them into two junk lines.
    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk.push_back(char((i * 131 + 7) & 0xFF));
    // A path of 2000 nested keys, followed by an ordinary section that must still be found.
    std::string deep = "REGEDIT4\n[HKEY_CURRENT_USER";
    for (int i = 0; i < 2000; ++i)
        deep += "\\k";
    deep += "]\n\"V\"=dword:00000001\n" "[HKEY_CURRENT_USER\\Software\\T]\n" + good;
    // One line of 1,048,576 repeats of "ab," plus a last "ab" gives 1,048,577 bytes, just one more
    // than the largest value that ValuesAtTheLimitsReadBackExactly stores.
    std::string hugeHex = header + "\"Huge\"=hex:";
    for (int i = 0; i < (3 << 20) / 3; ++i)
        hugeHex += "ab,";
    hugeHex += "ab\n" + good;
    // The same excess spread over continuation lines of 24 bytes each, so the limit has to hold
    // for the joined value and not only for a single line.
    std::string hugeWrapped = header + "\"Huge\"=hex:";
    for (int i = 0; i < 50000; ++i) // 1.2 MB: over the limit of a value
        hugeWrapped += "01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\\n  ";
    hugeWrapped += "00\n" + good;

    struct Case {
        const char* what;
        std::string text;
        bool goodReadable; // "Good" under Software\T reads as 5
        bool kept = false; // not a registry file: writes fail and the file stays as it is
    };
    // Empty and blank files count as an empty registry and may be written, while other text
    // without the header at its start is kept. Literals with NUL bytes inside carry an explicit
    // length (11 and 10), as the string would otherwise end at the first NUL. Lines apply in file
    // order, so a removal further down undoes an earlier value.
    const Case cases[] = {
        {"binary junk", junk, false, true},
        {"no header", "[HKEY_CURRENT_USER\\Software\\T]\n" + good, false, true},
        {"nul bytes before the header", std::string("\0\0REGEDIT4\n", 11) + good, false, true},
        {"empty", "", false},
        {"blank lines only", "\n\r\n  \n", false},
        {"valid", header + good, true},
        {"junk lines among good ones", header + junk.substr(0, 300) + "\n" + good + "\x01\x02garbage=\n", true},
        {"huge line without newline", header + good + "\"S\"=\"" + std::string(8 << 20, 'A'), true},
        {"truncated hex", header + good + "\"B\"=hex:01,0", true},
        {"hex continued at the end of the file", header + good + "\"B\"=hex:01,02,\\\n", true},
        {"bad hex digit", header + "\"B\"=hex:01,zz\n" + good, true},
        {"hex byte too wide", header + "\"B\"=hex:123\n" + good, true},
        {"bad escape", header + "\"S\"=\"a\\qb\"\n" + good, true},
        {"unterminated string", header + "\"S\"=\"abc\n" + good, true},
        {"dword too long", header + "\"D\"=dword:123456789\n" + good, true},
        {"dword not hex", header + "\"D\"=dword:xyz\n" + good, true},
        {"hex type not hex", header + "\"X\"=hex(q):00\n" + good, true},
        {"deep key path", deep, true},
        {"key name too long", "REGEDIT4\n[HKEY_CURRENT_USER\\" + std::string(300, 'n') + "]\n\"V\"=dword:1\n"
                                  "[HKEY_CURRENT_USER\\Software\\T]\n" + good, true},
        {"empty key names", "REGEDIT4\n[HKEY_CURRENT_USER\\\\\\a]\n" + good + "[HKEY_CURRENT_USER\\Software\\T]\n" +
                                good, true},
        {"other root", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\T]\n" + good, false},
        {"values before any key", "REGEDIT4\n" + good, false},
        {"huge value", hugeHex, true},
        {"huge wrapped value", hugeWrapped, true},
        {"nul bytes", header + std::string("\"N\"=\"a\0b\"\n", 10) + good, true},
        {"windows line ends", "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n\"Good\"=dword:00000005\r\n", true},
        {"key removed later", header + good + "[-HKEY_CURRENT_USER\\Software\\T]\n", false},
        {"value removed later", header + good + "\"Good\"=-\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces what the previous case left behind. There is no reset between cases, so the
        // registry has to notice the new content by itself.
        WriteFile(path_, c.text);
        DWORD type = 0;
        std::vector<BYTE> data;
        const bool found = Read("Software\\T", "Good", type, data);
        EXPECT_EQ(found, c.goodReadable);
        if (found) {
            EXPECT_EQ(type, DWORD(REG_DWORD));
            // A dword is stored with its low byte first, so 5 becomes 5, 0, 0, 0.
            EXPECT_EQ(data, (std::vector<BYTE>{5, 0, 0, 0}));
        }
        // Values that could not be read are absent, never half there.
        EXPECT_FALSE(Read("Software\\T", "B", type, data));
        EXPECT_FALSE(Read("Software\\T", "Huge", type, data));

        // For a kept file the refusal must be complete: an error to the caller, the same bytes on
        // disk, and no trace of the new value in what later reads return.
        if (c.kept) {
            EXPECT_EQ(WriteDword("Software\\T", "New", 9), ERROR_REGISTRY_CORRUPT);
            EXPECT_EQ(ReadFile(path_), c.text);
            EXPECT_FALSE(Read("Software\\T", "New", type, data));
            continue;
        }
        ASSERT_EQ(WriteDword("Software\\T", "New", 9), ERROR_SUCCESS);
        const std::string clean = ReadFile(path_);
        EXPECT_EQ(clean.rfind("REGEDIT4\n", 0), 0u);
        // The huge cases run to megabytes, and the path of the deep key alone takes 4000
        // characters, which with the other lines would also pass this limit. A small file
        // therefore shows that none of them was copied.
        EXPECT_LT(clean.size(), 4096u) << "nothing unreadable is carried over";
        EXPECT_NE(clean.find("\"New\"=dword:00000009"), std::string::npos);
        EXPECT_EQ(clean.find("hex:01,0\n"), std::string::npos);
        ASSERT_TRUE(Read("Software\\T", "New", type, data));
        // The write must neither lose a good value nor bring back one that was removed or never
        // readable.
        EXPECT_EQ(Read("Software\\T", "Good", type, data), c.goodReadable);
    }
}

// A file that is there but cannot be read is never replaced by the next write (that would throw away
// everything in it): the write fails, the program runs on with what it can read (nothing), and
// writes work again once the file is mended or gone.
TEST_F(RegistryFile, AFileThatCannotBeReadIsKeptAndWritesFail) {
    const std::string valid = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"Good\"=dword:00000005\n";
    struct Case {
        const char* what;
        // Puts the obstacle at path_. An ASSERT inside leaves only this function, not the test
        // around it.
        std::function<void()> make;
        LSTATUS error;
    };
    // Mode 0200 still permits writing, so the refusal has to come from the failed read. The pipe
    // has no writer, and a plain blocking open for reading would wait on it forever, so this case
    // also shows that the registry does not hang.
    const Case cases[] = {
        {"no read access",
         [&] {
             WriteFile(path_, valid);
             chmod(path_.c_str(), 0200);
         },
         ERROR_ACCESS_DENIED},
        {"too big",
         [&] {
             WriteFile(path_, valid);
             ASSERT_EQ(truncate(path_.c_str(), off_t(65) << 20), 0); // sparse: the rest reads as NULs
         },
         ERROR_REGISTRY_CORRUPT},
        {"a folder in its place", [&] { ASSERT_EQ(mkdir(path_.c_str(), 0700), 0); }, ERROR_REGISTRY_IO_FAILED},
        {"a pipe in its place", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }, ERROR_REGISTRY_IO_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The skip comes before make, so nothing is left at the path for the next case.
        if (std::string(c.what) == "no read access" && geteuid() == 0)
            continue; // root reads it anyway
        c.make();
        struct stat before {};
        // lstat describes the entry itself without following a link. The copy taken here is
        // compared field by field once the writes have failed.
        ASSERT_EQ(lstat(path_.c_str(), &before), 0);
        DWORD type = 0;
        std::vector<BYTE> data;
        EXPECT_FALSE(Read("Software\\T", "Good", type, data));
        EXPECT_EQ(WriteDword("Software\\T", "New", 9), c.error);
        EXPECT_EQ(WriteDword("Software\\T", "New", 9), c.error) << "and again, not only once";
        // Nor does removing anything get through.
        EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\T"), c.error);
        struct stat after {};
        ASSERT_EQ(lstat(path_.c_str(), &after), 0);
        // A file replaced by a rename would show a new inode; one written in place would show a
        // new size or modification time. Checking all of them covers both ways of losing the
        // content.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        // Access is given back only after the second lstat, so the test can read the file itself.
        // Only the length of the valid text is read, because the oversized file goes on with 65
        // MiB of mostly NULs.
        if (S_ISREG(before.st_mode)) {
            chmod(path_.c_str(), 0600);
            std::ifstream in(path_, std::ios::binary);
            std::string start(valid.size(), '\0');
            in.read(start.data(), std::streamsize(start.size()));
            EXPECT_EQ(start, valid);
        }
        // Mended (here: gone), the registry works again.
        ASSERT_EQ(S_ISDIR(before.st_mode) ? rmdir(path_.c_str()) : unlink(path_.c_str()), 0);
        ASSERT_EQ(WriteDword("Software\\T", "New", 9), ERROR_SUCCESS);
        ASSERT_TRUE(Read("Software\\T", "New", type, data));
        // Clears the path for the next case: mkdir and mkfifo fail when something already exists
        // there.
        ASSERT_EQ(unlink(path_.c_str()), 0);
    }
}

// Whatever stands at the lock's name but a file of its own is neither followed nor locked: the
// change fails with an error, nothing is created or changed behind a link, no open blocks; once the
// name is clear, changes work again.
TEST_F(RegistryFile, ALockThatIsNoFileOfItsOwnIsNeverFollowed) {
    const std::string lock = path_ + ".lock", target = dir_ + "/target", other = dir_ + "/other";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a dangling link", [&] { ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0); }},
        {"a link to a file", [&] {
             WriteFile(other, "someone's file");
             ASSERT_EQ(symlink(other.c_str(), lock.c_str()), 0);
         }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
        {"a folder", [&] { ASSERT_EQ(mkdir(lock.c_str(), 0700), 0); }},
    };
    alarm(20); // a blocked open ends the test instead of hanging it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(path_);
        c.plant();
        EXPECT_EQ(WriteDword("Software\\T", "New", 9), ERROR_REGISTRY_IO_FAILED);
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(path_)) << "nothing saved without the lock";
        if (std::filesystem::exists(other)) {
            EXPECT_EQ(ReadFile(other), "someone's file");
        }
        std::filesystem::remove(lock);
        std::filesystem::remove(other);
        ASSERT_EQ(WriteDword("Software\\T", "New", 9), ERROR_SUCCESS);
        struct stat st {};
        ASSERT_EQ(lstat(lock.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        std::filesystem::remove(lock);
    }
    alarm(0);
}

// Where the file is: $XDG_CONFIG_HOME only when absolute, else ~/.config; the home is $HOME only
// when absolute, else the user database's; never anything relative to the working directory.
TEST_F(RegistryFile, ItsFolderFollowsTheXdgRulesAndNeverTheWorkingDirectory) {
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string own = std::string(user->pw_dir) + "/.config/vellux/registry.reg";
    const char* const unset = nullptr;
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    } const cases[] = {
        {dir_.c_str(), "/nowhere", dir_ + "/vellux/registry.reg"},
        {"relative", dir_.c_str(), dir_ + "/.config/vellux/registry.reg"},
        {"", dir_.c_str(), dir_ + "/.config/vellux/registry.reg"},
        {unset, dir_.c_str(), dir_ + "/.config/vellux/registry.reg"},
        {"relative", unset, own},
        {unset, "relative-home", own},
        {"./config", "", own},
    };
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "XDG_CONFIG_HOME " << (c.xdg ? c.xdg : "unset") << ", HOME "
                                        << (c.home ? c.home : "unset"));
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(vxtest::RegistryFilePath(), c.expected);
    }
    // A write with a relative XDG_CONFIG_HOME lands in the home's folder, nothing in the working one.
    std::filesystem::remove_all("relative");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    setenv("HOME", dir_.c_str(), 1);
    ASSERT_EQ(WriteDword("Software\\T", "New", 9), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/.config/vellux/registry.reg"));
    EXPECT_FALSE(std::filesystem::exists("relative"));
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
}

// Values at the edges a hostile or careless file or caller brings: numbers at the limits of 32 bits
// read back as written (judging them is the reader's business), and a value of the largest size
// survives a save and a load, one byte more is refused and leaves the old value.
TEST_F(RegistryFile, ValuesAtTheLimitsReadBackExactly) {
    // Zero is written with a single digit: fewer than eight digits are accepted, while nine are
    // refused in the damaged cases above.
    WriteFile(path_, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\T]\n\"Max\"=dword:ffffffff\n"
                     "\"Signed\"=dword:7fffffff\n\"Top\"=dword:80000000\n\"Zero\"=dword:0\n");
    const struct {
        const char* name;
        DWORD value;
    } numbers[] = {{"Max", 0xFFFFFFFFu}, {"Signed", 0x7FFFFFFFu}, {"Top", 0x80000000u}, {"Zero", 0}};
    for (const auto& n : numbers) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(Read("Software\\T", n.name, type, data)) << n.name;
        EXPECT_EQ(type, DWORD(REG_DWORD));
        // Must stop the test on failure, as the copy below reads four bytes from data.
        ASSERT_EQ(data.size(), 4u);
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        EXPECT_EQ(v, n.value) << n.name;
    }

    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\T", 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // Exactly 1,048,576 bytes, the largest size accepted. The shift by 12 adds one to the pattern
    // every 4096 bytes, so no two blocks of that size are alike and a swapped or repeated block
    // would be noticed.
    std::vector<BYTE> big(1u << 20);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = BYTE(i * 31 + (i >> 12));
    ASSERT_EQ(RegSetValueExA(k, "VidModes", 0, REG_BINARY, big.data(), DWORD(big.size())), ERROR_SUCCESS);
    // One byte over the limit, filled with a different value, so that a partly stored replacement
    // could not pass for the old content.
    std::vector<BYTE> more(big.size() + 1, 0xEE);
    EXPECT_EQ(RegSetValueExA(k, "VidModes", 0, REG_BINARY, more.data(), DWORD(more.size())),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(k);
    vxtest::Reset(); // read from the file, not the cache
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Read("Software\\T", "VidModes", type, data));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_TRUE(data == big);
    ASSERT_TRUE(Read("Software\\T", "Max", type, data)) << "the rest of the file stays";
}

// A failed save must leave both the file and what the program reads from the registry as they were
// before it.
TEST_F(RegistryFile, AnInterruptedWriteLeavesTheOldFileWhole) {
    ASSERT_EQ(WriteDword("Software\\VelluxTests", "Before", 1), ERROR_SUCCESS);
    const std::string before = ReadFile(path_);
    // The cuts are nothing at all, the 9 characters of the header line, half of the old text, and
    // 100 past its end. The new value's line is only 24 characters long, so the last cut lies
    // beyond the complete new text, and even then the old file has to stay.
    for (int64_t cut : {int64_t(0), int64_t(9), int64_t(before.size() / 2), int64_t(before.size() + 100)}) {
        SCOPED_TRACE(cut);
        vxtest::InterruptNextRegistryWrite(cut);
        EXPECT_NE(WriteDword("Software\\VelluxTests", "During", 2), ERROR_SUCCESS);
        EXPECT_EQ(ReadFile(path_), before);
        DWORD type = 0;
        std::vector<BYTE> data;
        EXPECT_FALSE(Read("Software\\VelluxTests", "During", type, data)) << "the lost write is not seen";
        ASSERT_TRUE(Read("Software\\VelluxTests", "Before", type, data));
        EXPECT_EQ(data, (std::vector<BYTE>{1, 0, 0, 0}));
    }
    // Disarmed after one write: the next one goes through, beside the leftover temporary files.
    ASSERT_EQ(WriteDword("Software\\VelluxTests", "After", 3), ERROR_SUCCESS);
    const std::string after = ReadFile(path_);
    EXPECT_NE(after.find("\"Before\"=dword:00000001"), std::string::npos);
    EXPECT_NE(after.find("\"After\"=dword:00000003"), std::string::npos);
    EXPECT_EQ(after.find("During"), std::string::npos);
}

// The handle is opened before the file is edited and no reset follows, so each query through it
// has to compare with the file and not answer from what was loaded earlier.
TEST_F(RegistryFile, ChangesMadeToTheFileFromOutsideAreSeen) {
    ASSERT_EQ(WriteDword("Software\\VelluxTests", "V", 1), ERROR_SUCCESS);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests", 0, KEY_READ, &k), ERROR_SUCCESS);
    WriteFile(path_, "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\VelluxTests]\n\"V\"=dword:00000002\n");
    DWORD v = 0, size = 4;
    ASSERT_EQ(RegQueryValueExA(k, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
    // The key went away under an open handle.
    WriteFile(path_, "REGEDIT4\n");
    // The file is valid but has no keys now. The old handle reports its key as deleted, which
    // differs from a missing value, and it still has to be closed.
    EXPECT_EQ(RegQueryValueExA(k, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_KEY_DELETED);
    RegCloseKey(k);
}

// When the buffer is too small, the caller learns the needed size and gets no partial data.
TEST_F(RegistryFile, TooSmallABufferIsLeftUntouched) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    const char text[] = "a description longer than the buffer";
    ASSERT_EQ(RegSetValueExA(k, "DevName", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), 0);
    // The buffer has 16 bytes but the call is told 12. The last four are a margin that would
    // reveal a write past the stated size.
    std::vector<BYTE> buf(16, 0xCC);
    DWORD size = 12;
    EXPECT_EQ(RegQueryValueExA(k, "DevName", nullptr, nullptr, buf.data(), &size), ERROR_MORE_DATA);
    // The size now holds the full need, 36 characters and the NUL, which is 37.
    EXPECT_EQ(size, DWORD(sizeof text));
    EXPECT_EQ(buf, std::vector<BYTE>(16, 0xCC));
    // Access rights are kept: a read-only handle cannot write.
    HKEY ro = nullptr;
    // The handle with full access is still open on the same key, so the refusal shows that rights
    // belong to each handle and not to the key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests", 0, KEY_READ, &ro), ERROR_SUCCESS);
    // One byte, the NUL alone, is a proper empty string, so the arguments give no other reason to
    // refuse the call.
    EXPECT_EQ(RegSetValueExA(ro, "X", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_ACCESS_DENIED);
    RegCloseKey(ro);
    RegCloseKey(k);
}

} // namespace
