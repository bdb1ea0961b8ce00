# Windows only: the font a bitmap holds, with fonts made by the real GDI (the stand-in's fonts come
# with the text stand-in).
if(VX_WINDOWS)
  vx_add_test_exe(test_bitmap_fonts ${CMAKE_CURRENT_SOURCE_DIR}/bitmap/windows/font_test.cpp)
endif()
