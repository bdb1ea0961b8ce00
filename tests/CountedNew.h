// Counts operator new while asked to, for tests that show a loop allocates nothing. The replaced
// operators are defined here: include this header in one source file of a test program only.
#pragma once

// The replaced operators allocate with malloc and free with free; the optimiser cannot see that
// they pair up once it inlines them and warns about a mismatch that is not there.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vxt {
inline std::atomic<bool> g_countingNews{false};
inline std::atomic<long> g_news{0};
} // namespace vxt

void* operator new(std::size_t n) {
    if (vxt::g_countingNews.load(std::memory_order_relaxed))
        vxt::g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (vxt::g_countingNews.load(std::memory_order_relaxed))
        vxt::g_news.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
