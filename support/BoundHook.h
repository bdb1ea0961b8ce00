// A function bound to the object it is called on: two pointers, set and called without allocating.
// The engine's replaceable hooks (frame-rate display, quad drawing, texture binding) and the text
// buffer's glyph hook are of this kind.
#pragma once

#include <utility>

template <class Signature> class TBoundHook;

template <class R, class... Args> class TBoundHook<R(Args...)> {
  public:
    TBoundHook() = default;

    // The hook calling Method on object; object must outlive every call.
    template <auto Method, class T> static TBoundHook Bind(T* object) {
        TBoundHook h;
        h.object_ = object;
        h.call_ = [](void* o, Args... args) -> R {
            return (static_cast<T*>(o)->*Method)(std::forward<Args>(args)...);
        };
        return h;
    }

    // A plain function with a context pointer of its own.
    static TBoundHook FromFunction(R (*fn)(void*, Args...), void* context) {
        TBoundHook h;
        h.object_ = context;
        h.call_ = fn;
        return h;
    }

    explicit operator bool() const { return call_ != nullptr; }
    void Clear() {
        object_ = nullptr;
        call_ = nullptr;
    }
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

    // Bound to the same object and function.
    bool operator==(const TBoundHook&) const = default;
    void* Object() const { return object_; }

  private:
    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};
