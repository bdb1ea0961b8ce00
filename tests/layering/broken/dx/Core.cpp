// Broken on purpose: system code reaching into the window system.
#include "platform/Win32.h"
#include "platform/win32/WindowState.h"
