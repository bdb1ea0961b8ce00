// The kernel level (see Raster.h).
#include "platform/raster/Internal.h"

#include <cstdlib>
#include <cstring>

namespace vx::raster {
namespace {

KernelLevel Detect() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init(); // the level is chosen before main, perhaps before the library's own set-up
    if (__builtin_cpu_supports("avx2"))
        return KernelLevel::Avx2;
#endif
#if defined(__SSE2__)
    return KernelLevel::Sse2;
#else
    return KernelLevel::Scalar;
#endif
}

KernelLevel Cap(KernelLevel level) {
    const KernelLevel best = BestKernelLevel();
    return level < best ? level : best;
}

} // namespace

namespace detail {
// Set when the program starts; the stand-in draws on one thread.
KernelLevel g_kernelLevel = DefaultKernelLevel();
} // namespace detail

KernelLevel BestKernelLevel() {
    static const KernelLevel best = Detect();
    return best;
}

KernelLevel DefaultKernelLevel() {
    const char* name = std::getenv("VX_RASTER_LEVEL");
    if (name && std::strcmp(name, "scalar") == 0)
        return KernelLevel::Scalar;
    if (name && std::strcmp(name, "sse2") == 0)
        return Cap(KernelLevel::Sse2);
    return BestKernelLevel();
}

KernelLevel ActiveKernelLevel() { return detail::g_kernelLevel; }

KernelLevel ForceKernelLevel(KernelLevel level) { return detail::g_kernelLevel = Cap(level); }

} // namespace vx::raster
