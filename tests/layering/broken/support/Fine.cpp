// Keeps the rules: the facade only.
#include "platform/DirectX7.h"
#include "platform/Win32.h"
#include <vector>
