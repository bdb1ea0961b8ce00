// The application's window, the processor count, the high-resolution timer and registry helpers.
#include "support/winstuff_light.h"

#include "support/my_sysutils.h"

#include <cstring>

// ---- Start-up state (in this order: the timer's first reading needs the processor count) ------

namespace {
// Creates the application's window, measures time with the performance counter and reads and
// writes registry values. For the window, flags become a style, the rectangle comes from the
// caller or from the work area, and the window is created hidden and then shown as asked. The
// timer shares the processor count, the frequency and a default pair of readings as globals, set
// at start-up and updated by later readings without any lock. The registry helpers report failure
// through their results alone.
uint32_t ReadProcessorCount() {
    SYSTEM_INFO info;
    std::memset(&info, 0, sizeof(info));
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

// The frequency is written even on failure, and is then 0 unless the system call stored something.
bool QueryFrequency(int64_t& frequency) {
    LARGE_INTEGER f;
    f.QuadPart = 0;
    const bool ok = QueryPerformanceFrequency(&f) != 0;
    frequency = f.QuadPart;
    return ok;
}
} // namespace

uint32_t ProcessorCount = ReadProcessorCount();
int64_t CounterFrequency = 0;
// This initialiser also fills CounterFrequency, which must therefore be defined above it.
bool CounterAvailable = QueryFrequency(CounterFrequency);
// ElapsedMicroseconds falls back on these two when given null pointers. As LastCount starts at 0,
// the first such call measures from the counter's zero.
int64_t LastCount = 0;
int64_t NowCount = 0;

// ---- Window creation ---------------------------------------------------------------------------

DWORD WindowStyleOf(TWindowFlags styles) {
    // With none of the low six flags set, the window is a bare popup, which also keeps
    // CreateWindowExA from adding a caption. Higher flags alone do not change that.
    if ((styles & 0x3F) == 0)
        return WS_POPUP;
    DWORD style = 0;
    if (styles & wfCaption)
        style |= WS_CAPTION | WS_SYSMENU;
    if (styles & wfMinimizeBox)
        style |= WS_MINIMIZEBOX;
    if (styles & wfMaximizeBox)
        style |= WS_MAXIMIZEBOX;
    if (styles & wfSizeable)
        style |= WS_THICKFRAME;
    if (styles & wfMaximized)
        style |= WS_MAXIMIZE;
    return style;
}

// A 1920 by 1040 area with factor 0.75 gives 1440 by 780; centred, it is moved by 240 and 130 to
// end at 1680, 910. Uncentred, it stays at 0, 0.
RECT PlaceInArea(int32_t workWidth, int32_t workHeight, bool centre, float sizeFactor) {
    const int32_t w = RoundHalfEven(static_cast<double>(workWidth) * sizeFactor);
    const int32_t h = RoundHalfEven(static_cast<double>(workHeight) * sizeFactor);
    RECT r{0, 0, w, h};
    if (centre) {
        // Integer division truncates toward zero, also for the negative offsets of an oversize window.
        const int32_t dx = (workWidth - w) / 2;
        const int32_t dy = (workHeight - h) / 2;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
    return r;
}

void PlaceInWorkArea(bool centre, float sizeFactor, RECT& r) {
    // Stays empty if the query fails, and r then becomes an empty rectangle.
    RECT work{0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    r = PlaceInArea(work.right - work.left, work.bottom - work.top, centre, sizeFactor);
}

HWND CreateAppWindow(const std::string& title, WNDPROC wndProc, TWindowFlags styles, uint8_t showMode,
                     float sizeFactor, const RECT* bounds) {
    const DWORD style = WindowStyleOf(styles);
    HINSTANCE instance = GetModuleHandleA(nullptr);

    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.style = CS_DBLCLKS;
    if (styles & wfRedrawOnSize)
        wc.style |= CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "DXF";
    RegisterClassA(&wc); // fails quietly when the class exists: the existing class is used

    RECT r;
    // Given bounds win over both the centring and the size factor.
    if (bounds)
        r = *bounds;
    else
        PlaceInWorkArea(showMode == 2, sizeFactor, r);

    HWND wnd = CreateWindowExA(0, "DXF", title.c_str(), style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    if (!wnd)
        return nullptr;
    // The style never contains WS_VISIBLE, so this call is what shows the window. Mode 0 keeps it
    // hidden; mode 2 differs from the other modes only in centring.
    if (showMode == 0)
        ShowWindow(wnd, SW_HIDE);
    else
        ShowWindow(wnd, (styles & wfMaximized) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return wnd;
}

// ---- High-resolution timer ---------------------------------------------------------------------

void ReadCounter(int64_t& count) {
    HANDLE thread = nullptr;
    DWORD_PTR previousMask = 0;
    if (ProcessorCount > 1) {
        // The counter is read on processor 0 so that readings of different calls compare.
        thread = GetCurrentThread();
        // Mask 1 has only the bit of processor 0. The previous mask is kept so that the thread can
        // be given back its own processors below.
        previousMask = SetThreadAffinityMask(thread, 1);
    }
    CounterAvailable = QueryFrequency(CounterFrequency);
    LARGE_INTEGER c;
    c.QuadPart = 0;
    QueryPerformanceCounter(&c);
    count = c.QuadPart;
    if (ProcessorCount > 1)
        SetThreadAffinityMask(thread, previousMask);
}

// At 10,000,000 ticks per second, 5,000 ticks become 5,000,000,000 / 10,000,000 = 500
// microseconds. The frequency must not be 0.
double TicksToMicroseconds(int64_t ticks, int64_t frequency) {
    // The product wraps like the 64-bit integer it is; callers measure far shorter intervals.
    const int64_t product = static_cast<int64_t>(static_cast<uint64_t>(ticks) * 1000000u);
    return static_cast<double>(product) / static_cast<double>(frequency);
}

double ElapsedMicroseconds(int64_t* last, int64_t* now) {
    // Without a counter neither reading is touched.
    if (!CounterAvailable)
        return 0.0;
    if (!last)
        last = &LastCount;
    if (!now)
        now = &NowCount;
    ReadCounter(*now);
    // Subtracting unsigned makes an overflow wrap instead of being undefined.
    const int64_t ticks = static_cast<int64_t>(static_cast<uint64_t>(*now) - static_cast<uint64_t>(*last));
    const double result = TicksToMicroseconds(ticks, CounterFrequency);
    *last = *now;
    // The new reading has become the last one, so successive calls measure adjoining intervals
    // with no gap.
    return result;
}

// ---- Registry values ---------------------------------------------------------------------------

std::string RegReadString(HKEY key, const char* name) {
    DWORD size = 0;
    // Only asks whether the value exists; the size is not used further.
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::string();
    char buffer[RegStringBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    DWORD length = sizeof(buffer);
    // A value longer than the buffer is refused by the read (ERROR_MORE_DATA) and counts as missing.
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &length) !=
        ERROR_SUCCESS)
        return std::string();
    // The text ends at the first zero byte; a value that fills the buffer without one is taken
    // whole.
    const void* zero = std::memchr(buffer, 0, sizeof(buffer));
    const size_t textLength = zero ? static_cast<size_t>(static_cast<const char*>(zero) - buffer) : sizeof(buffer);
    return std::string(buffer, textLength);
}

bool RegReadData(HKEY key, const char* name, void* buffer, uint32_t size) {
    // Goes in as the buffer's capacity. A shorter value also succeeds, and the caller is not told
    // how many bytes arrived.
    DWORD length = size;
    return RegQueryValueExA(key, name, nullptr, nullptr, static_cast<BYTE*>(buffer), &length) ==
           ERROR_SUCCESS;
}

// The stored size counts the closing zero. A zero inside the value is written too, but
// RegReadString would stop there.
bool RegWriteString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}
