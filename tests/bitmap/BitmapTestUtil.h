// Helpers of the bitmap tests: whole files as bytes, the expected 24-bit BMP header, and surfaces
// in system memory of a pixel-format row.
#pragma once

#include "dx/DX7_Utils.h"
#include "platform/Win32.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bmt {

inline bool FileExists(const std::string& name) { return std::ifstream(name, std::ios::binary).good(); }

inline std::vector<uint8_t> ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void RemoveFile(const std::string& name) { DeleteFileA(name.c_str()); }

// The temporary files a save of `name` writes beside it (name + "." + anything + ".tmp") that are
// still there; a save that ended leaves none.
inline std::vector<std::string> TemporariesOf(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path path(name);
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string stem = path.filename().string() + ".";
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() > stem.size() + 4 && file.compare(0, stem.size(), stem) == 0 &&
            file.compare(file.size() - 4, 4, ".tmp") == 0)
            found.push_back(file);
    }
    return found;
}

inline void PutLE(std::vector<uint8_t>& v, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The 54 header bytes of a 24-bit BMP of width x height (positive height).
inline std::vector<uint8_t> Bmp24Header(uint32_t width, uint32_t height) {
    const uint32_t stride = (width * 3 + 3) / 4 * 4;
    const uint32_t image = stride * height;
    std::vector<uint8_t> h(54, 0);
    h[0] = 'B';
    h[1] = 'M';
    PutLE(h, 2, 54 + image, 4);
    PutLE(h, 10, 54, 4);
    PutLE(h, 14, 40, 4);
    PutLE(h, 18, width, 4);
    PutLE(h, 22, height, 4);
    PutLE(h, 26, 1, 2);
    PutLE(h, 28, 24, 2);
    PutLE(h, 34, image, 4);
    return h;
}

// A DirectDraw object in the normal cooperative level.
inline TComRef<IDirectDraw7> NormalDirectDraw() {
    TComRef<IDirectDraw7> dd;
    if (DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr) != DD_OK)
        return {};
    if (dd->SetCooperativeLevel(GetDesktopWindow(), DDSCL_NORMAL) != DD_OK)
        return {};
    return dd;
}

// An off-screen surface in system memory in the format of the pixel-format row.
inline TComRef<IDirectDrawSurface7> PlainSurface(IDirectDraw7* dd, int32_t w, int32_t h, uint8_t format) {
    TComRef<IDirectDrawSurface7> s;
    CreateDDSurface(dd, w, h, s, soSystemMemory, format, 0);
    return s;
}

// Every byte of the surface's rows (width x bytes per pixel each), top row first.
inline std::vector<uint8_t> SurfaceBytes(IDirectDrawSurface7* s, uint32_t bytesPerPixel) {
    std::vector<uint8_t> out;
    int32_t w = 0, h = 0;
    GetSurfaceSize(s, w, h);
    int32_t pitch = 0;
    const auto* p = static_cast<const uint8_t*>(LockSurface(s, pitch, lkReadOnly));
    if (!p)
        return out;
    for (int32_t y = 0; y < h; ++y)
        out.insert(out.end(), p + ptrdiff_t(y) * pitch, p + ptrdiff_t(y) * pitch + ptrdiff_t(w) * bytesPerPixel);
    UnlockSurface(s);
    return out;
}

// Whether the surface is unlocked: it can be locked (and is unlocked again at once).
inline bool Unlocked(IDirectDrawSurface7* s) {
    int32_t pitch = 0;
    if (!LockSurface(s, pitch, lkDefault))
        return false;
    UnlockSurface(s);
    return true;
}

} // namespace bmt
