// What the stand-in's virtual machine is: the desktop, the display modes on offer, the DirectDraw
// driver (video memory, stretching, its name) and the Direct3D devices and formats. The Linux build
// runs on the default machine; tests choose another through vxtest::Reset (platform/testing/).
// A leaf: it includes only the platform's own API declarations.
#pragma once

#include "platform/DirectX7.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::machine {

// What a card made for the machine's modes keeps for textures and other surfaces beside the
// largest mode's buffers.
inline constexpr uint32_t kTextureMemory = 32u * 1024u * 1024u;

struct ModeSpec {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0;
    bool operator==(const ModeSpec&) const = default;
};

// Everything about the machine that may differ from one machine to the next; the defaults are the
// machine the stand-in runs on unless told otherwise.
struct MachineProfile {
    // Desktop (the headless host's virtual screen).
    uint32_t desktopWidth = 1024;
    uint32_t desktopHeight = 768;
    uint32_t desktopBpp = 32;
    RECT workArea{0, 0, 1024, 768};
    // Display modes: the host's modes, plus the classic ones (640x480 .. 1280x1024, whatever the
    // desktop's size: a mode bigger than the screen is shown scaled down to fit) at 16 and 32 bits
    // unless classicModes is off; extraModes are added as given (8-bit and sub-640 modes
    // included), removedModes are never reported.
    bool classicModes = true;
    std::vector<ModeSpec> extraModes;
    std::vector<ModeSpec> removedModes;
    // DirectDraw driver. Display memory in bytes; 0 (the default) is a card made for the machine's
    // modes: room for the flip chain of its largest listed mode (a front and three back buffers)
    // and a depth buffer of that size, plus kTextureMemory for textures and other surfaces.
    uint32_t vidMemTotal = 0;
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

// The machine now.
const MachineProfile& Profile();
// Another machine from now on (the test controls' Reset; the parts of the stand-in are reset
// after it, so they start on the new machine).
void SetProfile(const MachineProfile& profile);

} // namespace vx::machine
