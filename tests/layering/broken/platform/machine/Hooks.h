// Broken on purpose: the leaf reaching up.
#include "platform/api/win32_types.h"
  #  include "platform/ddraw/DDrawObjects.h"
