// Reading a fuzz input as a stream of choices: each Take gives the next bytes, zeros once the input
// is used up, so every input, however short, is a complete case. Never take twice within one
// function call's arguments: their order is the compiler's, and the replay build uses another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vxfuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}

    template <class T> T Take() {
        T v{};
        const size_t k = std::min(sizeof(T), n_);
        if (k)
            std::memcpy(&v, p_, k);
        p_ += k;
        n_ -= k;
        return v;
    }
    uint8_t Byte() { return Take<uint8_t>(); }
    // One of `count` choices (count <= 256).
    uint32_t Pick(uint32_t count) { return Byte() % count; }
    bool Flag() { return Byte() & 1; }
    size_t Left() const { return n_; }
    const uint8_t* Rest() const { return p_; }
    void Skip(size_t k) {
        k = std::min(k, n_);
        p_ += k;
        n_ -= k;
    }

private:
    const uint8_t* p_;
    size_t n_;
};

// A broken property: say what, and stop as a crash would, so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

} // namespace vxfuzz
