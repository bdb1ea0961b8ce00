// Test controls of the stand-in: the machine profile, fault injection, the record of calls and the
// live-object count. Linux only; only tests include this (system code never does).
// The window system adds its own controls in Win32Testing.h, DirectDraw and Direct3D theirs in
// DDrawTesting.h, GDI its own in GdiTesting.h; all of them are reachable through this header.
#pragma once

#include "platform/DirectX7.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

struct ModeSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;
    bool operator==(const ModeSpec&) const = default;
};

// Everything about the machine that a test may choose. Reset() brings back these defaults.
struct MachineProfile {
    // Desktop (the headless host's virtual screen).
    uint32_t desktopWidth = 1024;
    uint32_t desktopHeight = 768;
    uint32_t desktopBpp = 32;
    RECT workArea{0, 0, 1024, 768};
    // Display modes: the host's modes, plus the classic ones (640x480 .. 1280x1024 where they fit
    // the desktop) at 16 and 32 bits unless classicModes is off; extraModes are added as given
    // (8-bit and sub-640 modes included), removedModes are never reported.
    bool classicModes = true;
    std::vector<ModeSpec> extraModes;
    std::vector<ModeSpec> removedModes;
    // DirectDraw driver.
    uint32_t vidMemTotal = 32u * 1024u * 1024u;
    std::string deviceDescription = "Vellux Software Display";
    bool stretchBlt = true;
    // Direct3D devices that exist.
    bool rgbDevice = true;
    bool halDevice = true;
    bool tnlHalDevice = true;
    // Depth formats EnumZBufferFormats reports, and texture formats EnumTextureFormats reports, as
    // DDPIXELFORMAT records in the order given. Empty = the stand-in's own choice.
    std::vector<DDPIXELFORMAT> zbufferFormats;
    std::vector<DDPIXELFORMAT> textureFormats;
};

// Restores every part of the stand-in to a fresh machine with this profile: windows destroyed,
// queues emptied, faults and records cleared, DirectDraw state forgotten. Objects a test still
// holds must have been released before.
void Reset(const MachineProfile& profile = MachineProfile{});
const MachineProfile& Profile();

// Fault injection: the named operation ("DirectDrawCreateEx", "CreateSurface", "SetDisplayMode",
// "IDirect3D7::CreateDevice", ...) returns result instead of doing its work, after `skip` calls have
// passed, for `times` calls (-1 = until cleared).
void InjectFault(const char* operation, HRESULT result, int times = -1, int skip = 0);
void ClearFaults();

// The record of calls: off until enabled, a fixed ring of the latest entries (recording allocates
// nothing).
struct Call {
    const char* operation = nullptr; // static text, e.g. "Blt", "Flip", "BltFast"
    uint32_t flags = 0;
    uint32_t extra = 0; // per operation: DDBLTFX dwDDFX for Blt, etc.
    HRESULT result = 0;
};
void RecordCalls(bool on);
void ClearCalls();
std::vector<Call> Calls();                           // oldest first
std::vector<Call> CallsOf(const char* operation);    // only those of one operation

// Live COM objects of the stand-in (DirectDraw, surfaces, clippers, Direct3D, devices, ...).
int LiveObjects();

} // namespace vxtest

// Internal side of the same controls, for the stand-in's own implementation files.
namespace vx::testing {
// Returns true and sets *result when a fault is armed for this operation.
bool TakeFault(const char* operation, HRESULT* result);
void Record(const char* operation, uint32_t flags, uint32_t extra, HRESULT result);
void AddLive(int delta);
// What Reset does for each part of the stand-in, in this order; each part defines its own.
void ResetWindowSystem();
void ResetDirectDraw();
void ResetDirect3D();
} // namespace vx::testing

#if __has_include("platform/testing/Win32Testing.h")
#include "platform/testing/Win32Testing.h"
#endif
#if __has_include("platform/testing/DDrawTesting.h")
#include "platform/testing/DDrawTesting.h"
#endif
#if __has_include("platform/testing/GdiTesting.h")
#include "platform/testing/GdiTesting.h"
#endif
