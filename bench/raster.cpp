// The rectangle engine's rows on their own: one 224 x 224 sprite quad magnified from a 64 x 64
// texture (the demo's sprite), drawn straight through the rasterizer at each processor level.
// Arguments: the level (0 scalar, 1 SSE2, 2 AVX2; capped at the processor's) and the row path:
// 0 point-sampled copy into R5G6B5 from an R5G6B5 texture, 1 the same into X8R8G8B8 from X8R8G8B8,
// 2 point-sampled ONE/ONE into X8R8G8B8 (sampled rows, then the blend), 3 bilinear ONE/ONE into
// X8R8G8B8. Counters: ns per pixel, the floor (a copy of the quad's target bytes between two
// buffers, timed in slices between the draws) in ns per pixel, and their ratio.
#include "platform/raster/Raster.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace vx::raster;

constexpr int kTarget = 512, kSize = 224, kTex = 64;

struct Surface {
    std::vector<uint8_t> bytes;
    View view;
    Surface(Format f, int w, int h) : bytes(static_cast<size_t>(w) * h * BytesPerPixel(f)) {
        view = View{bytes.data(), w * BytesPerPixel(f), static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                    LayoutOf(f)};
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    }
};

void BM_Rect(benchmark::State& state) {
    const KernelLevel before = ActiveKernelLevel();
    const KernelLevel level = static_cast<KernelLevel>(state.range(0));
    if (ForceKernelLevel(level) != level) {
        ForceKernelLevel(before);
        state.SkipWithError("the processor has no such level");
        return;
    }
    const int path = static_cast<int>(state.range(1));
    const Format format = path == 0 ? Format::R5G6B5 : Format::X8R8G8B8;
    Surface target(format, kTarget, kTarget), texels(format, kTex, kTex);
    const Texture texture(texels.view);
    States st;
    st.cullMode = 1;
    st.magFilter = st.minFilter = path == 3 ? 2 : 1;
    st.alphaBlend = path >= 2;
    st.srcBlend = 2;
    st.destBlend = path >= 2 ? 2 : 1;
    DrawContext ctx;
    if (!Prepare(ctx, Target(target.view), &texture, st)) {
        ForceKernelLevel(before);
        state.SkipWithError("the draw could not be prepared");
        return;
    }
    const float x0 = 100, y0 = 120, x1 = x0 + kSize, y1 = y0 + kSize;
    const Vertex q[4] = {{x0, y0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {x1, y0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                         {x0, y1, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {x1, y1, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    const size_t rowBytes = static_cast<size_t>(kSize) * BytesPerPixel(format);
    std::vector<uint8_t> from(rowBytes * kSize, 1), to(rowBytes * kSize);
    using Clock = std::chrono::steady_clock;
    Clock::duration draws{}, floors{};
    long count = 0;
    for (auto _ : state) {
        // A slice of draws, then a slice of the floor, so drift of the machine falls on both alike.
        const auto t0 = Clock::now();
        for (int i = 0; i < 16; ++i)
            DrawStripQuad(ctx, q[0], q[1], q[2], q[3]);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        for (int i = 0; i < 16; ++i) {
            for (int y = 0; y < kSize; ++y)
                std::memcpy(to.data() + y * rowBytes, from.data() + y * rowBytes, rowBytes);
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        draws += t1 - t0;
        floors += t2 - t1;
        count += 16;
    }
    ForceKernelLevel(before);
    const double pixels = static_cast<double>(count) * kSize * kSize;
    const double draw = std::chrono::duration<double, std::nano>(draws).count() / pixels;
    const double floor = std::chrono::duration<double, std::nano>(floors).count() / pixels;
    state.counters["ns_px"] = draw;
    state.counters["floor_ns_px"] = floor;
    state.counters["ratio"] = draw / floor;
}

} // namespace

BENCHMARK(BM_Rect)->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
