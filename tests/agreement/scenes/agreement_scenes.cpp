// Renders fixed frames through the engine and saves each back buffer as a BMP, so that the Linux
// build (our stand-in) and the Windows build (the real DirectX 7 and GDI) can be compared picture by
// picture. Everything is placed at whole pixels and sprites map their texture one to one, so that
// two correct devices give the same pixels; only glyph shapes may differ (the fonts do), and the
// program writes the cell of every glyph it draws so that a comparison can tell them apart.
//
// Usage: agreement_scenes BPP   (16 or 32; fullscreen 640 x 480 in that depth). Writes into the
// working directory <scene>_<bpp>.bmp, cells_<bpp>.txt (one line per glyph: image font x y width
// height)
// and manifest_<bpp>.txt (what was drawn and how the device came up). Exit status 0 when every
// frame was drawn and saved.
#include "bitmap/DDrawFDIB.h"
#include "dx/DX7_Utils.h"
#include "engine/Engine_DX.h"
#include "support/winstuff_light.h"
#include "text/TextBuffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 480;
constexpr const char* TextFace = "DejaVu Sans";

TEngineDX* g_engine = nullptr;
std::FILE* g_cells = nullptr;
std::FILE* g_manifest = nullptr;
int g_bpp = 0;
bool g_ok = true;

LRESULT CALLBACK SceneWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

// Messages the device's set-up left for the window (activation, sizes) are handled before drawing.
void Pump() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A fill with colour 0xRRGGBB (the surfaces here have no alpha channel: alpha would land in the
// pixel's unused bits).
void Fill(IDirectDrawSurface7* surface, uint32_t rgb, LONG x, LONG y, LONG w, LONG h) {
    const RECT r{x, y, x + w, y + h};
    if (FillSurface(surface, ColorToPixel(rgb & 0xFFFFFF, GetSurfaceFormat(surface)), &r) != DD_OK) {
        std::fprintf(stderr, "fill %ld,%ld %ldx%ld failed\n", long(x), long(y), long(w), long(h));
        g_ok = false;
    }
}

// A background of bands and blocks, so that blends meet different destinations.
void Background() {
    IDirectDrawSurface7* bb = g_engine->Main.BackBuffer.Get();
    static const uint32_t Bands[8] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 0xFFC03020,
                                      0xFF20A040, 0xFF2040E0, 0xFFF0E010, 0xFF10E0F0};
    for (int i = 0; i < 8; ++i)
        Fill(bb, Bands[i], 0, LONG(i * 60), Width, 60);
    Fill(bb, 0xFF404040, 300, 0, 40, Height);
}

bool Begin() {
    Pump();
    if (!g_engine->BeginFrame(true, false)) {
        std::fprintf(stderr, "BeginFrame failed\n");
        g_ok = false;
        return false;
    }
    return true;
}

void Finish(const char* scene) {
    if (g_engine->Use3D)
        g_engine->Device->EndScene();
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d.bmp", scene, g_bpp);
    std::remove(name);
    SaveSurfaceBitmap(g_engine->Main.BackBuffer.Get(), name, 0, 0, 0, true);
    if (std::FILE* f = std::fopen(name, "rb"))
        std::fclose(f);
    else {
        std::fprintf(stderr, "%s was not written\n", name);
        g_ok = false;
    }
    std::fprintf(g_manifest, "image %s\n", name);
    // skipScene: the scene was ended above, and no frame rate is drawn.
    const uint8_t outcome = g_engine->EndFrame(true);
    if (outcome != prOk) {
        std::fprintf(stderr, "%s: frame outcome %d\n", scene, int(outcome));
        g_ok = false;
    }
}

// A texture of four quadrants and a one-texel frame, in the display's format.
void MakeTexture(TComRef<IDirectDrawSurface7>& tex, int32_t size) {
    CreateDDSurface(g_engine->DirectDraw.Get(), size, size, tex, soTexture, 0, 0);
    if (!tex) {
        g_ok = false;
        return;
    }
    const int32_t h = size / 2;
    Fill(tex.Get(), 0xFFE04010, 0, 0, h, h);
    Fill(tex.Get(), 0xFF10C0F0, h, 0, h, h);
    Fill(tex.Get(), 0xFF80FF40, 0, h, h, h);
    Fill(tex.Get(), 0xFF603090, h, h, h, h);
    Fill(tex.Get(), 0xFFFFFFFF, 0, 0, size, 1);
    Fill(tex.Get(), 0xFF000000, 0, size - 1, size, 1);
}

void Sprite(IDirectDrawSurface7* tex, uint8_t blend, int32_t x, int32_t y, int32_t size, uint32_t color) {
    g_engine->BindTexture(tex, blend);
    TSpriteVertex quad[4];
    MakeSpriteQuad(quad, float(x), float(y), 0.0f, float(size) * 0.5f, float(size) * 0.5f);
    for (auto& v : quad)
        v.Color = color;
    if (g_engine->DrawQuad(quad) != D3D_OK) {
        std::fprintf(stderr, "sprite at %d,%d failed\n", int(x), int(y));
        g_ok = false;
    }
    std::fprintf(g_manifest, "sprite blend %d at %d %d size %d colour %08X\n", int(blend), int(x), int(y),
                 int(size), unsigned(color));
}

void SceneFills() {
    if (!Begin())
        return;
    Background();
    IDirectDrawSurface7* bb = g_engine->Main.BackBuffer.Get();
    // Thin and odd-sized rectangles, and channel values whose low bits a 16-bit format drops.
    Fill(bb, 0xFF123456, 10, 10, 1, 100);
    Fill(bb, 0xFFFEDCBA, 13, 10, 3, 1);
    Fill(bb, 0xFF7F7F7F, 20, 20, 101, 37);
    Fill(bb, 0xFF818181, 20, 70, 101, 37);
    Fill(bb, 0xFF07FF07, Width - 7, Height - 5, 7, 5);
    for (int i = 0; i < 32; ++i)
        Fill(bb, 0xFF000000u | uint32_t(i * 8) << 16 | uint32_t(255 - i * 8), 150 + i * 4, 200, 4, 50);
    Finish("fills");
}

void SceneBlits() {
    if (!Begin())
        return;
    Background();
    // A plain off-screen surface in the display's format, with a key colour in its middle.
    TComRef<IDirectDrawSurface7> src;
    CreateDDSurface(g_engine->DirectDraw.Get(), 48, 40, src, 0, 0, 0);
    if (!src) {
        g_ok = false;
        return;
    }
    const uint32_t key = 0xFFFF00FF;
    Fill(src.Get(), 0xFF30D070, 0, 0, 48, 40);
    Fill(src.Get(), key, 8, 8, 32, 24);
    Fill(src.Get(), 0xFFD03070, 20, 16, 8, 8);
    Fill(src.Get(), key, 0, 0, 4, 4);
    SetSurfaceColorKey(src.Get(), ColorToPixel(key & 0xFFFFFF, GetSurfaceFormat(src.Get())));
    for (int i = 0; i < 6; ++i) {
        g_engine->BlitFast(20 + i * 100, 30, src.Get(), 0, nullptr);
        g_engine->BlitFast(20 + i * 100, 90 + i * 7, src.Get(), 1, nullptr);
        std::fprintf(g_manifest, "blit %d,30 plain; %d,%d keyed\n", 20 + i * 100, 20 + i * 100, 90 + i * 7);
    }
    RECT part{4, 6, 30, 33};
    g_engine->BlitFast(50, 300, src.Get(), 1, &part);
    g_engine->BlitFast(592, 440, src.Get(), 1, nullptr); // touching the bottom-right corner
    Finish("blits");
}

// dither: the engine's own render states (dithering on 16-bit targets of hardware devices), or
// with dithering turned off, which leaves only blending and sampling to compare.
void SceneSprites(bool dither) {
    if (!Begin())
        return;
    if (!dither)
        g_engine->Device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
    Background();
    TComRef<IDirectDrawSurface7> tex;
    MakeTexture(tex, 32);
    if (!tex)
        return;
    for (uint8_t blend = 0; blend < BlendPresetCount; ++blend) {
        const int32_t x = 8 + blend * 70;
        Sprite(tex.Get(), blend, x, 14, 32, 0xFFFFFFFF);          // on black and white bands
        Sprite(tex.Get(), blend, x, 104, 32, 0xFFFFFFFF);         // on grey and red
        Sprite(tex.Get(), blend, x, 200, 32, 0x80FF8040);         // tinted, half alpha
        Sprite(tex.Get(), blend, x + 34, 290, 32, 0xFFFFFFFF);    // on the grey block's edge
    }
    // The demo's own sprite: white squares, additive, overlapping.
    TComRef<IDirectDrawSurface7> white;
    CreateDDSurface(g_engine->DirectDraw.Get(), 64, 64, white, soTexture, 0, 0);
    if (white) {
        Fill(white.Get(), 0xFFFFFFFF, 0, 0, 64, 64);
        Sprite(white.Get(), 7, 100, 380, 64, 0xFFFFFFFF);
        Sprite(white.Get(), 7, 140, 400, 64, 0xFFFFFFFF);
        Sprite(white.Get(), 7, 600, 440, 64, 0xFFFFFFFF); // clipped at the right and bottom
    } else {
        g_ok = false;
    }
    Finish(dither ? "sprites" : "sprites_nodither");
    if (!dither)
        g_engine->ApplyRenderStates();
}

struct TTextLine {
    int32_t Font;
    const char* Text;
    int32_t X, Y;
    uint8_t Blend;
};

// Each glyph's cell on screen, from the text buffer's own measures of the text's prefixes.
void WriteCells(const char* image, const TTextLine& line) {
    TTextBuffer* tb = g_engine->TextBuffer;
    const std::string text = line.Text;
    SIZE before{};
    for (size_t i = 0; i < text.size(); ++i) {
        SIZE upto{};
        tb->MeasureText(line.Font, text.c_str(), int32_t(i + 1), 1.0f, upto);
        if (text[i] != ' ')
            std::fprintf(g_cells, "%s %d %d %d %d %d\n", image, int(line.Font), int(line.X + before.cx), int(line.Y),
                         int(upto.cx - before.cx), int(upto.cy));
        before = upto;
    }
}

void SceneText(bool withText, const char* scene, const int32_t fonts[3]) {
    if (!Begin())
        return;
    Background();
    const TTextLine lines[] = {
        {fonts[0], "Windowed 640 * 480 * 16", 10, 10, 1},
        {fonts[0], "VSync on, VSync off: 0123456789", 10, 130, 1},
        {fonts[1], "Windowed 640 * 480 * 32", 10, 250, 1},
        {fonts[1], "-./,0123456789 VSync", 330, 370, 1},
        {fonts[0], "1024 * 768", 500, 440, 1},
        {fonts[2], "VSync off 0123456789", 330, 190, 1},
        {fonts[2], "Windowed", 20, 310, 1},
    };
    char image[64];
    std::snprintf(image, sizeof image, "%s_%d.bmp", scene, g_bpp);
    for (const TTextLine& line : lines) {
        if (withText) {
            g_engine->TextBuffer->DrawText(line.Font, line.Text, float(line.X), float(line.Y), 1.0f, line.Blend);
            WriteCells(image, line);
        }
        std::fprintf(g_manifest, "text font %d at %d %d blend %d \"%s\"%s\n", int(line.Font), int(line.X),
                     int(line.Y), int(line.Blend), line.Text, withText ? "" : " (not drawn)");
    }
    Finish(scene);
}

// What GDI measures for a font's request.
void DescribeFont(const LOGFONTA& lf) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    std::fprintf(g_manifest, "font %ld x %ld \"%s\":", long(lf.lfWidth), long(lf.lfHeight), lf.lfFaceName);
    for (const char* probe : {"0", "W", "i", "VSync on", "0123456789"}) {
        SIZE size{};
        GetTextExtentPoint32A(dc, probe, int(std::strlen(probe)), &size);
        std::fprintf(g_manifest, " \"%s\" %ld x %ld", probe, long(size.cx), long(size.cy));
    }
    std::fprintf(g_manifest, "\n");
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

} // namespace

int main(int argc, char** argv) {
    g_bpp = argc > 1 ? std::atoi(argv[1]) : 0;
    if (g_bpp != 16 && g_bpp != 32) {
        std::fprintf(stderr, "usage: agreement_scenes 16|32\n");
        return 2;
    }
    char name[64];
    std::snprintf(name, sizeof name, "manifest_%d.txt", g_bpp);
    g_manifest = std::fopen(name, "w");
    std::snprintf(name, sizeof name, "cells_%d.txt", g_bpp);
    g_cells = std::fopen(name, "w");
    if (!g_manifest || !g_cells)
        return 2;

    HWND wnd = CreateAppWindow("Vellux agreement", SceneWndProc, 0, 1, 1.0f);
    auto* engine = new TEngineDX("");
    g_engine = engine;
    TDXSettings& s = engine->Settings;
    s.FpsDisplay = 0;
    s.ClearColor = 0;
    const int32_t k = FindVidMode(engine->Caps, Width, Height, g_bpp, -1);
    if (k < 0) {
        std::fprintf(stderr, "no mode %d x %d x %d is listed\n", Width, Height, g_bpp);
        delete engine;
        return 3;
    }
    s.Windowed = false;
    s.Mode = engine->Caps.Modes[size_t(k)];
    if (!engine->Init(wnd) || !engine->Use3D) {
        std::fprintf(stderr, "the device did not come up with Direct3D\n");
        delete engine;
        return 3;
    }
    std::fprintf(g_manifest, "mode %d x %d x %d, back buffer format %d, device %d\n", int(s.Mode.Width),
                 int(s.Mode.Height), int(s.Mode.Bpp), int(engine->BackBufferFormat), int(s.DeviceIndex));

    engine->CreateTextBuffer(3);
    const TCharSet chars = StringToCharSet(" ,-./0123456789:*WindowedVSync onoff");
    int32_t fonts[3] = {-1, -1, -1};
    if (engine->TextBuffer) {
        // A face both builds have (Wine's GDI finds the machine's fonts through fontconfig too), so
        // that the cells measure the same; the demo's own face is a raster font on Windows only.
        fonts[0] = engine->TextBuffer->AddFont(TextFace, chars, 6, 9, 0x80CAFF, 1, true);
        fonts[1] = engine->TextBuffer->AddFont(TextFace, chars, 8, 13, 0xFFE040, 1, false);
        // The face's own widths: no width asked for.
        fonts[2] = engine->TextBuffer->AddFont(TextFace, chars, 0, 13, 0x40FF80, 1, true);
    }
    if (fonts[0] < 0 || fonts[1] < 0 || fonts[2] < 0) {
        std::fprintf(stderr, "the fonts could not be added\n");
        g_ok = false;
    } else {
        for (const TFontLayout& f : engine->TextBuffer->Fonts)
            if (f.LogFont.lfFaceName[0])
                DescribeFont(f.LogFont);
    }

    SceneFills();
    SceneBlits();
    SceneSprites(true);
    SceneSprites(false);
    if (fonts[0] >= 0 && fonts[1] >= 0 && fonts[2] >= 0) {
        SceneText(false, "textbg", fonts);
        SceneText(true, "text", fonts);
    }

    delete engine;
    g_engine = nullptr;
    DestroyWindow(wnd);
    std::fclose(g_cells);
    std::fclose(g_manifest);
    return g_ok ? 0 : 1;
}
