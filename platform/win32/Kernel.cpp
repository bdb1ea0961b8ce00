// kernel32 services on Linux: the thread's last error, sleeping (instant for tests when asked),
// the performance counter (CLOCK_MONOTONIC at 10 MHz, as current Windows reports, or a test clock),
// the real processor count, thread affinity as a per-thread record, debugger presence, process
// exit and module handles.
#include "platform/machine/Hooks.h"
#include "platform/win32/WindowState.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

thread_local DWORD t_lastError = 0;

constexpr LONGLONG kCounterHz = 10000000;

// The processors this process may run on, taken at start-up: SetThreadAffinityMask may only pick
// among them, as on Windows.
DWORD_PTR ProcessMask() {
    static const DWORD_PTR mask = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        DWORD_PTR m = 0;
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            for (unsigned i = 0; i < sizeof(DWORD_PTR) * 8; ++i)
                if (CPU_ISSET(i, &set))
                    m |= DWORD_PTR(1) << i;
        return m;
    }();
    return mask;
}

// The calling thread's affinity as SetThreadAffinityMask last set it; 0 until first asked.
thread_local DWORD_PTR t_affinity = 0;

DWORD_PTR InitialThreadMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    DWORD_PTR m = 0;
    if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) == 0)
        for (unsigned i = 0; i < sizeof(DWORD_PTR) * 8; ++i)
            if (CPU_ISSET(i, &set))
                m |= DWORD_PTR(1) << i;
    return m ? m : ProcessMask();
}

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(LONG_PTR(-2));
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(LONG_PTR(-1));

} // namespace

vx::win::ClockControls& vx::win::Clock() {
    static ClockControls clock;
    return clock;
}

DWORD WINAPI GetLastError() { return t_lastError; }
void WINAPI SetLastError(DWORD code) { t_lastError = code; }

void WINAPI Sleep(DWORD ms) {
    if (vx::win::Clock().instantSleep) {
        if (vx::win::Clock().testClock)
            vx::win::Clock().testClockTicks += LONGLONG(ms) * (kCounterHz / 1000);
        return;
    }
#if defined(__EMSCRIPTEN__)
    // In a page, the program's waits are the browser's turns: its events, timers and painting.
    emscripten_sleep(ms);
    return;
#endif
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DWORD WINAPI GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return DWORD(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* out) {
    vx::machine::Record(vx::machine::entry::kQueryPerformanceCounter, 0, 0, out ? TRUE : FALSE);
    if (!out) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (vx::win::Clock().testClock) {
        out->QuadPart = vx::win::Clock().testClockTicks;
        return TRUE;
    }
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    out->QuadPart = LONGLONG(ts.tv_sec) * kCounterHz + LONGLONG(ts.tv_nsec) / (1000000000 / kCounterHz);
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* out) {
    vx::machine::Record(vx::machine::entry::kQueryPerformanceFrequency, 0, 0,
                        out && vx::win::Clock().counterPresent ? TRUE : FALSE);
    if (!out) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    if (!vx::win::Clock().counterPresent) {
        out->QuadPart = 0;
        return FALSE;
    }
    out->QuadPart = kCounterHz;
    return TRUE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info)
        return;
    *info = SYSTEM_INFO{};
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    const long page = sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(uintptr_t(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(~uintptr_t(0) >> 17);
    info->dwActiveProcessorMask = ProcessMask();
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = online > 0 ? DWORD(online) : 1;
    info->dwProcessorType = 8664;
    info->dwAllocationGranularity = 65536;
}

HANDLE WINAPI GetCurrentThread() { return kCurrentThread; }
HANDLE WINAPI GetCurrentProcess() { return kCurrentProcess; }
DWORD WINAPI GetCurrentThreadId() { return DWORD(gettid()); }
DWORD WINAPI GetCurrentProcessId() { return DWORD(getpid()); }

namespace {
DWORD_PTR SetAffinityNow(HANDLE thread, DWORD_PTR mask) {
    // Only the calling thread's pseudo-handle names a thread here.
    if (thread != kCurrentThread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (mask == 0 || (mask & ~ProcessMask()) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The counter reads the same on every processor here, so nothing needs the thread pinned: the
    // mask is kept as the thread's own record, checked and returned as Windows does, without moving
    // the thread (a move there and back costs several microseconds, and the timer asks for one per
    // reading).
    if (t_affinity == 0)
        t_affinity = InitialThreadMask();
    const DWORD_PTR previous = t_affinity;
    t_affinity = mask;
    return previous;
}
} // namespace

DWORD_PTR WINAPI SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
    const DWORD_PTR previous = SetAffinityNow(thread, mask);
    vx::machine::Record(vx::machine::entry::kSetThreadAffinityMask, uint32_t(mask), 0,
                        HRESULT(uint32_t(previous)));
    return previous;
}

BOOL WINAPI GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
    if (process != kCurrentProcess || !processMask || !systemMask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *processMask = ProcessMask();
    *systemMask = ProcessMask();
    return TRUE;
}

[[noreturn]] void WINAPI ExitProcess(UINT code) {
    std::fflush(nullptr);
    std::_Exit(int(code));
}

BOOL WINAPI IsDebuggerPresent() {
    // A tracer shows in /proc/self/status as a non-zero TracerPid.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return FALSE;
    char line[256];
    BOOL traced = FALSE;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0 ? TRUE : FALSE;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

void WINAPI DebugBreak() { raise(SIGTRAP); }

void WINAPI OutputDebugStringA(LPCSTR text) {
    if (text)
        std::fputs(text, stderr);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    // The program itself is the only module that has a handle here.
    if (name) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    static int image;
    return reinterpret_cast<HMODULE>(&image);
}
