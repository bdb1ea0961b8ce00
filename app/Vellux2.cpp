// The application shell: start-up, the window procedure with its keys, display-mode switching, the
// screenshot, the main loop and shutdown. Everything runs on the thread that made the window; the
// window procedure is also entered re-entrantly while the engine changes the cooperative level or
// the display mode.
#include "app/Vellux2.h"

#include "bitmap/DDrawFDIB.h"
#include "support/my_sysutils.h"
#include "support/winstuff_light.h"
#include "text/TextBuffer.h"

HWND MainWnd = nullptr;
// Null before StartVellux creates the engine and again from the start of its deletion, so WndProc
// tests it before each use.
TEngineDX* Engine = nullptr;
bool Quitting = false;
bool AppActive = false;
bool VSyncOn = false;
std::string ModeText;
std::string VSyncText;
int32_t AppFont = 0;
int32_t TextX = 0;
TComRef<IDirectDrawSurface7> SpriteSurface;
const int32_t FullscreenWidths[4] = {640, 800, 1024, 1280};

namespace {
MSG g_msg{};

void ToggleVSync() {
    VSyncOn = !VSyncOn;
    VSyncText = VSyncOn ? "VSync on" : "VSync off";
    if (Engine->Settings.Windowed) SetWindowTextA(MainWnd, VSyncText.c_str());
    Engine->Settings.VSync = VSyncOn;
}

// The sprite surface's one recovery path. Restored in place, only its pixels are gone: they are
// filled again. Otherwise (the device was set up anew, or the surface could not be restored) a new
// surface replaces it.
void RenewSpriteSurface(bool restoredInPlace) {
    if (restoredInPlace && SpriteSurface) {
        RefillSpriteSurface(SpriteSurface.Get());
        return;
    }
    TComRef<IDirectDrawSurface7> fresh;
    BuildSpriteSurface(64, 64, fresh);
    SpriteSurface = fresh;
}

void OnKey(WPARAM key) {
    switch (key) {
    case VK_ESCAPE:
        Quitting = true;
        break;
    case VK_SPACE:
        SwitchMode(-1);
        break;
    case '1':
    case '2':
    case '3':
    case '4':
        // Key '3' gives index 2, which is the width 1024.
        SwitchMode(int32_t(key) - '1');
        break;
    case 'S':
        ToggleVSync();
        break;
    case VK_F11:
        SaveScreenshot();
        break;
    default:
        break;
    }
}
} // namespace

LRESULT CALLBACK WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Default handling runs first, and its result is returned whatever the switch does. Closing
    // the window therefore destroys it inside this call, and the nested WM_DESTROY sets Quitting.
    const LRESULT result = DefWindowProcA(wnd, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        Quitting = true;
        break;
    case WM_SIZE:
        // AppActive stays false until StartVellux has finished, so size messages sent during
        // start-up never reach a half-built engine.
        if (AppActive && !Quitting && Engine) {
            Engine->Resize(0, 0);
            LayoutScene(Engine->Settings.Mode);
        }
        break;
    case WM_ACTIVATE:
    case WM_SHOWWINDOW:
        // For WM_ACTIVATE the low word holds the activation state and the high word the minimized
        // flag; the mask keeps the flag from counting as active. For WM_SHOWWINDOW wParam is
        // simply the shown flag.
        AppActive = (wParam & 0xFF) != 0;
        if (AppActive && Engine) Engine->ResetTimer();
        break;
    case WM_KEYDOWN:
        // Keys need the engine; during start-up and shutdown there is none.
        if (Engine) OnKey(wParam);
        break;
    default:
        break;
    }
    return result;
}

void SwitchMode(int32_t index) {
    TDXSettings& settings = Engine->Settings;
    if (index == -1) {
        settings.Windowed = !settings.Windowed;
        settings.Mode = TVidMode{};
    } else {
        if (index < 0 || index > 3) return;
        const int32_t k = FindVidMode(Engine->Caps, FullscreenWidths[index], -1, -1, -1);
        if (k < 0) return;
        settings.Windowed = false;
        settings.Mode = Engine->Caps.Modes[size_t(k)];
    }
    Engine->Init(MainWnd);
    if (SpriteSurface && SpriteSurface->IsLost() != DD_OK)
        RenewSpriteSurface(SpriteSurface->Restore() == DD_OK);
    LayoutScene(settings.Mode);
}

void ChooseStartMode() {
    const THardwareCapsDX& caps = Engine->Caps;
    int32_t best = -1;
    uint32_t bestKB = 0;
    for (int32_t i = 0; i < caps.NumModes && size_t(i) < caps.Modes.size(); ++i)
        if (caps.Modes[size_t(i)].MemKB > bestKB) {
            bestKB = caps.Modes[size_t(i)].MemKB;
            best = i;
        }
    if (best >= 0) {
        Engine->Settings.Windowed = false;
        Engine->Settings.Mode = caps.Modes[size_t(best)];
    }
}

// The first Init, in the chosen start mode. A stored mode list may no longer fit the device (the
// display or its driver changed, or the store is damaged in a way its records do not show): when
// the device cannot be brought up in a mode of the stored list, the device is probed anew once,
// which stores what it finds, and the start is tried in the best mode of that list, then windowed.
// A stale store thus never keeps the program from starting; a list just probed is not probed again.
bool StartDevice() {
    TDXSettings& settings = Engine->Settings;
    const TDXSettings chosen = settings;
    if (Engine->Init(MainWnd)) return true;
    if (chosen.Windowed || !Engine->ModesFromStore) return false;
    Engine->ProbeAgain();
    settings = chosen;
    settings.Windowed = true;
    settings.Mode = TVidMode{};
    ChooseStartMode();
    if (Engine->Init(MainWnd)) return true;
    if (settings.Windowed) return false;
    settings.Windowed = true;
    settings.Mode = TVidMode{};
    return Engine->Init(MainWnd);
}

void SaveScreenshot() {
    SaveSurfaceBitmap(Engine->Main.BackBuffer.Get(), ScreenshotFile, 0, 0, 0, true);
}

bool StartVellux() {
    Quitting = false;
    AppActive = false;
    VSyncOn = false;
    MainWnd =
        CreateAppWindow(AppTitle, WndProc, wfCaption | wfMinimizeBox | wfMaximizeBox | wfSizeable, 2, 1.0f);
    Engine = new TEngineDX(AppRegistryRoot);
    TDXSettings& settings = Engine->Settings;
    settings.Windowed = true;
    settings.UseClipper = true;
    settings.ClearColor = 0;
    settings.FpsColor = AppTextColor;
    VSyncText = "VSync off";
    ChooseStartMode();
    if (!StartDevice()) {
        MessageBoxA(nullptr, "Sorry, can't initialize", AppTitle, MB_OK | MB_ICONWARNING);
        StopVellux();
        return false;
    }
    Engine->CreateTextBuffer(1);
    TCharSet chars = StringToCharSet(",-./0123456789");
    chars |= StringToCharSet("Windowed*VSync onoff");
    AppFont = Engine->TextBuffer
                  ? Engine->TextBuffer->AddFont("MS Sans Serif", chars, 6, 9, AppTextColor, 1, true)
                  : 0;
    LARGE_INTEGER seed{};
    QueryPerformanceCounter(&seed);
    SeedRandom(uint32_t(seed.QuadPart) ^ GetTickCount());
    LayoutScene(settings.Mode);
    BuildSpriteSurface(64, 64, SpriteSurface);
    AppActive = true;
    Engine->ResetTimer();
    return true;
}

void MainLoopPass() {
    if (PeekMessageA(&g_msg, MainWnd, 0, 0, PM_REMOVE)) {
        TranslateMessage(&g_msg);
        DispatchMessageA(&g_msg);
        return;
    }
    // A device that a mode switch failed to bring up is released: nothing may be drawn on it, so
    // the loop waits as while inactive until a later switch succeeds.
    if (!AppActive || Quitting || !Engine->Initialized) {
        Sleep(100);
        return;
    }
    MoveSprites(Engine->FrameTime * 0.3f);
    if (Engine->BeginFrame(true, false)) {
        DrawScene();
        if (TTextBuffer* text = Engine->TextBuffer) {
            text->DrawText(AppFont, ModeText, float(TextX), 10.0f, 1.0f, 1);
            text->DrawText(AppFont, VSyncText, float(TextX / 2), 10.0f, 1.0f, 1);
        }
    }
    const uint8_t outcome = Engine->EndFrame(false);
    switch (outcome) {
    case prRestored:
    case prReinitialized:
        RenewSpriteSurface(outcome == prRestored);
        break;
    case prLost:
        Sleep(100);
        break;
    default:
        break;
    }
}

void StopVellux() {
    // The texture came from the engine's DirectDraw object, so it is released before the engine is
    // deleted.
    SpriteSurface.Clear();
    TEngineDX* engine = Engine;
    // Cleared before the delete, so a message arriving while the engine shuts down finds no engine
    // in WndProc.
    Engine = nullptr;
    delete engine;
    // When the user closed the window it is already destroyed, which IsWindow detects.
    if (MainWnd && IsWindow(MainWnd)) DestroyWindow(MainWnd);
    MainWnd = nullptr;
    ModeText.clear();
    VSyncText.clear();
}

int RunVellux() {
    // A failed start has already cleaned up through StopVellux.
    if (!StartVellux()) return 1;
    while (!Quitting)
        MainLoopPass();
    StopVellux();
    return 0;
}
