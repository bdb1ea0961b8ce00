// System support around the application's window: creating and placing the single top-level
// window, the processor count, the high-resolution timer and small registry value helpers.
#pragma once

#include "platform/Win32.h"

#include <cstdint>
#include <string>

// ---- Window creation ---------------------------------------------------------------------------

// Set of window flags in one byte, bit i for member i.
using TWindowFlags = uint8_t;
inline constexpr TWindowFlags wfCaption = 1u << 0;      // WS_CAPTION | WS_SYSMENU
inline constexpr TWindowFlags wfMinimizeBox = 1u << 1;  // WS_MINIMIZEBOX
inline constexpr TWindowFlags wfMaximizeBox = 1u << 2;  // WS_MAXIMIZEBOX
inline constexpr TWindowFlags wfSizeable = 1u << 3;     // WS_THICKFRAME
inline constexpr TWindowFlags wfRedrawOnSize = 1u << 4; // class gets CS_HREDRAW | CS_VREDRAW
inline constexpr TWindowFlags wfMaximized = 1u << 5;    // WS_MAXIMIZE, shown maximised

// The window style of a flag set: WS_POPUP for the empty set.
DWORD WindowStyleOf(TWindowFlags styles);

// Registers the class "DXF" (a failed registration, e.g. the class exists, is ignored), creates the
// window and shows it. showMode: 0 hidden, 1 shown at the screen origin, 2 shown centred (without
// bounds). bounds, when given, is the outer rectangle in screen coordinates and sizeFactor is
// unused; otherwise the outer size is the work area's scaled by sizeFactor. Returns 0 on failure.
HWND CreateAppWindow(const std::string& title, WNDPROC wndProc, TWindowFlags styles, uint8_t showMode,
                     float sizeFactor, const RECT* bounds = nullptr);

// The placement of a window of the work area's size scaled by sizeFactor (rounded halves to even),
// at (0, 0) or, with centre, moved by half the difference (truncated toward zero) from the screen
// origin, not from the work area's own corner.
void PlaceInWorkArea(bool centre, float sizeFactor, RECT& r);
// The same arithmetic for a work area of workWidth x workHeight.
RECT PlaceInArea(int32_t workWidth, int32_t workHeight, bool centre, float sizeFactor);

// Number of processors, read once at program start.
extern uint32_t ProcessorCount;

// ---- High-resolution timer ---------------------------------------------------------------------

// Module state: whether the performance counter answered the last frequency query, its frequency,
// and the module's own readings used when a caller passes none.
extern bool CounterAvailable;
extern int64_t CounterFrequency;
extern int64_t LastCount;
extern int64_t NowCount;

// The current counter value (read on processor 0 on multiprocessor machines).
void ReadCounter(int64_t& count);

// Reads the counter into *now, returns the microseconds since *last and sets *last := *now. A null
// pointer stands for the module's own reading. Without a counter: 0.0 and nothing changes.
double ElapsedMicroseconds(int64_t* last = nullptr, int64_t* now = nullptr);

// The conversion step: ticks x 1 000 000 as a 64-bit integer (wrapping beyond about 9.2e12 ticks),
// divided by frequency in floating point. frequency must be positive.
double TicksToMicroseconds(int64_t ticks, int64_t frequency);

// ---- Registry values (on an open key; the value's type is not looked at) ------------------------

// A string value, or "" when it cannot be read. Reads at most RegStringBufferSize bytes; a longer
// value reads as missing ("").
inline constexpr uint32_t RegStringBufferSize = 261;
std::string RegReadString(HKEY key, const char* name);

// Up to size bytes of the value into buffer; true when RegQueryValueExA succeeds.
bool RegReadData(HKEY key, const char* name, void* buffer, uint32_t size);

// value as REG_SZ with its terminating zero; true on success.
bool RegWriteString(HKEY key, const char* name, const std::string& value);
