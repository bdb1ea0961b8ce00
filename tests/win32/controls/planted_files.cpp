// kernel32 files against names someone planted in the program's folder, each in a folder of the
// test's own: a FIFO or a device is never opened for writing (and no open blocks), CREATE_NEW never
// goes through a link, dangling or not. Linux only: Windows has no FIFOs in its folders.
#include "platform/Win32.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadWhole(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PlantedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "planted-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = std::filesystem::absolute(tmpl).string();
        // An open that blocks would hang the test: end it instead.
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        std::filesystem::remove_all(dir_);
    }
    std::string At(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

// Writing opens of every disposition refuse what is not a regular file, at once and with an error;
// reading a FIFO with no writer does not block either.
TEST_F(PlantedFiles, NoOpenForWritingBlocksOrTakesAnythingButAFile) {
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(At("fifo").c_str(), At("link-to-fifo").c_str()), 0);
    ASSERT_EQ(mkdir(At("folder").c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::string path;
    } const cases[] = {
        {"a FIFO without a reader", At("fifo")},
        {"a link to the FIFO", At("link-to-fifo")},
        {"a device", "/dev/null"},
        {"a folder", At("folder")},
    };
    for (const Case& c : cases) {
        for (DWORD disposition : {DWORD(CREATE_ALWAYS), DWORD(OPEN_ALWAYS), DWORD(OPEN_EXISTING),
                                  DWORD(TRUNCATE_EXISTING)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", disposition " << disposition);
            SetLastError(0);
            EXPECT_EQ(CreateFileA(c.path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                  nullptr),
                      INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        }
    }
    // A reader on the FIFO does not make it writable either.
    const int reader = ::open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(CreateFileA(At("fifo").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
              INVALID_HANDLE_VALUE);
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(lstat(At("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";

    // Reading a FIFO nobody writes: the open returns, and a read finds nothing.
    HANDLE f = CreateFileA(At("fifo").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    char buf[4];
    DWORD read = 99;
    EXPECT_TRUE(ReadFile(f, buf, sizeof buf, &read, nullptr));
    EXPECT_EQ(read, 0u);
    CloseHandle(f);
}

// CREATE_NEW on a link is refused whether the link leads to a file or nowhere: the file behind it
// keeps its contents and a dangling link's target is not created.
TEST_F(PlantedFiles, CreateNewNeverGoesThroughALink) {
    {
        std::ofstream(At("victim"), std::ios::binary) << "precious";
    }
    ASSERT_EQ(symlink(At("victim").c_str(), At("to-victim").c_str()), 0);
    ASSERT_EQ(symlink(At("nowhere").c_str(), At("dangling").c_str()), 0);
    for (const char* name : {"to-victim", "dangling"}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(CreateFileA(At(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    }
    // Nor does it open anything else that stands at the name.
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    EXPECT_EQ(CreateFileA(At("fifo").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadWhole(At("victim")), "precious");
    EXPECT_FALSE(std::filesystem::exists(At("nowhere")));
}

} // namespace
