// advapi32 registry on Linux: HKEY_CURRENT_USER kept in one REGEDIT4 file at
// $XDG_CONFIG_HOME/vellux/registry.reg (default ~/.config/vellux/registry.reg; a relative
// XDG_CONFIG_HOME or HOME is ignored, as the XDG base directory rules say). The file is read
// again whenever it changed on disk; every change is written back at once and atomically (a
// temporary file of its own in the same folder, fsync, rename), so an interrupted write leaves the
// previous file whole and a reader always sees one whole file. Several processes may share the file:
// each change re-reads it, applies itself and saves under an exclusive flock on "registry.reg.lock",
// so no process undoes another's change. A file that is there but cannot be read (no access, not a
// REGEDIT4 text, too big) reads as empty and is never replaced: changes fail with an error until it
// is mended or removed. The other predefined keys hold nothing: they open no subkeys and refuse
// writes. Volatile keys are kept like the others.
#include "platform/win32/RegFile.h"
#include "platform/win32/WindowState.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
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
    // Why the file on disk must not be replaced (ERROR_SUCCESS when it may be).
    LSTATUS unreadable = ERROR_SUCCESS;
    FileStamp reported; // the unreadable file last told about on stderr
    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = 0x52000;
    int64_t interruptAfter = -1;
};

Store& R() {
    static Store* store = new Store();
    return *store;
}

// The XDG base directory rules: $XDG_CONFIG_HOME when it is an absolute path (a relative one is
// ignored), else ~/.config. The home is $HOME when that is absolute, else the user database's;
// never the working directory. Empty when there is no home at all: the registry then keeps no file.
std::string FilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/') {
            base = home;
        } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/') {
            base = user->pw_dir;
        } else {
            return std::string();
        }
        base += "/.config";
    }
    return base + "/vellux/registry.reg";
}

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.exists = true;
    s.size = int64_t(st.st_size);
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = uint64_t(st.st_ino);
    return s;
}

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : FileStamp{};
}

bool OnlyBlanks(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Reads and parses the file. Returns ERROR_SUCCESS with the tree (empty when there is no file, or
// an empty one), else the reason the file cannot be taken as it is; `stamp` is what was read.
LSTATUS ReadTree(const std::string& path, reg::Tree& tree, FileStamp& stamp) {
    tree = reg::Tree{};
    stamp = FileStamp{};
    // Non-blocking: a FIFO in the file's place must not hang us.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return ERROR_SUCCESS;
        stamp = StampOf(path);
        return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
    }
    struct stat st {};
    LSTATUS rc = ERROR_SUCCESS;
    std::string text;
    if (::fstat(fd, &st) == 0)
        stamp = StampOf(st);
    if (!stamp.exists || !S_ISREG(st.st_mode)) {
        rc = ERROR_REGISTRY_IO_FAILED;
    } else if (uint64_t(st.st_size) > reg::kMaxFileBytes) {
        rc = ERROR_REGISTRY_CORRUPT;
    } else {
        // To the end, whatever the size said: the file may be growing under an editor.
        char buf[65536];
        while (true) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                rc = ERROR_REGISTRY_IO_FAILED;
                break;
            }
            if (n == 0)
                break;
            if (text.size() + size_t(n) > reg::kMaxFileBytes) {
                rc = ERROR_REGISTRY_CORRUPT;
                break;
            }
            text.append(buf, size_t(n));
        }
    }
    ::close(fd);
    if (rc == ERROR_SUCCESS && !reg::Parse(text, tree) && !OnlyBlanks(text))
        rc = ERROR_REGISTRY_CORRUPT;
    if (rc != ERROR_SUCCESS)
        tree = reg::Tree{};
    return rc;
}

void Load(Store& s, const std::string& path) {
    s.unreadable = ReadTree(path, s.tree, s.stamp);
    s.loaded = true;
    s.loadedPath = path;
}

// Brings the cached tree up to the file on disk.
void Sync(Store& s) {
    const std::string path = FilePath();
    if (s.loaded && path == s.loadedPath && StampOf(path) == s.stamp)
        return;
    Load(s, path);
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

// Writes the whole tree to the file, atomically; only through Change::Save, under the lock. On failure the cache is
// dropped, so what is seen next is what the file holds.
bool Save(Store& s) {
    const std::string path = FilePath();
    if (path.empty())
        return false;
    const std::string dir = path.substr(0, path.rfind('/'));
    // Temporary files exist only while their writer holds the lock, as we do now: any still there
    // are what a killed process left.
    const std::string stem = path.substr(path.rfind('/') + 1) + ".tmp.";
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, stem.c_str(), stem.size()) == 0)
                ::unlinkat(::dirfd(d), e->d_name, 0);
        ::closedir(d);
    }
    std::string temp = path + ".tmp.XXXXXX";
    const std::string text = reg::Serialize(s.tree);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    bool ok = fd >= 0;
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
        if (fd >= 0)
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

// A change to the file: the lock is held from the re-read to the save, so that changes of other
// processes are neither missed nor overwritten. The file is always read anew: a stamp alone cannot
// tell a file from the one another process saved within the same clock tick.
class Change {
public:
    explicit Change(Store& s) : s_(s) {
        const std::string path = FilePath();
        const std::string dir = path.substr(0, path.rfind('/'));
        if (!path.empty() && MakeDirectories(dir))
            fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        // The lock is a plain file of its own: a link planted at its name is never followed (a
        // dangling one would create a file at its target), and nothing else in its place is locked.
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) {
            int rc;
            while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
            }
            locked_ = rc == 0;
        }
        // Without the lock (a read-only folder) nothing can be saved, but the change is still judged
        // against the file as it is, so that it fails for the same reasons as elsewhere.
        Load(s_, path);
        if (s_.unreadable != ERROR_SUCCESS && !(s_.reported == s_.stamp)) {
            s_.reported = s_.stamp;
            std::fprintf(stderr, "registry: %s cannot be read (error %ld); it is kept as it is and no "
                         "setting is saved until it is mended or removed\n", path.c_str(), long(s_.unreadable));
        }
    }
    ~Change() {
        if (fd_ >= 0)
            ::close(fd_); // and with it the lock
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    // Why the file must not be replaced; ERROR_SUCCESS when it may be.
    LSTATUS Error() const { return s_.unreadable; }
    LSTATUS Save() {
        if (s_.unreadable != ERROR_SUCCESS)
            return s_.unreadable;
        if (!locked_ || !vx::win::Save(s_)) {
            s_.loaded = false;
            return ERROR_REGISTRY_IO_FAILED;
        }
        return ERROR_SUCCESS;
    }

private:
    Store& s_;
    int fd_ = -1;
    bool locked_ = false;
};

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

// Resolve for a change: a file that must not be replaced is the reason a change fails, before what
// its empty tree says about the key.
LSTATUS ResolveForChange(Store& s, const Change& change, HKEY key, std::string& path, REGSAM& access) {
    const LSTATUS rc = Resolve(s, key, path, access);
    if ((rc == ERROR_SUCCESS || rc == ERROR_KEY_DELETED) && change.Error() != ERROR_SUCCESS)
        return change.Error();
    return rc;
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
    bool existed = s.tree.keys.count(path) != 0;
    std::optional<Change> change;
    if (!existed) {
        change.emplace(s);
        if (const LSTATUS rc = ResolveForChange(s, *change, key, base, baseAccess); rc != ERROR_SUCCESS)
            return rc;
        existed = s.tree.keys.count(path) != 0; // another process may have made it meanwhile
    }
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
        if (const LSTATUS rc = change->Save(); rc != ERROR_SUCCESS)
            return rc;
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
    Change change(s);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS rc = ResolveForChange(s, change, key, path, access); rc != ERROR_SUCCESS)
        return IsPredefined(key) && key != HKEY_CURRENT_USER ? ERROR_ACCESS_DENIED : rc;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    reg::Value v;
    v.name = std::string(valueName);
    v.type = type;
    v.data.assign(data, data + size);
    s.tree.keys[path].values[reg::Lower(valueName)] = std::move(v);
    return change.Save();
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Change change(s);
    std::string path;
    REGSAM access = 0;
    if (const LSTATUS rc = ResolveForChange(s, change, key, path, access); rc != ERROR_SUCCESS)
        return rc;
    if (!(access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (s.tree.keys[path].values.erase(reg::Lower(name ? name : "")) == 0)
        return ERROR_FILE_NOT_FOUND;
    return change.Save();
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    Store& s = R();
    std::lock_guard lock(s.mutex);
    Change change(s);
    std::string base;
    REGSAM access = 0;
    if (const LSTATUS rc = ResolveForChange(s, change, key, base, access); rc != ERROR_SUCCESS)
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
    return change.Save();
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
