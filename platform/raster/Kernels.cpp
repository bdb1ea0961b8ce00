// The kernel level (see Kernels.h).
#include "platform/raster/Kernels.h"

#include <cstdlib>
#include <cstring>

namespace vx::raster {
namespace {

KernelLevel Detect() {
#if defined(__x86_64__) && defined(__GNUC__)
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

KernelLevel& Active() {
    static KernelLevel level = DefaultKernelLevel();
    return level;
}

} // namespace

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

KernelLevel ActiveKernelLevel() { return Active(); }

KernelLevel ForceKernelLevel(KernelLevel level) { return Active() = Cap(level); }

} // namespace vx::raster
