// The processor level the rasterizer's kernels run at, chosen in one place: the best the processor
// and the build have (AVX2 over SSE2 over plain C++), capped by the environment variable
// VX_RASTER_LEVEL ("scalar", "sse2" or "avx2", read at the first draw) and by ForceKernelLevel, so
// tests run every path the processor has. Every level draws the same pixels as the scalar paths
// it stands for (the rectangle engine's vector paths within one step of rounding, as the tests
// say). Not for use while another thread draws.
#pragma once

#include <cstdint>

namespace vx::raster {

enum class KernelLevel : uint8_t { Scalar, Sse2, Avx2 };

// The best level this processor and build offer.
KernelLevel BestKernelLevel();
// The level the kernels run at now.
KernelLevel ActiveKernelLevel();
// Runs the kernels at `level`, or at the best one there is when that is lower; returns the level now
// active.
KernelLevel ForceKernelLevel(KernelLevel level);
// The level named by VX_RASTER_LEVEL (or the best, when it is unset or names none), as at start.
KernelLevel DefaultKernelLevel();

} // namespace vx::raster
