// Test controls of the stand-in: the machine profile, fault injection, the record of calls and the
// live-object count. Linux only; only tests and benchmarks include this and link its library
// (vx_platform_testing): the stand-in itself never does.
// The window system adds its own controls in Win32Testing.h, DirectDraw and Direct3D theirs in
// DDrawTesting.h, GDI its own in GdiTesting.h; all of them are reachable through this header.
#pragma once

#include "platform/DirectX7.h"
#include "platform/machine/Machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxtest {

// The machine a test runs on (platform/machine/Machine.h): its desktop, display modes, DirectDraw
// driver and Direct3D devices. Reset() brings back the defaults.
using ModeSpec = vx::machine::ModeSpec;
using MachineProfile = vx::machine::MachineProfile;

// Restores every part of the stand-in to a fresh machine with this profile: windows destroyed,
// queues emptied, faults and records cleared, DirectDraw state forgotten. Objects a test still
// holds must have been released before.
void Reset(const MachineProfile& profile = MachineProfile{});
const MachineProfile& Profile();

// Fault injection: the named entry point ("DirectDrawCreateEx", "IDirectDraw7::CreateSurface",
// "IDirectDrawSurface7::Blt", "IDirect3D7::CreateDevice", ...; the names and their short aliases
// such as "Blt" are listed in platform/machine/Hooks.h) returns result instead of doing its work,
// after `skip` calls have passed, for `times` calls (-1 = until cleared).
void InjectFault(const char* operation, HRESULT result, int times = -1, int skip = 0);
void ClearFaults();

// The record of calls: off until enabled, a fixed ring of the latest entries (recording allocates
// nothing). Which entry points it holds, and what flags and extra mean for each, is listed in
// platform/machine/Hooks.h.
struct Call {
    const char* operation = nullptr; // the entry point's full name, e.g. "IDirectDrawSurface7::Blt"
    uint32_t flags = 0;
    uint32_t extra = 0; // per operation: DDBLTFX dwDDFX for Blt, etc.
    HRESULT result = 0;
    float value = 0.0f; // a float argument, where the operation's record keeps one (Clear: the depth)
};
void RecordCalls(bool on);
void ClearCalls();
std::vector<Call> Calls();                        // oldest first
std::vector<Call> CallsOf(const char* operation); // those of one entry point (full name or alias)

// Live COM objects of the stand-in (DirectDraw, surfaces, clippers, Direct3D, devices, ...).
int LiveObjects();

} // namespace vxtest

namespace vx::testing {
// The window system's part of Reset (Win32Testing.cpp).
void ResetWindowSystem();
} // namespace vx::testing

#include "platform/testing/DDrawTesting.h"
#include "platform/testing/Win32Testing.h"
#include "platform/testing/GdiTesting.h"
