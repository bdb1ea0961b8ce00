// Test controls of the GDI stand-in (see GdiTesting.h).
#include "platform/testing/GdiTesting.h"
#include "platform/win32/GdiObjects.h"

namespace vxtest {

int LiveGdiObjects() { return vx::win::gdi::LiveCount(); }

} // namespace vxtest
