// Test controls of the DirectDraw stand-in: loss as another program would cause it, and what a
// test may read of the DirectDraw objects' state. Linux only; reached through
// platform/testing/Testing.h.
//
// What the call record holds of each DirectDraw entry point is listed in platform/machine/Hooks.h.
#pragma once

#include "platform/DirectX7.h"

#include <cstdint>
#include <vector>

namespace vxtest {

// Every surface of every DirectDraw object is lost now, as a mode change by another program would
// leave them (the cooperative levels stay as they are).
void LoseSurfaces();

// On: fills write their whole rectangles and presents copy whole frames, as if no surface knew
// what it holds (the reference for presents of only what changed). It outlives Reset.
void PresentWholeFrames(bool on);

struct DirectDrawState {
    bool levelSet = false;  // SetCooperativeLevel succeeded at least once
    bool exclusive = false; // DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE
    HWND window = nullptr;  // the window of the cooperative level
    uint32_t width = 0;     // the display mode surfaces are made for (emulated when exclusive)
    uint32_t height = 0;
    uint32_t bpp = 0;
    bool wrongMode = false; // the desktop mode changed since the last SetCooperativeLevel
    int surfaces = 0;       // live surfaces (each member of a flipping chain counts)
};

// The live DirectDraw objects, oldest first.
std::vector<DirectDrawState> DirectDrawObjects();

} // namespace vxtest
