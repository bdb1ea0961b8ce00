// Broken on purpose: the host borrowing the window system's types.
#include "platform/win32/WindowSystem.h"
#include <SDL.h>
