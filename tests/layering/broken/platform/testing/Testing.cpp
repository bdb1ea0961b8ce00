// The controls may use each other and everything below them.
#include "platform/testing/Win32Testing.h"
#include "platform/ddraw/DDrawObjects.h"
