// The sprite scene: two squares of one size that drift across the back buffer, bounce when their
// centre reaches an edge, and are drawn additively from one white texture.
#include "app/Vellux2.h"

#include "bitmap/DDrawFDIB.h"
#include "bitmap/FastDIB.h"
#include "dx/DX7_Utils.h"
#include "support/my_sysutils.h"
#include "text/TextBuffer.h"

TSceneSprite Sprites[2] = {};
int32_t SpriteSize = 0;
int32_t SpriteHalf = 0;
int32_t MaxX = 0;
int32_t MaxY = 0;

namespace {
uint32_t g_randSeed = 0;

// -3 or +3, equally likely: random(3) - 1 drawn again while it is 0.
float RandomDirection() {
    int32_t d = 0;
    while (d == 0)
        d = Random(3) - 1;
    return float(d * 3);
}

// The sprite image: 8-bit, a palette graded black - dark green - yellow - white, every pixel on
// the last (white) entry.
bool MakeSpriteBitmap(TFastDIB& bitmap, int32_t width, int32_t height) {
    if (!bitmap.SetSize(width, height, 8)) return false;
    const uint32_t stops[4] = {PaletteEntry(0, 0, 0), PaletteEntry(0, 128, 0), PaletteEntry(255, 255, 0),
                               PaletteEntry(255, 255, 255)};
    bitmap.FillColors(0, 255, stops, 4);
    bitmap.Clear(255);
    return true;
}
} // namespace

void SeedRandom(uint32_t seed) {
    g_randSeed = seed;
}

int32_t Random(int32_t range) {
    g_randSeed = g_randSeed * 134775813u + 1u;
    if (range < 1) return 0;
    return int32_t((uint64_t(g_randSeed) * uint64_t(range)) >> 32);
}

void LayoutScene(const TVidMode& mode) {
    ModeText = Engine && Engine->Settings.Windowed ? std::string("Windowed") : VidModeToStr(mode);
    TextX = int32_t(mode.Width) - 10;
    if (Engine && Engine->TextBuffer) {
        SIZE size{0, 0};
        Engine->TextBuffer->MeasureText(AppFont, ModeText, 1.0f, size);
        TextX -= size.cx;
    }

    SpriteSize = RoundHalfEven(double(int32_t(mode.Width) + int32_t(mode.Height)) / 8.0);
    SpriteHalf = SpriteSize / 2;
    MaxX = int32_t(mode.Width) - SpriteHalf;
    MaxY = int32_t(mode.Height) - SpriteHalf;
    for (TSceneSprite& s : Sprites) {
        s.X = float(Random(MaxX));
        s.Y = float(Random(MaxY));
        s.VX = RandomDirection();
        s.VY = RandomDirection();
    }
}

void MoveSprites(float step) {
    const float lo = float(-SpriteHalf);
    for (TSceneSprite& s : Sprites) {
        s.X = s.X + s.VX * step;
        s.Y = s.Y + s.VY * step;
        if (!ClampFloat(s.X, lo, float(MaxX))) s.VX = -s.VX;
        if (!ClampFloat(s.Y, lo, float(MaxY))) s.VY = -s.VY;
    }
}

void DrawScene() {
    Engine->SetTexture(SpriteSurface.Get());
    Engine->SetBlend(7);
    const int32_t size[2] = {SpriteSize, SpriteSize};
    for (const TSceneSprite& s : Sprites)
        Engine->DrawSprite(size, nullptr, s.X, s.Y, 0.0f);
}

void BuildSpriteSurface(int32_t width, int32_t height, TComRef<IDirectDrawSurface7>& surface) {
    TFastDIB bitmap;
    const bool made = MakeSpriteBitmap(bitmap, width, height);
    // A texture: a Direct3D device samples only texture surfaces. The display's own format, as the
    // back buffer, so the white stays exactly white.
    CreateDDSurface(Engine->DirectDraw.Get(), width, height, surface, soTexture, 0, 0);
    if (made && surface) UploadBitmap(bitmap, surface.Get(), 0);
}

void RefillSpriteSurface(IDirectDrawSurface7* surface) {
    if (!surface) return;
    int32_t width = 0, height = 0;
    GetSurfaceSize(surface, width, height);
    TFastDIB bitmap;
    if (MakeSpriteBitmap(bitmap, width, height)) UploadBitmap(bitmap, surface, 0);
}
