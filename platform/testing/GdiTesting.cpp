// Test controls of the GDI stand-in (see GdiTesting.h).
#include "platform/testing/GdiTesting.h"
#include "platform/font/Font.h"
#include "platform/win32/GdiObjects.h"

namespace vxtest {

int LiveGdiObjects() { return vx::win::gdi::LiveCount(); }
int LiveGdiFonts() { return vx::win::gdi::LiveCount(vx::win::gdi::Kind::Font); }
void PinFontFile(const std::string& path) { vx::font::PinFile(path); }

} // namespace vxtest
