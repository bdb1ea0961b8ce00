// The one way system code reaches DirectDraw 7 and Direct3D 7. On Windows: the system's headers.
// Elsewhere: our declarations of the same API (platform/api/).
#pragma once

#include "platform/Win32.h"

#if defined(_WIN32)
#ifndef DIRECTDRAW_VERSION
#define DIRECTDRAW_VERSION 0x0700
#endif
#ifndef DIRECT3D_VERSION
#define DIRECT3D_VERSION 0x0700
#endif
#include <ddraw.h>
#include <d3d.h>
#else
#include "platform/api/ddraw_api.h"
#include "platform/api/d3d_api.h"
#endif

// Layouts the system relies on, in both builds.
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");
static_assert(sizeof(DDCAPS_DX7) == 380, "the DirectX 7 DDCAPS is 380 bytes");
static_assert(sizeof(DDSCAPS2) == 16, "DDSCAPS2 is 16 bytes");
static_assert(sizeof(DDCOLORKEY) == 8, "DDCOLORKEY is 8 bytes");
