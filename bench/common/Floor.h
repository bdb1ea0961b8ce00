// The memory floor of a frame: what any path that clears and shows a frame must at least do with
// the back buffer's bytes. A present that copies the frame somewhere (a blit to a window) costs a
// memset and a memcpy of them; a flip, which only swaps which buffer is shown, a memset alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TMemoryFloor {
  public:
    enum Kind { kFillAndCopy, kFill };
    explicit TMemoryFloor(size_t bytes, Kind kind = kFillAndCopy)
        : a_(bytes), b_(kind == kFillAndCopy ? bytes : 0), kind_(kind) {}
    // One clear, and the copy where the floor has one.
    void Once();
    // Microseconds per Once over iterations of it.
    double Microseconds(long iterations);

  private:
    std::vector<uint8_t> a_, b_;
    Kind kind_;
};
