// Test controls of the DirectDraw stand-in (see DDrawTesting.h).
#include "platform/testing/DDrawTesting.h"
#include "platform/ddraw/DDrawObjects.h"

namespace vxtest {

// Walks the list of DirectDraw objects and has each lose its own surfaces; with no object it does
// nothing.
void LoseSurfaces() {
    for (vx::ddraw::DirectDraw* dd : vx::ddraw::Objects())
        dd->LoseSurfaces();
}

void PresentWholeFrames(bool on) { vx::ddraw::SetWholePresents(on); }

// The result is a snapshot: later changes to an object don't reach it, so call again.
std::vector<DirectDrawState> DirectDrawObjects() {
    std::vector<DirectDrawState> out;
    // Keeps the order of Objects(), on which the header's oldest-first promise rests.
    for (const vx::ddraw::DirectDraw* dd : vx::ddraw::Objects()) {
        DirectDrawState s;
        s.levelSet = dd->LevelSet();
        s.exclusive = dd->Exclusive();
        s.window = dd->Window();
        const vx::win::DisplayMode m = dd->CurrentMode();
        s.width = m.width;
        s.height = m.height;
        s.bpp = m.bpp;
        s.wrongMode = dd->WrongMode();
        s.surfaces = dd->SurfaceCount();
        out.push_back(s);
    }
    return out;
}

} // namespace vxtest
