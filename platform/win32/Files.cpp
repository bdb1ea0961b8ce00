// kernel32 files on Linux: CreateFileA with the dispositions and access the system uses, ReadFile,
// WriteFile, GetFileSize, SetFilePointer, FlushFileBuffers, CloseHandle, DeleteFileA, MoveFileExA. A handle
// owns one POSIX descriptor; Windows path separators are taken as '/'. An open never blocks, and
// only regular files are opened for writing (Windows has no FIFOs or devices in its folders).
#include "platform/Win32.h"
#include "platform/machine/Hooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {

struct FileHandle {
    int fd = -1;
    DWORD access = 0;
};

std::mutex g_mutex;
std::unordered_set<FileHandle*>& Handles() {
    static std::unordered_set<FileHandle*> handles;
    return handles;
}

FileHandle* Lookup(HANDLE h) {
    std::lock_guard lock(g_mutex);
    auto* f = static_cast<FileHandle*>(h);
    return Handles().count(f) ? f : nullptr;
}

DWORD ErrorFromErrno(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case EMFILE: case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_FUNCTION;
    }
}

std::string LocalPath(const char* name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

} // namespace

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                          HANDLE) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Never blocking: a FIFO (or a device) at the name must not hang the caller in open.
    int flags = O_CLOEXEC | O_NONBLOCK;
    const bool read = access & (GENERIC_READ | GENERIC_ALL);
    const bool write = access & (GENERIC_WRITE | GENERIC_ALL);
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
        if (!write) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::string path = LocalPath(name);
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    // Only regular files are written: a folder, a FIFO or a device in the file's place is refused
    // before it is opened (opening some devices does something), and again after the open, in case
    // the name changed in between. CREATE_NEW is left to the exclusive open, which refuses any name
    // that exists (as ERROR_FILE_EXISTS, as on Windows) and never follows a link.
    if (existed && disposition != CREATE_NEW && (S_ISDIR(st.st_mode) || (write && !S_ISREG(st.st_mode)))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        // ENXIO: a FIFO without a reader, opened for writing.
        SetLastError(errno == ENXIO ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode) || (write && !S_ISREG(opened.st_mode))) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto* f = new FileHandle{fd, access};
    {
        std::lock_guard lock(g_mutex);
        Handles().insert(f);
    }
    // As on Windows: success, but the last error says that the file was there already.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
    return f;
}

namespace {

// The checks ReadFile and WriteFile share: the count done so far is 0, and the handle must be a
// file opened with `access` (or GENERIC_ALL) and the buffer present for a count above 0. Null
// with the last error set otherwise.
FileHandle* FileForIo(HANDLE h, DWORD access, const void* buffer, DWORD count, LPDWORD done) {
    FileHandle* f = Lookup(h);
    if (done)
        *done = 0;
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!(f->access & (access | GENERIC_ALL))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (count > 0 && !buffer) {
        SetLastError(ERROR_NOACCESS);
        return nullptr;
    }
    return f;
}

} // namespace

BOOL WINAPI WriteFile(HANDLE h, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
    FileHandle* f = FileForIo(h, GENERIC_WRITE, buffer, count, written);
    if (!f)
        return FALSE;
    // Test control: a full disk or a failing device, as the fault "WriteFile" whose result is the
    // Win32 error code; the call writes nothing.
    HRESULT fault = 0;
    if (vx::machine::TakeFault(vx::machine::entry::kWriteFile, &fault)) {
        SetLastError(DWORD(fault));
        return FALSE;
    }
    DWORD done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(f->fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (written)
                *written = done;
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        done += DWORD(n);
    }
    if (written)
        *written = done;
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
    FileHandle* f = FileForIo(h, GENERIC_READ, buffer, count, read);
    if (!f)
        return FALSE;
    DWORD done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(f->fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetLastError(ErrorFromErrno(errno));
            if (read)
                *read = done;
            return FALSE;
        }
        if (n == 0)
            break; // end of file: success with fewer bytes
        done += DWORD(n);
    }
    if (read)
        *read = done;
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE h, LPDWORD high) {
    FileHandle* f = Lookup(h);
    struct stat st {};
    if (!f || ::fstat(f->fd, &st) != 0) {
        SetLastError(f ? ErrorFromErrno(errno) : ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    const uint64_t size = uint64_t(st.st_size);
    if (high)
        *high = DWORD(size >> 32);
    SetLastError(0);
    return DWORD(size & 0xFFFFFFFFu);
}

DWORD WINAPI SetFilePointer(HANDLE h, LONG distance, PLONG high, DWORD method) {
    FileHandle* f = Lookup(h);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t offset = high ? int64_t(uint64_t(uint32_t(*high)) << 32 | uint32_t(distance)) : int64_t(distance);
    // The new position is worked out here, not by lseek: Windows refuses a move before the start with
    // its own error, and an unknown method before moving at all.
    int64_t origin = 0;
    if (method == FILE_CURRENT) {
        origin = int64_t(::lseek(f->fd, 0, SEEK_CUR));
    } else if (method == FILE_END) {
        struct stat st {};
        origin = ::fstat(f->fd, &st) == 0 ? int64_t(st.st_size) : -1;
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (origin < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(origin, offset, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    const off_t pos = ::lseek(f->fd, off_t(target), SEEK_SET);
    if (pos < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (high)
        *high = LONG(uint64_t(pos) >> 32);
    SetLastError(0);
    return DWORD(uint64_t(pos) & 0xFFFFFFFFu);
}

BOOL WINAPI FlushFileBuffers(HANDLE h) {
    FileHandle* f = Lookup(h);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return ::fsync(f->fd) == 0 ? TRUE : FALSE;
}

BOOL WINAPI CloseHandle(HANDLE h) {
    // The pseudo-handles of the current thread and process need no closing.
    if (h == GetCurrentThread() || h == GetCurrentProcess())
        return TRUE;
    FileHandle* f = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto* p = static_cast<FileHandle*>(h);
        if (Handles().erase(p))
            f = p;
    }
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int rc = ::close(f->fd);
    delete f;
    if (rc != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR name) {
    if (!name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string path = LocalPath(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// A rename within one file system: replacing an existing file is one step, so readers see either
// the old or the new file whole. Moves across file systems are refused (no copying).
BOOL WINAPI MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to || !*from || !*to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string source = LocalPath(from), target = LocalPath(to);
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    if (::stat(target.c_str(), &st) == 0) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        if (S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        SetLastError(errno == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}
