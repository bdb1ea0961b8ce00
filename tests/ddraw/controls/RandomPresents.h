// A long randomized run of what a program does to the surfaces it shows: Direct3D clears and quads,
// colour fills, locks with and without a rectangle, GDI on the window, window resizes, surface
// loss and restoration, windowed presents (Blt to the window) and fullscreen flips over chains of
// one and two back buffers, at 16 and 32 bits, scaled and unscaled; frames whose clear alternates
// between two colours (every pixel changes) under many small quads; a texture in the back
// buffer's format that is filled, blitted to and from the back buffer and drawn with; now and
// then the window over the whole desktop without a frame (as the demo's window at the desktop's
// size), so that a present covers all of the desktop. Every so often what the window shows is
// captured, and now and then the pixels of the back buffer, the texture or the desktop (the
// windowed primary) are read through a lock. The desktop has the depth the run is given. The run is a function of its seed alone, so the same run with
// whole presents (the stand-in's reference, which defers no fill) must capture the same frames and
// read the same pixels as with presents of only what changed.
#pragma once

#include "dx/DX_ComRef.h"
#include "platform/DirectX7.h"
#include "platform/testing/Testing.h"
#include "tests/TestWindows.h"
#include "tests/ddraw/DDrawFormats.h"
#include "tests/ddraw/DDrawTestUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace randompresents {

struct Rng {
    uint32_t s;
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int In(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
    bool Chance(int percent) { return In(0, 99) < percent; }
};

struct Frames {
    std::vector<uint64_t> hashes; // one per capture
    std::vector<std::string> steps; // what ran before each capture, for the failure message
};

struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
};

struct TexturedVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

class Run {
  public:
    Run(uint32_t seed, const char* host, DWORD desktopBpp = 32)
        : rng_{seed * 2654435761u + 1u}, host_(host), desktopBpp_(desktopBpp) {}

    Frames Go(int steps) {
        vxtest::MachineProfile profile;
        profile.desktopBpp = desktopBpp_;
        vxtest::Reset(profile);
        vxtest::UseHost(host_);
        WNDCLASSA wc{};
        wc.lpfnWndProc = vxt::DefaultWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VxRandomPresents";
        RegisterClassA(&wc);
        RECT r{0, 0, 320, 240};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        wnd_ = CreateWindowExA(0, "VxRandomPresents", "presents", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50,
                               r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr),
                               nullptr);
        vxt::PumpMessages();
        if (wnd_ && DirectDrawCreateEx(nullptr, dd_.PutVoid(), IID_IDirectDraw7, nullptr) == DD_OK) {
            Windowed();
            for (int i = 0; i < steps; ++i)
                Step();
        } else {
            Log("no window or DirectDraw");
            Capture();
        }
        Release();
        if (dd_ && full_)
            dd_->RestoreDisplayMode();
        dd_.Clear();
        if (wnd_)
            DestroyWindow(wnd_);
        vxtest::Reset();
        return std::move(frames_);
    }

  private:
    void Log(const std::string& s) { log_ += s + "; "; }
    void Result(const char* what, HRESULT hr) {
        char text[64];
        std::snprintf(text, sizeof text, "%s=%08lX", what, static_cast<unsigned long>(hr));
        Log(text);
    }

    void Release() {
        dev_.Clear();
        d3d_.Clear();
        texture_.Clear();
        back_.Clear();
        clipper_.Clear();
        primary_.Clear();
    }

    void Device() {
        if (dd_->QueryInterface(IID_IDirect3D7, d3d_.PutVoid()) == DD_OK && back_)
            Result("device", d3d_->CreateDevice(IID_IDirect3DHALDevice, back_.Get(), dev_.Put()));
        // A texture of the back buffer's format, so that blits go both ways without conversion.
        texture_.Clear();
        DDPIXELFORMAT format{};
        format.dwSize = sizeof format;
        if (back_ && back_->GetPixelFormat(&format) == DD_OK)
            Result("texture", ddt::CreatePlain(dd_.Get(), kTexture, kTexture, &format, texture_, DDSCAPS_TEXTURE));
    }

    void Windowed() {
        Release();
        if (full_) {
            dd_->RestoreDisplayMode();
            full_ = false;
        }
        Result("normal", dd_->SetCooperativeLevel(wnd_, DDSCL_NORMAL));
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        Result("primary", dd_->CreateSurface(&d, primary_.Put(), nullptr));
        if (dd_->CreateClipper(0, clipper_.Put(), nullptr) == DD_OK && primary_) {
            clipper_->SetHWnd(0, wnd_);
            primary_->SetClipper(clipper_.Get());
        }
        RECT c{};
        GetClientRect(wnd_, &c);
        NewBack(DWORD(c.right), DWORD(c.bottom));
    }

    void NewBack(DWORD w, DWORD h) {
        dev_.Clear();
        d3d_.Clear();
        back_.Clear();
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        d.dwWidth = w ? w : 1;
        d.dwHeight = h ? h : 1;
        width_ = d.dwWidth;
        height_ = d.dwHeight;
        Result("back", dd_->CreateSurface(&d, back_.Put(), nullptr));
        Device();
    }

    void Fullscreen() {
        Release();
        static constexpr DWORD kModes[][2] = {{640, 480}, {1024, 768}, {320, 240}};
        const auto& m = kModes[rng_.In(0, 2)];
        const DWORD bpp = rng_.Chance(50) ? 32 : 16;
        const DWORD backs = DWORD(rng_.In(1, 2));
        Log("fullscreen " + std::to_string(m[0]) + "x" + std::to_string(bpp) + " backs " + std::to_string(backs));
        Result("exclusive", dd_->SetCooperativeLevel(wnd_, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN));
        Result("mode", dd_->SetDisplayMode(m[0], m[1], bpp, 0, 0));
        full_ = true;
        DDSURFACEDESC2 d = ddt::Desc();
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        d.dwBackBufferCount = backs;
        Result("chain", dd_->CreateSurface(&d, primary_.Put(), nullptr));
        if (primary_) {
            DDSCAPS2 caps{};
            caps.dwCaps = DDSCAPS_BACKBUFFER;
            Result("attached", primary_->GetAttachedSurface(&caps, back_.Put()));
        }
        width_ = m[0];
        height_ = m[1];
        Device();
    }

    RECT RandomRect() {
        const LONG w = LONG(width_), h = LONG(height_);
        const LONG x = rng_.In(-20, int(w)), y = rng_.In(-20, int(h));
        return RECT{x, y, x + rng_.In(1, int(w) / 2), y + rng_.In(1, int(h) / 2)};
    }
    RECT Inside(RECT r) {
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, LONG(width_));
        r.bottom = std::min<LONG>(r.bottom, LONG(height_));
        if (r.right <= r.left || r.bottom <= r.top)
            r = RECT{0, 0, 1, 1};
        return r;
    }
    DWORD Colour() {
        static constexpr DWORD kColours[] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFF204080, 0x80FF0000};
        return kColours[rng_.In(0, 5)];
    }
    DWORD Raw() { return rng_.Chance(60) ? 0 : rng_.Next(); }

    void Present() {
        if (!primary_ || !back_)
            return;
        if (full_) {
            Result("flip", primary_->Flip(nullptr, rng_.Chance(50) ? DDFLIP_NOVSYNC : DDFLIP_WAIT));
        } else {
            POINT o{0, 0};
            ClientToScreen(wnd_, &o);
            RECT c{};
            GetClientRect(wnd_, &c);
            RECT to{o.x, o.y, o.x + c.right, o.y + c.bottom};
            Result("present", primary_->Blt(&to, back_.Get(), nullptr, DDBLT_WAIT, nullptr));
        }
    }

    // The pixels of a surface through a lock (of all of it or of a part, read-only or not), as one
    // more capture.
    void ReadBack(IDirectDrawSurface7* s, const RECT* part, bool readOnly = false) {
        DDSURFACEDESC2 d = ddt::Desc();
        const HRESULT hr = s->Lock(part ? const_cast<RECT*>(part) : nullptr, &d,
                                   DDLOCK_WAIT | (readOnly || rng_.Chance(50) ? DDLOCK_READONLY : 0), nullptr);
        Result(part ? "read rect" : "read", hr);
        uint64_t hash = 1469598103934665603ull;
        if (hr == DD_OK) {
            const LONG w = part ? part->right - part->left : LONG(d.dwWidth);
            const LONG h = part ? part->bottom - part->top : LONG(d.dwHeight);
            const size_t row = size_t(w) * (d.ddpfPixelFormat.dwRGBBitCount / 8);
            for (LONG y = 0; y < h; ++y) {
                const uint8_t* p = static_cast<const uint8_t*>(d.lpSurface) + ptrdiff_t(y) * d.lPitch;
                for (size_t i = 0; i < row; ++i) {
                    hash ^= p[i];
                    hash *= 1099511628211ull;
                }
            }
            s->Unlock(part ? const_cast<RECT*>(part) : nullptr);
        }
        frames_.hashes.push_back(hash);
        frames_.steps.push_back(log_);
        log_.clear();
    }

    // A frame whose clear takes the other of two colours each time, so that every pixel changes,
    // then many small quads (some textured, some additive), a present and mostly a capture.
    void ChangingFrame() {
        if (!dev_)
            return;
        static constexpr DWORD kClears[2] = {0xFF080808, 0xFF204080};
        Log("changing frame");
        Result("clear", dev_->Clear(0, nullptr, D3DCLEAR_TARGET, kClears[++frame_ & 1], 1.0f, 0));
        Result("begin", dev_->BeginScene());
        for (int k = rng_.In(1, 24); k > 0; --k) {
            const float x = float(rng_.In(-10, int(width_))) + 0.3f, y = float(rng_.In(-10, int(height_))) + 0.6f;
            const float w = float(rng_.In(2, 40)), h = float(rng_.In(2, 30));
            const bool add = rng_.Chance(50);
            dev_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, add ? TRUE : FALSE);
            dev_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
            dev_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
            const DWORD c = Colour() | 0x00101010;
            if (texture_ && rng_.Chance(40)) {
                dev_->SetTexture(0, texture_.Get());
                TexturedVertex q[4] = {{x, y, 0.5f, 1, c, 0, 0}, {x + w, y, 0.5f, 1, c, 1, 0},
                                       {x, y + h, 0.5f, 1, c, 0, 1}, {x + w, y + h, 0.5f, 1, c, 1, 1}};
                Result("textured", dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                                       q, 4, 0));
                dev_->SetTexture(0, nullptr);
            } else {
                // Now and then a vertex that bounds nothing: the draw may touch anywhere.
                const float nx = rng_.Chance(3) ? std::numeric_limits<float>::quiet_NaN() : x + w;
                Vertex q[4] = {{x, y, 0.5f, 1, c}, {nx, y, 0.5f, 1, c}, {x, y + h, 0.5f, 1, c}, {x + w, y + h, 0.5f, 1, c}};
                Result("small", dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, q, 4, 0));
            }
        }
        Result("end", dev_->EndScene());
        Present();
        if (rng_.Chance(75))
            Capture();
    }

    // A few frames of the demo's kind: a clear with the colour of the last such frame (black or
    // grey), then the texture magnified and filtered, in white, as copies, additions or squares
    // added, now and then overlapping, with and without dither; each presented and mostly captured.
    // Now and then the texture is white first, as the demo's sprite, and the back buffer is read
    // first (as a screenshot reads it), which brings its memory up to date.
    void SpriteFrames() {
        if (!dev_ || !texture_)
            return;
        Log("sprite frames");
        if (rng_.Chance(50))
            ReadBack(back_.Get(), nullptr, true);
        static constexpr DWORD kClears[2] = {0xFF000000, 0xFF080808};
        if (rng_.Chance(10))
            spriteClear_ ^= 1;
        if (rng_.Chance(25)) {
            DDBLTFX fx{};
            fx.dwSize = sizeof fx;
            fx.dwFillColor = 0xFFFFFFFF;
            Result("white texture", texture_->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
        }
        dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        dev_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        dev_->SetRenderState(D3DRENDERSTATE_DITHERENABLE, rng_.Chance(50) ? TRUE : FALSE);
        for (int frame = rng_.In(1, 4); frame > 0; --frame) {
            Result("clear", dev_->Clear(0, nullptr, D3DCLEAR_TARGET, kClears[spriteClear_], 1.0f, 0));
            Result("begin", dev_->BeginScene());
            dev_->SetTexture(0, texture_.Get());
            for (int k = rng_.In(1, 3); k > 0; --k) {
                static constexpr DWORD kSrc[3] = {D3DBLEND_ONE, D3DBLEND_ONE, D3DBLEND_SRCCOLOR};
                const int blend = rng_.In(0, 2);
                dev_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend > 0 ? TRUE : FALSE);
                dev_->SetRenderState(D3DRENDERSTATE_SRCBLEND, kSrc[blend]);
                dev_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
                const float s = float(rng_.In(65, 200));
                const float x = float(rng_.In(-int(s) / 2, int(width_))) - 0.5f;
                const float y = float(rng_.In(-int(s) / 2, int(height_))) - 0.5f;
                TexturedVertex q[4] = {{x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {x + s, y, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                       {x, y + s, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {x + s, y + s, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
                Result("sprite", dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                                     q, 4, 0));
            }
            dev_->SetTexture(0, nullptr);
            // Now and then more small quads than the touched rectangles have room for.
            for (int k = rng_.Chance(60) ? rng_.In(17, 30) : 0; k > 0; --k) {
                const float x = float(rng_.In(0, int(width_))) + 0.5f, y = float(rng_.In(0, int(height_))) + 0.5f;
                const DWORD c = Colour() | 0x00101010;
                Vertex q[4] = {{x, y, 0.5f, 1, c}, {x + 6, y, 0.5f, 1, c}, {x, y + 5, 0.5f, 1, c}, {x + 6, y + 5, 0.5f, 1, c}};
                Result("dot", dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, q, 4, 0));
            }
            Result("end", dev_->EndScene());
            Present();
            if (rng_.Chance(75))
                Capture();
        }
        dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        dev_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        dev_->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    }

    // The texture: filled (all of it, or a part), blitted to from the back buffer or into it.
    void TextureStep() {
        if (!texture_ || !back_)
            return;
        const int what = rng_.In(0, 3);
        if (what == 0) {
            DDBLTFX fx{};
            fx.dwSize = sizeof fx;
            fx.dwFillColor = Raw();
            const LONG x = rng_.In(0, kTexture - 1), y = rng_.In(0, kTexture - 1);
            RECT part{x, y, std::min<LONG>(kTexture, x + rng_.In(1, 40)), std::min<LONG>(kTexture, y + rng_.In(1, 40))};
            const bool all = rng_.Chance(60);
            Result("texture fill", texture_->Blt(all ? nullptr : &part, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
        } else if (what == 1) {
            const LONG l = rng_.In(0, int(width_) - 1), t = rng_.In(0, int(height_) - 1);
            RECT src{l, t, std::min<LONG>(LONG(width_), l + rng_.In(1, kTexture)),
                     std::min<LONG>(LONG(height_), t + rng_.In(1, kTexture))};
            Result("to texture", texture_->BltFast(0, 0, back_.Get(), &src, DDBLTFAST_WAIT));
        } else if (what == 2) {
            RECT src{0, 0, rng_.In(1, kTexture), rng_.In(1, kTexture)};
            const DWORD x = DWORD(rng_.In(0, std::max(0, int(width_) - int(src.right))));
            const DWORD y = DWORD(rng_.In(0, std::max(0, int(height_) - int(src.bottom))));
            Result("from texture", back_->BltFast(x, y, texture_.Get(), &src,
                                                  DDBLTFAST_WAIT));
        } else {
            RECT part{rng_.In(0, kTexture - 2), rng_.In(0, kTexture - 2), kTexture, kTexture};
            ReadBack(texture_.Get(), rng_.Chance(50) ? &part : nullptr);
        }
    }

    // The window over all of the desktop, borderless; the back buffer mostly follows it.
    void CoverDesktop() {
        if (full_)
            return;
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        SetWindowLongA(wnd_, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
        SetWindowPos(wnd_, nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_FRAMECHANGED);
        vxt::PumpMessages();
        Log("cover desktop");
        if (rng_.Chance(70))
            NewBack(DWORD(w), DWORD(h));
    }

    // The desktop through a lock of the windowed primary: under the window's client area, or all
    // of it.
    void ReadDesktop() {
        if (full_ || !primary_)
            return;
        POINT o{0, 0};
        ClientToScreen(wnd_, &o);
        RECT c{};
        GetClientRect(wnd_, &c);
        const RECT client{std::max<LONG>(o.x, 0), std::max<LONG>(o.y, 0),
                          std::min<LONG>(o.x + c.right, GetSystemMetrics(SM_CXSCREEN)),
                          std::min<LONG>(o.y + c.bottom, GetSystemMetrics(SM_CYSCREEN))};
        ReadBack(primary_.Get(), rng_.Chance(70) && client.right > client.left && client.bottom > client.top
                                     ? &client
                                     : nullptr);
    }

    void Capture() {
        std::vector<uint32_t> px;
        uint32_t w = 0, h = 0;
        uint64_t hash = 1469598103934665603ull;
        if (vxtest::CaptureClient(wnd_, px, w, h)) {
            hash ^= (uint64_t(w) << 32) | h;
            for (uint32_t p : px) {
                hash ^= p;
                hash *= 1099511628211ull;
            }
        }
        frames_.hashes.push_back(hash);
        frames_.steps.push_back(log_);
        log_.clear();
    }

    void Step() {
        const int op = rng_.In(0, 127);
        if (op >= 100) {
            if (op < 106) {
                ChangingFrame();
            } else if (op < 111) {
                SpriteFrames();
            } else if (op < 115) {
                TextureStep();
            } else if (op < 119) {
                CoverDesktop();
            } else if (op < 123) {
                ReadDesktop();
            } else if (back_) {
                RECT part = Inside(RandomRect());
                ReadBack(back_.Get(), rng_.Chance(50) ? &part : nullptr);
            }
            return;
        }
        if (op < 14) {
            // A clear, of the whole viewport or of rectangles.
            if (!dev_)
                return;
            D3DRECT rects[2];
            DWORD count = 0;
            if (rng_.Chance(30)) {
                count = DWORD(rng_.In(1, 2));
                for (DWORD i = 0; i < count; ++i) {
                    const RECT r = RandomRect();
                    rects[i] = D3DRECT{r.left, r.top, r.right, r.bottom};
                }
            }
            Log("clear " + std::to_string(count));
            Result("clear", dev_->Clear(count, count ? rects : nullptr, D3DCLEAR_TARGET, Colour(), 1.0f, 0));
        } else if (op < 34) {
            // Quads, plain or additive, some partly outside.
            if (!dev_)
                return;
            const bool add = rng_.Chance(40);
            dev_->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, add ? TRUE : FALSE);
            dev_->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
            dev_->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
            Result("begin", dev_->BeginScene());
            for (int k = rng_.In(1, 4); k > 0; --k) {
                const RECT r = RandomRect();
                const float l = float(r.left) + 0.3f, t = float(r.top) + 0.6f, rr = float(r.right), b = float(r.bottom);
                const DWORD c = Colour() | 0x00101010;
                Vertex q[4] = {{l, t, 0.5f, 1, c}, {rr, t, 0.5f, 1, c}, {l, b, 0.5f, 1, c}, {rr + 3, b - 2, 0.5f, 1, c}};
                Result("quad", dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, q, 4, 0));
            }
            Result("end", dev_->EndScene());
        } else if (op < 44) {
            // A colour fill of the back buffer, of all of it or of a part.
            if (!back_)
                return;
            DDBLTFX fx{};
            fx.dwSize = sizeof fx;
            fx.dwFillColor = Raw();
            RECT r = Inside(RandomRect());
            const bool all = rng_.Chance(40);
            Result("fill", back_->Blt(all ? nullptr : &r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
        } else if (op < 50) {
            // A lock, with a rectangle or without, writing a few pixels inside it.
            if (!back_)
                return;
            RECT r = Inside(RandomRect());
            const bool whole = rng_.Chance(40);
            DDSURFACEDESC2 d = ddt::Desc();
            const HRESULT hr = back_->Lock(whole ? nullptr : &r, &d, DDLOCK_WAIT, nullptr);
            Result(whole ? "lock" : "lockrect", hr);
            if (hr == DD_OK) {
                const LONG w = whole ? LONG(width_) : r.right - r.left, h = whole ? LONG(height_) : r.bottom - r.top;
                const DWORD bytes = d.ddpfPixelFormat.dwRGBBitCount / 8;
                for (int k = 0; k < 20; ++k) {
                    auto* p = static_cast<uint8_t*>(d.lpSurface) + ptrdiff_t(rng_.In(0, int(h) - 1)) * d.lPitch +
                              ptrdiff_t(rng_.In(0, int(w) - 1)) * bytes;
                    const uint32_t v = rng_.Next();
                    std::memcpy(p, &v, bytes);
                }
                back_->Unlock(whole ? nullptr : &r);
            }
        } else if (op < 54) {
            // GDI on the window.
            if (HDC dc = GetDC(wnd_)) {
                SetBkMode(dc, OPAQUE);
                SetBkColor(dc, RGB(rng_.In(0, 255), 40, 200));
                SetTextColor(dc, RGB(255, 255, rng_.In(0, 255)));
                const BOOL ok = TextOutA(dc, rng_.In(-10, 250), rng_.In(-10, 200), "Vellux 123", 10);
                ReleaseDC(wnd_, dc);
                Log(ok ? "gdi" : "gdi failed");
            }
        } else if (op < 57) {
            // Lost, as another program's mode change leaves the surfaces, and restored.
            vxtest::LoseSurfaces();
            Log("lost");
            if (rng_.Chance(70))
                Result("restore", dd_->RestoreAllSurfaces());
        } else if (op < 59) {
            // The window resized (windowed); the back buffer follows it or not.
            if (full_)
                return;
            const int w = rng_.In(200, 340), h = rng_.In(150, 260);
            RECT r{0, 0, w, h};
            AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
            SetWindowLongA(wnd_, GWL_STYLE, LONG(WS_OVERLAPPEDWINDOW | WS_VISIBLE)); // framed again
            SetWindowPos(wnd_, nullptr, rng_.In(0, 100), rng_.In(0, 80), r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_FRAMECHANGED);
            vxt::PumpMessages();
            Log("resize " + std::to_string(w) + "x" + std::to_string(h));
            if (rng_.Chance(60))
                NewBack(DWORD(w), DWORD(h));
        } else if (op < 61) {
            if (full_)
                Windowed();
            else
                Fullscreen();
            Log(full_ ? "to fullscreen" : "to windowed");
        } else if (op < 63 && full_ && primary_) {
            // A write straight into the front buffer.
            DDBLTFX fx{};
            fx.dwSize = sizeof fx;
            fx.dwFillColor = Raw();
            RECT r = Inside(RandomRect());
            Result("front fill", primary_->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx));
            if (rng_.Chance(50))
                Capture();
        } else {
            Present();
            if (rng_.Chance(75))
                Capture();
        }
    }

    Rng rng_;
    const char* host_;
    DWORD desktopBpp_;
    HWND wnd_ = nullptr;
    TComRef<IDirectDraw7> dd_;
    TComRef<IDirectDrawSurface7> primary_, back_;
    TComRef<IDirectDrawClipper> clipper_;
    TComRef<IDirect3D7> d3d_;
    TComRef<IDirect3DDevice7> dev_;
    TComRef<IDirectDrawSurface7> texture_;
    static constexpr LONG kTexture = 64;
    int spriteClear_ = 0; // which colour SpriteFrames clears to
    uint32_t frame_ = 0;
    bool full_ = false;
    DWORD width_ = 0, height_ = 0;
    std::string log_;
    Frames frames_;
};

// The run with presents of only what changed beside the same run with whole presents: empty when
// every captured frame agrees, else where the first one differs and what led to it.
inline std::string Compare(uint32_t seed, int steps, const char* host, DWORD desktopBpp = 32) {
    vxtest::PresentWholeFrames(true);
    const Frames whole = Run(seed, host, desktopBpp).Go(steps);
    vxtest::PresentWholeFrames(false);
    const Frames parts = Run(seed, host, desktopBpp).Go(steps);
    if (whole.hashes.size() != parts.hashes.size())
        return "seed " + std::to_string(seed) + ": " + std::to_string(parts.hashes.size()) + " captures against " +
               std::to_string(whole.hashes.size());
    if (whole.hashes.size() < size_t(steps) / 8)
        return "seed " + std::to_string(seed) + ": only " + std::to_string(whole.hashes.size()) + " captures";
    for (size_t i = 0; i < whole.hashes.size(); ++i) {
        if (whole.hashes[i] == parts.hashes[i])
            continue;
        std::string context;
        for (size_t k = i >= 3 ? i - 3 : 0; k <= i; ++k)
            context += "\n  capture " + std::to_string(k) + ": " + parts.steps[k];
        return "seed " + std::to_string(seed) + ": capture " + std::to_string(i) + " of " +
               std::to_string(whole.hashes.size()) + " differs from the whole present" + context;
    }
    return {};
}

} // namespace randompresents
