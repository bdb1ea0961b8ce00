// Test controls of the GDI stand-in: the count of live GDI objects (device contexts of windows and
// memory, bitmaps, fonts; stock objects not counted), so a test shows that nothing leaks. Linux
// only; reached through platform/testing/Testing.h.
#pragma once

#include <string>

namespace vxtest {

int LiveGdiObjects();
// Live fonts alone (made by CreateFontIndirectA and not yet deleted).
int LiveGdiFonts();
// Every face name resolves to this font file from now on (tests that look at glyph pixels pin
// theirs); an empty path goes back to fontconfig's choice. Fonts made before keep their face.
void PinFontFile(const std::string& path);

} // namespace vxtest
