// What the surface code sees of SDL in the browser build, where there is no SDL: a library that
// describes no pixel layout. Surfaces ask for SDL's view of their layout before blitting through
// it; here every layout is unknown to it, so no SDL surface is ever made and fills, copies, keys
// and stretches all take the pixel library's own loops (the same pixels, by the agreement tests).
// The functions past the layout query are never reached; they fail as SDL fails.
#pragma once

#include <cstdint>

enum : uint32_t { SDL_PIXELFORMAT_UNKNOWN = 0, SDL_PIXELFORMAT_INDEX8 = SDL_PIXELFORMAT_UNKNOWN };
enum SDL_bool { SDL_FALSE = 0, SDL_TRUE = 1 };
enum SDL_BlendMode { SDL_BLENDMODE_NONE = 0 };

struct SDL_Rect {
    int x, y, w, h;
};

struct SDL_Surface {
    int w = 0, h = 0, pitch = 0;
    void* pixels = nullptr;
};

inline uint32_t SDL_MasksToPixelFormatEnum(int, uint32_t, uint32_t, uint32_t, uint32_t) {
    return SDL_PIXELFORMAT_UNKNOWN;
}
inline SDL_Surface* SDL_CreateRGBSurfaceWithFormatFrom(void*, int, int, int, int, uint32_t) {
    return nullptr;
}
inline void SDL_FreeSurface(SDL_Surface*) {}
inline int SDL_SetSurfaceBlendMode(SDL_Surface*, SDL_BlendMode) {
    return -1;
}
inline int SDL_SetColorKey(SDL_Surface*, int, uint32_t) {
    return -1;
}
inline SDL_bool SDL_SetClipRect(SDL_Surface*, const SDL_Rect*) {
    return SDL_FALSE;
}
inline int SDL_BlitSurface(SDL_Surface*, const SDL_Rect*, SDL_Surface*, SDL_Rect*) {
    return -1;
}
inline int SDL_BlitScaled(SDL_Surface*, const SDL_Rect*, SDL_Surface*, SDL_Rect*) {
    return -1;
}
inline int SDL_FillRect(SDL_Surface*, const SDL_Rect*, uint32_t) {
    return -1;
}
