// The demo: one window with two white sprites bouncing additively over black and three text lines,
// driven from the keyboard (Esc quits, Space toggles windowed / fullscreen, 1 to 4 pick a fullscreen
// width, S toggles vertical sync, F11 saves a screenshot). The module's state is reachable from here
// so that tests can drive the program's parts one by one.
#pragma once

#include "dx/DX_ComRef.h"
#include "dx/DX_types.h"
#include "engine/Engine_DX.h"
#include "platform/DirectX7.h"
#include "platform/Win32.h"

#include <cstdint>
#include <string>

// ---- Application shell ---------------------------------------------------------------------------

inline constexpr const char* AppTitle = "D3D Vellux";
inline constexpr const char* AppRegistryRoot = "Software\\Kestrovane\\";
inline constexpr const char* ScreenshotFile = "screenshot.bmp";
inline constexpr uint32_t AppTextColor = 0x80CAFF;

extern HWND MainWnd;
extern TEngineDX* Engine;
extern bool Quitting;
extern bool AppActive;
extern bool VSyncOn;
extern std::string ModeText;
extern std::string VSyncText;
extern int32_t AppFont;
extern int32_t TextX;
extern TComRef<IDirectDrawSurface7> SpriteSurface;
extern const int32_t FullscreenWidths[4];

LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// -1 toggles windowed / fullscreen; 0 to 3 picks the last listed mode of FullscreenWidths[index].
void SwitchMode(int32_t index);
// Fullscreen in the listed mode that needs the most display memory; windowed when there is none.
void ChooseStartMode();
void SaveScreenshot();
// The device brought up at start in the chosen mode; when a mode of the stored list fails, once
// more after a fresh probe (its best mode, then windowed). False when nothing worked.
bool StartDevice();

// The whole program: start-up, the main loop until Esc or the window closes, shutdown. Returns the
// process's exit status: 0, or 1 when the device could not be brought up.
int RunVellux();

// Start-up up to the main loop; false when the device could not be brought up (after telling the
// user). Then one pass of the main loop, and the shutdown.
bool StartVellux();
void MainLoopPass();
void StopVellux();

// ---- Sprite scene --------------------------------------------------------------------------------

struct TSceneSprite {
    float X, Y;   // top-left corner in back-buffer pixels
    float VX, VY; // pixels per unit of step (milliseconds x 0.3)
};

extern TSceneSprite Sprites[2];
extern int32_t SpriteSize;
extern int32_t SpriteHalf;
extern int32_t MaxX;
extern int32_t MaxY;

// The text layout and a new sprite layout (size, bounds, random places and directions) for a mode.
void LayoutScene(const TVidMode& mode);
void MoveSprites(float step);
void DrawScene();
// A uniformly white width x height texture in the display's format, replacing what surface held.
void BuildSpriteSurface(int32_t width, int32_t height, TComRef<IDirectDrawSurface7>& surface);
// The same pixels again into a surface whose contents were lost.
void RefillSpriteSurface(IDirectDrawSurface7* surface);

// The program's pseudo-random generator: seeded once at start, then uniform integers 0 .. range-1
// (0 for a range below 1).
void SeedRandom(uint32_t seed);
int32_t Random(int32_t range);
