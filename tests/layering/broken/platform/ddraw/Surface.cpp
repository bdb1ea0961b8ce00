// Listed as still using SDL: not a break.
#include <SDL.h>
