# Windows only: every DirectDraw result code named by the system's own ddraw.h has its description.
if(VX_WINDOWS)
  vx_add_test_exe(test_dx_utils_codes ${CMAKE_CURRENT_SOURCE_DIR}/dx_utils/windows/error_codes_test.cpp)
endif()
