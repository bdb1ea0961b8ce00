// Base Win32 and COM types for the Linux stand-in: the documented names and widths (DWORD and LONG
// are 32 bits everywhere), calling-convention macros empty. Declarations only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE
// C linkage keeps the C++ compiler from mangling the function's name, so it can be looked up by
// its plain name.
#define STDAPI extern "C" HRESULT
#define FAR
#define NEAR
#ifndef CONST
#define CONST const
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// A fixed 32-bit type, because long is 64 bits on 64-bit Linux. With long, RECT would double in
// size and the layout assertions in win32_api.h would fail.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
// An integer, not bool: a successful call may return a nonzero value other than 1, so test against
// zero and not against TRUE.
typedef int32_t BOOL;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef float FLOAT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef LONG* PLONG;
typedef DWORD* PDWORD;
typedef BYTE* PBYTE;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef WORD* PWORD;
typedef BOOL* LPBOOL;
typedef WORD* LPWORD;
// Signed, so that a code with the top bit set is negative. SUCCEEDED and FAILED rest on that sign.
typedef int32_t HRESULT;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;
typedef LONG LSTATUS;

// Gives each handle its own pointer type, so passing an HDC where an HWND is expected does not
// compile. HANDLE is a plain void pointer, so these handles convert to it implicitly but need a
// cast to come back.
#define VX_DECLARE_HANDLE(name)                                                                          \
    struct name##__ {                                                                                    \
        int unused;                                                                                      \
    };                                                                                                   \
    typedef struct name##__* name
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
VX_DECLARE_HANDLE(HWND);
VX_DECLARE_HANDLE(HINSTANCE);
VX_DECLARE_HANDLE(HDC);
VX_DECLARE_HANDLE(HKEY);
VX_DECLARE_HANDLE(HICON);
VX_DECLARE_HANDLE(HBRUSH);
VX_DECLARE_HANDLE(HMENU);
VX_DECLARE_HANDLE(HFONT);
VX_DECLARE_HANDLE(HBITMAP);
VX_DECLARE_HANDLE(HPEN);
VX_DECLARE_HANDLE(HPALETTE);
VX_DECLARE_HANDLE(HMONITOR);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef void* HGDIOBJ;
typedef HKEY* PHKEY;

#define TRUE 1
#define FALSE 0

// The unnamed member is a compiler extension (as in the documented layout); __extension__ keeps
// -Wpedantic quiet about it.
typedef union _LARGE_INTEGER {
    // Overlays the two halves on QuadPart, low half first as on a little-endian machine: a
    // QuadPart of 0x100000002 reads as LowPart 2 and HighPart 1.
    __extension__ struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// The right and bottom edges lie just outside the area, so the width is right - left: 10 to 30 is
// 20 pixels, 10 through 29.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID, *LPGUID;
typedef GUID IID;
typedef GUID CLSID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
#define REFGUID const GUID&
#define REFIID const IID&
#define REFCLSID const CLSID&

// Comparing raw bytes works because the members fill the 16 bytes (4 + 2 + 2 + 8) with no padding
// between them.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

// Result codes common to COM and Win32.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// Tests the sign only, so S_FALSE, which is 1, counts as success.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Severity goes to bit 31, the facility to bit 16 and up, the code to the low 16 bits. Severity 1,
// facility 7 and code 0x57 make 0x80070057, the value of E_INVALIDARG.
#define MAKE_HRESULT(sev, fac, code)                                                                     \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)

// COM's root interface. Implementations are C++ classes behind these virtual methods.
struct IUnknown {
    // On success the returned pointer carries a reference of its own, which the caller must give
    // back with Release.
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    // Protected, so an object cannot be deleted through an interface pointer; its lifetime ends
    // through Release. It is not virtual either, which keeps the method table to the interface's
    // own methods.
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
extern "C" const IID IID_IUnknown;
