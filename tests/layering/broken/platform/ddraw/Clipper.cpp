// Broken on purpose: the stand-in reading the test controls, SDL outside the host.
#include "platform/testing/Testing.h"
#include <SDL.h>
