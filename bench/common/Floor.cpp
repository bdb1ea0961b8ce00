/*
 * Clears one buffer and, unless the kind is kFill, copies it into a second, timing the passes as
 * an average.
 */
#include "bench/common/Floor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

void TMemoryFloor::Once() {
    std::memset(a_.data(), 0, a_.size());
    benchmark::ClobberMemory();
    // With kFill b_ holds no bytes, so the copy below would write past its end.
    if (kind_ == kFill) {
        benchmark::DoNotOptimize(a_.data());
        return;
    }
    std::memcpy(b_.data(), a_.data(), a_.size());
    benchmark::DoNotOptimize(b_.data());
    benchmark::ClobberMemory();
}

double TMemoryFloor::Microseconds(long iterations) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < iterations; ++i)
        Once();
    const auto t1 = std::chrono::steady_clock::now();
    // The divisor is the caller's count, so iterations must be above zero.
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / static_cast<double>(iterations);
}
