# The rasterizer's tables once more at each processor level below the best (the default run takes
# the best): VX_RASTER_LEVEL caps the level (platform/raster/Raster.h), so the scalar and SSE2
# paths are checked on processors that would otherwise always take the vector ones.
if(NOT VX_WINDOWS)
  foreach(level scalar sse2)
    vx_discover_tests(test_raster_controls test_raster_controls_${level}
      ${CMAKE_CURRENT_BINARY_DIR}/test_raster_controls_${level}.wd "VX_RASTER_LEVEL=${level}")
  endforeach()
endif()
