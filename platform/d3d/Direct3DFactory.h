// How the DirectDraw stand-in hands out the Direct3D 7 object (QueryInterface for IID_IDirect3D7).
// Private to platform/.
#pragma once

#include "platform/DirectX7.h"

namespace vx::d3d {

// A new IDirect3D7 (one reference) bound to the DirectDraw object, which it keeps a reference to.
IDirect3D7* CreateDirect3D(IDirectDraw7* owner);

} // namespace vx::d3d
