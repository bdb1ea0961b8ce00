// The hooks the stand-in's entry points call: an armed fault, the call record and the count of
// live COM objects. The test controls (platform/testing/) arm the faults and read the record and
// the count; a program without them pays one empty-list test per call. A leaf: win32/, ddraw/
// and d3d/ include it, it includes nothing of theirs.
//
// Every traced entry point has one name, "Interface::Method" ("IDirectDrawSurface7::Blt",
// "IDirect3DDevice7::BeginScene"; a plain function by its own name, "DirectDrawCreateEx"), used
// alike by faults and the call record, and listed once below. The short names earlier tests used
// ("Blt", "BeginScene", "QueryInterface") are accepted as aliases wherever a name is asked for; an
// alias may stand for more than one entry point ("QueryInterface" for the DirectDraw object's and a
// surface's), the full name for exactly one.
#pragma once

#include "platform/DirectX7.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::machine {

struct Entry {
    const char* name;  // "Interface::Method"
    const char* alias; // the earlier short name, or null
    bool recorded;     // whether its calls go into the call record
};

// Whether `name` names the entry point (its full name or its alias).
bool Names(const Entry& entry, const char* name);

// Every traced entry point, and whether the call record holds its calls; where it does, flags and
// extra are (otherwise 0):
namespace entry {
inline constexpr Entry kDirectDrawCreateEx{"DirectDrawCreateEx", nullptr, true};
inline constexpr Entry kDirectDrawQueryInterface{"IDirectDraw7::QueryInterface", "QueryInterface", false};
inline constexpr Entry kCreateClipper{"IDirectDraw7::CreateClipper", "CreateClipper", false};
// flags = ddsCaps.dwCaps, extra = ddsCaps.dwCaps2 of the description
inline constexpr Entry kCreateSurface{"IDirectDraw7::CreateSurface", "CreateSurface", true};
inline constexpr Entry kEnumDisplayModes{"IDirectDraw7::EnumDisplayModes", "EnumDisplayModes", false};
// flags = the cooperative flags
inline constexpr Entry kSetCooperativeLevel{"IDirectDraw7::SetCooperativeLevel", "SetCooperativeLevel", true};
// flags = width << 16 | height, extra = bits per pixel
inline constexpr Entry kSetDisplayMode{"IDirectDraw7::SetDisplayMode", "SetDisplayMode", true};
inline constexpr Entry kWaitForVerticalBlank{"IDirectDraw7::WaitForVerticalBlank", "WaitForVerticalBlank",
                                             false};
inline constexpr Entry kRestoreAllSurfaces{"IDirectDraw7::RestoreAllSurfaces", "RestoreAllSurfaces", false};
inline constexpr Entry kTestCooperativeLevel{"IDirectDraw7::TestCooperativeLevel", "TestCooperativeLevel",
                                             true};

inline constexpr Entry kSurfaceQueryInterface{"IDirectDrawSurface7::QueryInterface", "QueryInterface", false};
inline constexpr Entry kSetColorKey{"IDirectDrawSurface7::SetColorKey", "SetColorKey", false};
inline constexpr Entry kSetClipper{"IDirectDrawSurface7::SetClipper", "SetClipper", false};
inline constexpr Entry kGetAttachedSurface{"IDirectDrawSurface7::GetAttachedSurface", "GetAttachedSurface",
                                           false};
inline constexpr Entry kLock{"IDirectDrawSurface7::Lock", "Lock", false};
inline constexpr Entry kGetSurfaceDesc{"IDirectDrawSurface7::GetSurfaceDesc", "GetSurfaceDesc", false};
inline constexpr Entry kRestore{"IDirectDrawSurface7::Restore", "Restore", false};
// flags = the Blt flags, extra = DDBLTFX dwDDFX (0 without one)
inline constexpr Entry kBlt{"IDirectDrawSurface7::Blt", "Blt", true};
// flags = the transfer flags
inline constexpr Entry kBltFast{"IDirectDrawSurface7::BltFast", "BltFast", true};
// flags = the Flip flags
inline constexpr Entry kFlip{"IDirectDrawSurface7::Flip", "Flip", true};

inline constexpr Entry kSetHWnd{"IDirectDrawClipper::SetHWnd", "SetHWnd", false};

inline constexpr Entry kCreateDevice{"IDirect3D7::CreateDevice", nullptr, false};
inline constexpr Entry kEnumZBufferFormats{"IDirect3D7::EnumZBufferFormats", nullptr, false};

inline constexpr Entry kEnumTextureFormats{"IDirect3DDevice7::EnumTextureFormats", nullptr, false};
inline constexpr Entry kBeginScene{"IDirect3DDevice7::BeginScene", "BeginScene", true};
inline constexpr Entry kEndScene{"IDirect3DDevice7::EndScene", "EndScene", true};
// flags = the clear flags, extra = the rectangle count, value = the depth asked for
inline constexpr Entry kClear{"IDirect3DDevice7::Clear", "Clear", true};
// flags = the state, extra = the value
inline constexpr Entry kSetRenderState{"IDirect3DDevice7::SetRenderState", "SetRenderState", true};
// flags = stage << 16 | state, extra = the value
inline constexpr Entry kSetTextureStageState{"IDirect3DDevice7::SetTextureStageState", "SetTextureStageState",
                                             true};
// flags = the stage
inline constexpr Entry kSetTexture{"IDirect3DDevice7::SetTexture", "SetTexture", true};
// flags = the primitive type, extra = the vertex count
inline constexpr Entry kDrawPrimitive{"IDirect3DDevice7::DrawPrimitive", "DrawPrimitive", true};
// flags = the primitive type, extra = the index count
inline constexpr Entry kDrawIndexedPrimitive{"IDirect3DDevice7::DrawIndexedPrimitive", "DrawIndexedPrimitive",
                                             true};

// A reference given back: flags = the references left; for a surface, extra = its ddsCaps.dwCaps.
inline constexpr Entry kDirectDrawRelease{"IDirectDraw7::Release", nullptr, true};
inline constexpr Entry kSurfaceRelease{"IDirectDrawSurface7::Release", nullptr, true};
inline constexpr Entry kClipperRelease{"IDirectDrawClipper::Release", nullptr, true};
inline constexpr Entry kGammaRelease{"IDirectDrawGammaControl::Release", nullptr, true};
inline constexpr Entry kDirect3DRelease{"IDirect3D7::Release", nullptr, true};
inline constexpr Entry kDeviceRelease{"IDirect3DDevice7::Release", nullptr, true};

// A failing disk or device: the fault's result is the Win32 error code the call sets.
inline constexpr Entry kWriteFile{"WriteFile", nullptr, false};

// The performance counter and the thread's affinity, as the timer reads them; result = the BOOL
// returned. SetThreadAffinityMask: flags = the mask asked for, result = the previous mask (both their
// low 32 bits).
inline constexpr Entry kSetThreadAffinityMask{"SetThreadAffinityMask", nullptr, true};
inline constexpr Entry kQueryPerformanceFrequency{"QueryPerformanceFrequency", nullptr, true};
inline constexpr Entry kQueryPerformanceCounter{"QueryPerformanceCounter", nullptr, true};

// How a window is shown: flags = the show command (SW_*), result = whether it was visible before.
inline constexpr Entry kShowWindow{"ShowWindow", nullptr, true};
} // namespace entry

// True, with *result set, when a fault is armed for the entry point: it returns that instead of
// doing its work.
bool TakeFault(const Entry& entry, HRESULT* result);
// Adds the call to the record (when recording; allocates nothing). value: a float argument the
// entry's record keeps, where it keeps one.
void Record(const Entry& entry, uint32_t flags, uint32_t extra, HRESULT result, float value = 0.0f);

// One traced call: an armed fault, or else the body; then the record (for recorded entry points).
// Entry points whose record says nothing of their arguments pass no flags.
template <class Body> HRESULT Traced(const Entry& e, uint32_t flags, uint32_t extra, Body&& body) {
    HRESULT hr;
    if (!TakeFault(e, &hr)) hr = body();
    if (e.recorded) Record(e, flags, extra, hr);
    return hr;
}
template <class Body> HRESULT Traced(const Entry& e, Body&& body) {
    return Traced(e, 0, 0, body);
}
// The same for an entry point that hands out an object: a fault leaves *out null.
template <class T, class Body>
HRESULT TracedOut(const Entry& e, T** out, uint32_t flags, uint32_t extra, Body&& body) {
    HRESULT hr;
    if (TakeFault(e, &hr)) {
        if (out)
            *out = nullptr;
    } else {
        hr = body();
    }
    if (e.recorded)
        Record(e, flags, extra, hr);
    return hr;
}
template <class T, class Body> HRESULT TracedOut(const Entry& e, T** out, Body&& body) {
    return TracedOut(e, out, 0, 0, body);
}

// Live COM objects of the stand-in: an object holds a LiveCount member, counted from its
// construction to its destruction.
void AddLive(int delta);
struct LiveCount {
    LiveCount() { AddLive(+1); }
    LiveCount(const LiveCount&) { AddLive(+1); }
    LiveCount& operator=(const LiveCount&) = default;
    ~LiveCount() { AddLive(-1); }
};

// ---- The control side, for platform/testing/ --------------------------------------------------

// The named entry point (full name or alias) returns `result` after `skip` calls have passed, for
// `times` calls (-1: until cleared).
void ArmFault(const char* name, HRESULT result, int times, int skip);
void ClearFaults();

struct RecordedCall {
    const Entry* entry = nullptr;
    uint32_t flags = 0;
    uint32_t extra = 0;
    HRESULT result = 0;
    float value = 0.0f;
};
void SetRecording(bool on);
void ClearRecord();
// The record, oldest first.
std::vector<RecordedCall> RecordedCalls();
int LiveObjects();

} // namespace vx::machine
