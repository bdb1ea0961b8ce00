// The memory floor of a frame: a memset of the back buffer's bytes and a memcpy of them, what any
// path that clears and shows a frame must at least do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TMemoryFloor {
  public:
    explicit TMemoryFloor(size_t bytes) : a_(bytes), b_(bytes) {}
    // One clear and one copy.
    void Once();
    // Microseconds per clear and copy over iterations of them.
    double Microseconds(long iterations);

  private:
    std::vector<uint8_t> a_, b_;
};
