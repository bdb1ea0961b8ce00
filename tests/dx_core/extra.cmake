# The same cases once more with Settings.UseZBuffer on (VX_TEST_ZBUFFER=1, read by the fixtures):
# every set-up, resize and frame then brings a depth buffer along; on Linux the cases on the
# stand-in's test controls too.
vx_discover_tests(test_dx_core test_dx_core_zbuffer ${CMAKE_CURRENT_BINARY_DIR}/test_dx_core_zbuffer.wd
  "VX_TEST_ZBUFFER=1")
if(NOT VX_WINDOWS)
  vx_discover_tests(test_dx_core_controls test_dx_core_controls_zbuffer
    ${CMAKE_CURRENT_BINARY_DIR}/test_dx_core_controls_zbuffer.wd "VX_TEST_ZBUFFER=1")
endif()
