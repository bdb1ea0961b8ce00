// The font a bitmap holds: selected into its device context, the one before deleted when another
// comes, and deleted with the bitmap.
#include "bitmap/FastDIB.h"

#include <gtest/gtest.h>

namespace {

HFONT MakeFont(int height) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
}

TEST(BitmapFont, SelectedHeldReplacedAndFreed) {
    TFastDIB b;
    ASSERT_TRUE(b.SetSize(16, 16, 24));
    HFONT first = MakeFont(12), second = MakeFont(20);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(b.SetFont(first));
    EXPECT_EQ(GetCurrentObject(b.DC, OBJ_FONT), first);
    ASSERT_TRUE(b.SetFont(second));
    EXPECT_EQ(GetCurrentObject(b.DC, OBJ_FONT), second);
    EXPECT_EQ(GetObjectType(first), 0u); // deleted
    // A new size keeps the device context and its font.
    ASSERT_TRUE(b.SetSize(64, 8, 8));
    EXPECT_EQ(GetCurrentObject(b.DC, OBJ_FONT), second);
    b.Free();
    EXPECT_EQ(b.Font, nullptr);
    EXPECT_EQ(GetObjectType(second), 0u);
}

TEST(BitmapFont, WithoutADeviceContextTheFontIsDeletedAtOnce) {
    TFastDIB b;
    HFONT f = MakeFont(12);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(b.SetFont(f));
    EXPECT_EQ(b.Font, nullptr);
    EXPECT_EQ(GetObjectType(f), 0u);
}

} // namespace
