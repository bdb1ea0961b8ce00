// Frames and their floor measured in alternating slices of the same run: a loaded, shared machine
// disturbs one slice of each in turn rather than the whole of one, so the ratio of the medians
// holds where a floor timed after the frames would drift.
#pragma once

#include "bench/common/AllocCount.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// Runs `step` for about `ms` milliseconds (in whole groups of eight); microseconds per step.
template <class Step> double SliceUs(double ms, Step& step, long& steps) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    long n = 0;
    auto t1 = t0;
    do {
        step();
        ++n;
        if ((n & 7) == 0) t1 = clock::now();
    } while (std::chrono::duration<double, std::milli>(t1 - t0).count() < ms || (n & 7) != 0);
    t1 = clock::now();
    steps += n;
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / double(n);
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Interleaved {
    double frameUs = 0, floorUs = 0; // medians of the slices
    long frames = 0;
    long frameAllocations = 0; // heap allocations inside the frame slices
};

// `slices` slices of frames, each followed by one of the floor; a few untimed steps of each
// before its slice bring the caches back to it.
template <class Frame, class Floor>
Interleaved Interleave(int slices, double sliceMs, Frame&& frame, Floor&& floor) {
    Interleaved out;
    std::vector<double> frames, floors;
    frames.reserve(size_t(slices));
    floors.reserve(size_t(slices));
    long floorSteps = 0;
    for (int s = 0; s < slices; ++s) {
        for (int i = 0; i < 3; ++i)
            frame();
        const long before = HeapAllocations();
        frames.push_back(SliceUs(sliceMs, frame, out.frames));
        out.frameAllocations += HeapAllocations() - before;
        for (int i = 0; i < 3; ++i)
            floor();
        floors.push_back(SliceUs(sliceMs, floor, floorSteps));
    }
    out.frameUs = Median(frames);
    out.floorUs = Median(floors);
    return out;
}

} // namespace bench
