// A display mode as the host and the window system speak of it. Private to platform/.
#pragma once

#include <cstdint>

namespace vx::host {

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bpp = 0; // 16 (R5G6B5) or 32 (X8R8G8B8)
    bool operator==(const DisplayMode&) const = default;
};

} // namespace vx::host
