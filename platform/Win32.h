// The one way system code reaches Win32. On Windows: the system's own headers. Elsewhere: our
// declarations of the same names, types, constants and signatures (platform/api/).
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include "platform/api/win32_api.h"
#endif
