// Broken on purpose: SDL in the DirectDraw stand-in, which once had leave to use it for pixels.
#include <SDL.h>
