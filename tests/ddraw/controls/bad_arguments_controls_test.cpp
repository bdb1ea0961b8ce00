// Null pointers that the real DirectDraw does not check (it reads or writes through them), so they
// cannot run there: the stand-in refuses each with DDERR_INVALIDPARAMS and changes nothing, so a
// mistake of ours shows as an error here instead of as memory damage. Where the real one takes a
// bad argument and goes on, the stand-in does the same, in ../bad_arguments_test.cpp.
#include "ddraw/DDrawTestUtil.h"
#include "platform/testing/Testing.h"

#include <functional>

namespace {

TEST(BadArgumentsStandIn, RefusedHereWhereTheRealOneDoesNotLook) {
    vxtest::Reset();
    {
        TComRef<IDirectDraw7> dd;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, dd.PutVoid(), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        const DDPIXELFORMAT f = ddt::Rgb565();
        TComRef<IDirectDrawSurface7> a, b;
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, a), DD_OK);
        ASSERT_EQ(ddt::CreatePlain(dd.Get(), 8, 8, &f, b), DD_OK);
        TComRef<IDirectDrawClipper> clipper;
        ASSERT_EQ(dd->CreateClipper(0, clipper.Put(), nullptr), DD_OK);
        IDirectDrawSurface7* A = a.Get();
        IDirectDrawSurface7* B = b.Get();
        const struct {
            const char* name;
            std::function<HRESULT()> call;
        } cases[] = {
            {"CreateClipper without an out-pointer", [&] { return dd->CreateClipper(0, nullptr, nullptr); }},
            {"GetAttachedSurface without caps",
             [=] {
                 LPDIRECTDRAWSURFACE7 out = nullptr;
                 return B->GetAttachedSurface(nullptr, &out);
             }},
            {"GetAttachedSurface without an out-pointer",
             [=] {
                 DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
                 return B->GetAttachedSurface(&caps, nullptr);
             }},
            {"BltFast without a source", [=] { return A->BltFast(0, 0, nullptr, nullptr, DDBLTFAST_WAIT); }},
            {"GetHWnd without an out-pointer", [&] { return clipper->GetHWnd(nullptr); }},
        };
        ASSERT_EQ(ddt::FillRaw(A, nullptr, 0), DD_OK);
        for (const auto& c : cases)
            EXPECT_EQ(c.call(), DDERR_INVALIDPARAMS) << c.name;
        for (uint32_t p : ddt::ReadPixels(A))
            ASSERT_EQ(p, 0u);
    }
    EXPECT_EQ(vxtest::LiveObjects(), 0);
}

} // namespace
