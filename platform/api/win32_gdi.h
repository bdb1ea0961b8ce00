// gdi32 subset: device contexts of windows and the screen, and what GetDeviceCaps tells about the
// desktop. Part of win32_api.h.
//
// Fonts, text output and DIB sections (CreateFontA, SelectObject, TextOutA, GetTextExtentPoint32A,
// CreateDIBSection, ...) are declared here too once the text stand-in exists; they will live in
// platform/win32/Gdi*.cpp beside the device contexts.
#pragma once

#include "platform/api/win32_types.h"

// GetDeviceCaps indices.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118

#define DT_RASDISPLAY 1

HDC WINAPI GetDC(HWND hWnd);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
int WINAPI GetDeviceCaps(HDC hdc, int index);
