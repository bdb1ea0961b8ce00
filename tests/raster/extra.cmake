# The rasterizer's tables once more at each processor level below the best (the default run takes
# the best): VX_RASTER_LEVEL caps the level (platform/raster/Raster.h), so the scalar and SSE2
# paths are checked on processors that would otherwise always take the vector ones.
if(NOT VX_WINDOWS)
  foreach(level scalar sse2)
    add_test(NAME test_raster_controls_${level} COMMAND test_raster_controls --gtest_brief=1)
    set_tests_properties(test_raster_controls_${level} PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_raster_controls.wd
      ENVIRONMENT "VX_RASTER_LEVEL=${level};XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_raster_controls.wd/config")
  endforeach()
endif()
