// advapi32 registry on Linux: HKEY_CURRENT_USER kept in one REGEDIT4 file at
// $XDG_CONFIG_HOME/vellux/registry.reg (default ~/.config/vellux/registry.reg). The file is read
// again whenever it changed on disk; every change is written back at once and atomically (a
// temporary file in the same folder, fsync, rename), so an interrupted write leaves the previous
// file whole. The other predefined keys hold nothing: they open no subkeys and refuse writes.
// Volatile keys are kept like the others.
#include "platform/win32/RegFile.h"
#include "platform/win32/WindowState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace vx::win {
namespace {

struct FileStamp {
    bool exists = false;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

struct OpenKey {
    std::string path; // lower case
    REGSAM access = 0;
};

struct Store {
    std::mutex mutex;
    bool loaded = false;
    std::string loadedPath;
    FileStamp stamp;
    reg::Tree tree;
    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = 0x52000;
    int64_t interruptAfter = -1;
};

Store& R() {
    static Store* store = new Store();
    return *store;
}

std::string FilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/vellux/registry.reg";
}

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    FileStamp s;
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.size = int64_t(st.st_size);
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = uint64_t(st.st_ino);
    return s;
}

bool ReadWhole(const std::string& path, int64_t size, std::string& out) {
    out.clear();
    if (size < 0 || uint64_t(size) > reg::kMaxFileBytes)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    out.resize(size_t(size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    out.resize(done);
    return true;
}

// Brings the cached tree up to the file on disk.
void Sync(Store& s) {
    const std::string path = FilePath();
    const FileStamp stamp = StampOf(path);
    if (s.loaded && path == s.loadedPath && stamp == s.stamp)
        return;
    s.tree = reg::Tree{};
    std::string text;
    if (stamp.exists && ReadWhole(path, stamp.size, text))
        reg::Parse(text, s.tree);
    s.loaded = true;
    s.loadedPath = path;
    s.stamp = stamp;
}

bool MakeDirectories(const std::string& dir) {
    for (size_t i = 1; i <= dir.size(); ++i) {
        if (i != dir.size() && dir[i] != '/')
            continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Writes the whole tree to the file, atomically. On failure the cache is dropped, so what is
// seen next is what the file holds.
bool Save(Store& s) {
    const std::string path = FilePath();
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string temp = path + ".tmp";
    const std::string text = reg::Serialize(s.tree);
    bool ok = MakeDirectories(dir);
    int fd = ok ? ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    ok = fd >= 0;
    if (ok && s.interruptAfter >= 0) {
        // As a crash in the middle of the write would leave it: part of the temporary file only.
        const size_t part = std::min(text.size(), size_t(s.interruptAfter));
        s.interruptAfter = -1;
        WriteAll(fd, text.data(), part);
        ::close(fd);
        s.loaded = false;
        return false;
    }
    ok = ok && WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        s.loaded = false;
        return false;
    }
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    s.loadedPath = path;
    s.stamp = StampOf(path);
    return true;
}

bool IsPredefined(HKEY key) {
    // 64 bits wide also where pointers are 32 (WebAssembly): the upper half is then zero.
    const uint64_t v = reinterpret_cast<uintptr_t>(key);
    return (v & 0xFFFFFFF0u) == 0x80000000u && (v >> 32 == 0 || v >> 32 == 0xFFFFFFFFu);
}

// The key a handle names: its lower-case path and access. Only HKEY_CURRENT_USER has a store.
LSTATUS Resolve(Store& s, HKEY key, std::string& path, REGSAM& access) {
    if (key == HKEY_CURRENT_USER) {
        path.clear();
        access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (IsPredefined(key))
        return ERROR_FILE_NOT_FOUND;
    auto it = s.handles.find(reinterpret_cast<uintptr_t>(key));
    if (it == s.handles.end())
        return ERROR_INVALID_HANDLE;
    path = it->second.path;
    access = it->second.access;
    if (!s.tree.keys.count(path))
        return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

std::string Join(const std::string& base, const std::vector<std::string_view>& names) {
    std::string out = base;
    for (const auto n : names) {
        if (!out.empty())
            out.push_back('\\');
        out += reg::Lower(n);
    }
    return out;
}

HKEY NewHandle(Store& s, const std::string& path, REGSAM access) {
    const uintptr_t id = (s.nextHandle += 8);
    s.handles[id] = OpenKey{path, access};
    return reinterpret_cast<HKEY>(id);
}

} // namespace

void ResetRegistryControls() {
    Store& s = R();
    std::lock_guard lock(s.mutex);
    s.interruptAfter = -1;
    s.loaded = false;
}

} // namespace vx::win

using namespace vx::win;

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Sync(s);
    std::string base;
    REGSAM baseAccess = 0;
    if (const LSTATUS rc = Resolve(s, key, base, baseAccess); rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::string_view> names;
    if (subKey && subKey[0] == '\\')
        return ERROR_BAD_PATHNAME;
    if (!reg::SplitPath(subKey ? subKey : "", names, true))
        return ERROR_FILE_NOT_FOUND;
    const std::string path = Join(base, names);
    if (!s.tree.keys.count(path))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(s, path, access);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD, REGSAM access,
                               const LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (!result || !subKey || reserved != 0)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Sync(s);
    std::string base;
    REGSAM baseAccess = 0;
    if (const LSTATUS rc = Resolve(s, key, base, baseAccess); rc != ERROR_SUCCESS)
        return IsPredefined(key) && key != HKEY_CURRENT_USER ? ERROR_ACCESS_DENIED : rc;
    std::vector<std::string_view> names;
    if (subKey[0] == '\\' || !reg::SplitPath(subKey, names, true))
        return ERROR_BAD_PATHNAME;
    const std::string path = Join(base, names);
    const bool existed = s.tree.keys.count(path) != 0;
    if (!existed) {
        if (!(baseAccess & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        // Names are kept as given below the base key.
        std::vector<std::string_view> full;
        std::string basePath = s.tree.keys[base].path;
        std::vector<std::string_view> baseNames;
        reg::SplitPath(basePath, baseNames);
        full = baseNames;
        full.insert(full.end(), names.begin(), names.end());
        reg::EnsureKey(s.tree, full);
        if (!Save(s))
            return ERROR_REGISTRY_IO_FAILED;
    }
    if (disposition)
        *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(s, path, access);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
    if (reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Sync(s);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS)
        return rc;
    if (!(access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const reg::Key& k = s.tree.keys[path];
    auto it = k.values.find(reg::Lower(name ? name : ""));
    if (it == k.values.end())
        return ERROR_FILE_NOT_FOUND;
    const reg::Value& v = it->second;
    if (type)
        *type = v.type;
    const DWORD needed = DWORD(v.data.size());
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        // Nothing at all goes into a buffer that is too small.
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed)
        std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (reserved != 0 || (size > 0 && !data) || size > vx::win::reg::kMaxValueBytes)
        return ERROR_INVALID_PARAMETER;
    const std::string_view valueName = name ? name : "";
    if (!reg::ValidValueName(valueName))
        return ERROR_INVALID_PARAMETER;
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Sync(s);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS)
        return IsPredefined(key) && key != HKEY_CURRENT_USER ? ERROR_ACCESS_DENIED : rc;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    reg::Value v;
    v.name = std::string(valueName);
    v.type = type;
    v.data.assign(data, data + size);
    s.tree.keys[path].values[reg::Lower(valueName)] = std::move(v);
    return Save(s) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Sync(s);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS rc = Resolve(s, key, path, access); rc != ERROR_SUCCESS)
        return rc;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (s.tree.keys[path].values.erase(reg::Lower(name ? name : "")) == 0)
        return ERROR_FILE_NOT_FOUND;
    return Save(s) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Sync(s);
    std::string base;
    REGSAM access = 0;
    if (const LSTATUS rc = Resolve(s, key, base, access); rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::string_view> names;
    if (subKey[0] == '\\')
        return ERROR_BAD_PATHNAME;
    if (!reg::SplitPath(subKey, names, true))
        return ERROR_FILE_NOT_FOUND;
    const std::string path = Join(base, names);
    if (path.empty())
        return ERROR_ACCESS_DENIED; // HKEY_CURRENT_USER itself stays
    if (!s.tree.keys.count(path))
        return ERROR_FILE_NOT_FOUND;
    if (reg::HasSubkeys(s.tree, path))
        return ERROR_ACCESS_DENIED; // as on Windows: only a key without subkeys goes
    s.tree.keys.erase(path);
    return Save(s) ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    Store& s = R();
    std::lock_guard lock(s.mutex);
    return s.handles.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegFlushKey(HKEY key) {
    Store& s = R();
    std::lock_guard lock(s.mutex);
    if (IsPredefined(key) || s.handles.count(reinterpret_cast<uintptr_t>(key)))
        return ERROR_SUCCESS;
    return ERROR_INVALID_HANDLE;
}

namespace vx::win {

void InterruptNextRegistryWrite(int64_t bytes) {
    Store& s = R();
    std::lock_guard lock(s.mutex);
    s.interruptAfter = bytes;
}

std::string RegistryFilePath() { return FilePath(); }

} // namespace vx::win
