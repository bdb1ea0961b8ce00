// Several processes sharing the registry file, as two copies of the demo (or a test beside it) do:
// two writers set values in one key at once while a third process reads the file itself. Every
// snapshot must be one whole file, no write may fail, and no write that returned success may be
// undone by the other writer. And a writer killed in the middle of a save loses nothing else.
#include "platform/testing/Testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "Software\\VelluxTests\\Shared";
constexpr const char* kSection = "[HKEY_CURRENT_USER\\Software\\VelluxTests\\Shared]";
constexpr int kWriters = 2;
constexpr auto kWriteFor = std::chrono::milliseconds(2000);

// A writer: sets "W<id>_<n>" = n for n = 0, 1, ... until the time is up. Exits with the number of
// failed calls (0 expected) and reports how many values it wrote through `out`.
[[noreturn]] void Writer(int id, int go, int out) {
    char c = 0;
    if (read(go, &c, 1) != 1)
        _exit(100);
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
        _exit(101);
    int failed = 0;
    uint32_t n = 0;
    const auto end = std::chrono::steady_clock::now() + kWriteFor;
    while (std::chrono::steady_clock::now() < end) {
        const std::string name = "W" + std::to_string(id) + "_" + std::to_string(n);
        const DWORD value = n;
        if (RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS)
            ++failed;
        ++n;
    }
    RegCloseKey(k);
    if (write(out, &n, sizeof n) != sizeof n)
        _exit(102);
    _exit(failed > 99 ? 99 : failed);
}

// What one snapshot of the file holds: the values each writer had written, or why it is not a
// whole file that our registry would have saved.
struct Snapshot {
    bool whole = false;
    std::string why;
    int counts[kWriters] = {};
};

Snapshot Judge(const std::string& text) {
    Snapshot s;
    if (text.rfind("REGEDIT4\n", 0) != 0) {
        s.why = "no header";
        return s;
    }
    if (text.back() != '\n') {
        s.why = "ends inside a line";
        return s;
    }
    std::istringstream lines(text);
    std::string line;
    bool inKey = false;
    std::set<uint32_t> seen[kWriters];
    while (std::getline(lines, line)) {
        if (line.empty() || line == "REGEDIT4")
            continue;
        if (line.front() == '[') {
            inKey = line == kSection;
            continue;
        }
        if (!inKey)
            continue;
        int id = -1;
        unsigned n = 0, value = 0;
        char tail = 0;
        if (std::sscanf(line.c_str(), "\"W%d_%u\"=dword:%8x%c", &id, &n, &value, &tail) != 3 || id < 0 ||
            id >= kWriters || value != n || line.size() != line.find('=') + 15) {
            s.why = "a damaged line: " + line;
            return s;
        }
        if (!seen[id].insert(n).second) {
            s.why = "a value twice: " + line;
            return s;
        }
    }
    // Each writer's values go in order, so a whole file holds 0 .. count-1 of each, no gaps.
    for (int id = 0; id < kWriters; ++id) {
        s.counts[id] = int(seen[id].size());
        if (!seen[id].empty() && *seen[id].rbegin() != seen[id].size() - 1) {
            s.why = "values of writer " + std::to_string(id) + " missing below " +
                    std::to_string(*seen[id].rbegin());
            return s;
        }
    }
    s.whole = true;
    return s;
}

std::vector<std::string> TempFiles(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".tmp") != std::string::npos)
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

TEST(RegistryShared, TwoWritersAndAReaderLoseNothingAndSeeOnlyWholeFiles) {
    vxtest::Reset();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char tmpl[] = "regshared-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(cwd) + "/" + tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    const std::string path = vxtest::RegistryFilePath();
    // Something of the user's own already there, which must survive too.
    HKEY own = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests\\Own", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &own, nullptr),
              ERROR_SUCCESS);
    const DWORD mine = 0x1234;
    ASSERT_EQ(RegSetValueExA(own, "Mine", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mine), 4), ERROR_SUCCESS);
    RegCloseKey(own);

    int go[2], out[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pids[kWriters];
    for (int id = 0; id < kWriters; ++id) {
        pids[id] = fork();
        ASSERT_GE(pids[id], 0);
        if (pids[id] == 0)
            Writer(id, go[0], out[1]);
    }
    close(go[0]);
    close(out[1]);
    const char start[kWriters] = {};
    ASSERT_EQ(write(go[1], start, sizeof start), ssize_t(sizeof start));

    // The reader: the file as any other program sees it, over and over while the writers run.
    int snapshots = 0, torn = 0, wentBack = 0;
    std::string firstTorn;
    int highest[kWriters] = {};
    int running = kWriters;
    int status[kWriters] = {};
    while (running > 0) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            const Snapshot s = Judge(ss.str());
            ++snapshots;
            if (!s.whole) {
                if (torn++ == 0)
                    firstTorn = s.why;
            } else {
                for (int id = 0; id < kWriters; ++id) {
                    if (s.counts[id] < highest[id])
                        ++wentBack; // a value seen before is gone again
                    highest[id] = std::max(highest[id], s.counts[id]);
                }
            }
        }
        for (int id = 0; id < kWriters; ++id) {
            if (pids[id] > 0 && waitpid(pids[id], &status[id], WNOHANG) == pids[id]) {
                pids[id] = 0;
                --running;
            }
        }
    }
    uint32_t written[kWriters] = {};
    for (int i = 0; i < kWriters; ++i) {
        uint32_t n = 0;
        ASSERT_EQ(read(out[0], &n, sizeof n), ssize_t(sizeof n));
        written[i] = n; // in the order the writers finished; only the sum is compared
    }
    close(out[0]);
    close(go[1]);

    for (int id = 0; id < kWriters; ++id) {
        ASSERT_TRUE(WIFEXITED(status[id]));
        EXPECT_EQ(WEXITSTATUS(status[id]), 0) << "failed writes (or a set-up failure > 99) of writer " << id;
    }
    EXPECT_GT(snapshots, 100);
    EXPECT_EQ(torn, 0) << "first: " << firstTorn;
    EXPECT_EQ(wentBack, 0);

    // At the end every value of both is there, and nothing else was lost.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const Snapshot last = Judge(ss.str());
    ASSERT_TRUE(last.whole) << last.why;
    EXPECT_EQ(uint32_t(last.counts[0] + last.counts[1]), written[0] + written[1]);
    EXPECT_GT(last.counts[0], 10);
    EXPECT_GT(last.counts[1], 10);
    vxtest::Reset();
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\VelluxTests\\Own", 0, KEY_READ, &k), ERROR_SUCCESS);
    DWORD v = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(k, "Mine", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
    EXPECT_EQ(v, mine);
    RegCloseKey(k);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);
    for (int id = 0; id < kWriters; ++id) {
        const std::string name = "W" + std::to_string(id) + "_" + std::to_string(last.counts[id] - 1);
        EXPECT_EQ(RegQueryValueExA(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(v, DWORD(last.counts[id] - 1));
    }
    RegCloseKey(k);
    // Each save leaves no temporary file behind.
    EXPECT_TRUE(TempFiles(dir + "/vellux").empty());
    std::printf("two writers: %u and %u values in %lld ms, %d snapshots read\n", written[0], written[1],
                static_cast<long long>(kWriteFor.count()), snapshots);
}

// A writer killed at any moment (kill -9) leaves the file with the old or the new content, whole,
// and the temporary files it leaves go with the next save.
TEST(RegistryShared, AWriterKilledMidWriteLeavesAWholeFile) {
    vxtest::Reset();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char tmpl[] = "regkill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = std::string(cwd) + "/" + tmpl;
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    constexpr size_t kSize = 256 * 1024; // big enough that a save takes a while
    auto value = [](uint32_t n) { return std::vector<BYTE>(kSize, BYTE(n * 7 + 1)); };
    auto write = [](const std::vector<BYTE>& v) {
        HKEY k = nullptr;
        LSTATUS rc = RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
        if (rc == ERROR_SUCCESS)
            rc = RegSetValueExA(k, "VidModes", 0, REG_BINARY, v.data(), DWORD(v.size()));
        RegCloseKey(k);
        return rc;
    };
    ASSERT_EQ(write(value(0)), ERROR_SUCCESS);
    int kills = 0;
    size_t leftovers = 0; // temporary files seen after a kill: the kill hit a save
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (uint32_t n = 1;; ++n)
                write(value(n));
        }
        usleep(useconds_t(3000 + round * 4000));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        kills += WIFSIGNALED(status) ? 1 : 0;
        leftovers += TempFiles(dir + "/vellux").size();
        // What is there now is one whole value: every byte from the same write.
        vxtest::Reset();
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_SUCCESS) << round;
        std::vector<BYTE> got(kSize + 16);
        DWORD size = DWORD(got.size());
        ASSERT_EQ(RegQueryValueExA(k, "VidModes", nullptr, nullptr, got.data(), &size), ERROR_SUCCESS) << round;
        RegCloseKey(k);
        ASSERT_EQ(size, DWORD(kSize)) << round;
        got.resize(size);
        EXPECT_EQ(std::count(got.begin(), got.end(), got[0]), ptrdiff_t(kSize)) << "a mix of two writes, round "
                                                                                 << round;
    }
    EXPECT_EQ(kills, 12);
    std::printf("killed writer: 12 kills, %zu left a temporary file\n", leftovers);
    ASSERT_EQ(write(value(99)), ERROR_SUCCESS);
    EXPECT_TRUE(TempFiles(dir + "/vellux").empty()) << "what the killed writers left is gone";
}

} // namespace
