// Test controls of the GDI stand-in: the count of live GDI objects (device contexts of windows and
// memory, bitmaps, fonts; stock objects not counted), so a test shows that nothing leaks. Linux
// only; reached through platform/testing/Testing.h.
#pragma once

namespace vxtest {

int LiveGdiObjects();

} // namespace vxtest
