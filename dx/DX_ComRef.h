// The one counted reference to a COM interface: releases what it holds before it takes another
// reference and when it dies. Every interface field of the system is one of these.
#pragma once

#include "platform/DirectX7.h"

#include <utility>

template <class T> class TComRef {
  public:
    TComRef() = default;
    TComRef(const TComRef& other) : ptr_(other.ptr_) {
        if (ptr_)
            ptr_->AddRef();
    }
    TComRef(TComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~TComRef() { Clear(); }

    TComRef& operator=(const TComRef& other) {
        Assign(other.ptr_);
        return *this;
    }
    TComRef& operator=(TComRef&& other) noexcept {
        if (this != &other) {
            Clear();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }

    // Takes a new counted reference to p (AddRef); the old one is released afterwards, so assigning
    // the interface already held is safe.
    void Assign(T* p) {
        if (p)
            p->AddRef();
        T* old = std::exchange(ptr_, p);
        if (old)
            old->Release();
    }
    // Takes over a reference the caller already owns (no AddRef).
    void Attach(T* p) {
        T* old = std::exchange(ptr_, p);
        if (old)
            old->Release();
    }
    // Releases the reference and leaves the variable empty.
    void Clear() {
        if (T* old = std::exchange(ptr_, nullptr))
            old->Release();
    }
    // For out-parameters of DirectX calls: releases what is held and hands out the empty slot.
    T** Put() {
        Clear();
        return &ptr_;
    }
    // The same slot as void**, for QueryInterface.
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    T* ptr_ = nullptr;
};

// The names the utility layer gives the same two operations.
template <class T> void AssignInterface(T* source, TComRef<T>& target) { target.Assign(source); }
template <class T> void ReleaseInterface(TComRef<T>& ref) { ref.Clear(); }
