// The Win32 subset the system and its tests call, declared for the Linux stand-in with the
// documented names, types, constants and signatures. Implemented in platform/win32/.
//
// Declared: windows, classes and messages (win32_user.h), kernel services: timer, affinity,
// processor count, files, errors, sleep (win32_kernel.h), the registry (win32_registry.h) and the
// device contexts, DIB sections and copies of GDI (win32_gdi.h). Left out: Unicode (W) entry points, menus, dialogs,
// mouse capture, timers (SetTimer), multiple monitors, and everything else the system never calls.
#pragma once

#include "platform/api/win32_types.h"

#include "platform/api/win32_user.h"
#include "platform/api/win32_kernel.h"
#include "platform/api/win32_registry.h"
#include "platform/api/win32_gdi.h"

// Layouts that records and files rely on (the same as the 32-bit Windows ones).
static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4 && sizeof(LONG) == 4);
static_assert(sizeof(BOOL) == 4 && sizeof(COLORREF) == 4 && sizeof(LONGLONG) == 8);
static_assert(sizeof(RECT) == 16, "RECT is four 32-bit LONGs");
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8);
static_assert(sizeof(LARGE_INTEGER) == 8);
static_assert(sizeof(GUID) == 16);
