# The same cases once more with Settings.UseZBuffer on (VX_TEST_ZBUFFER=1, read by the fixtures):
# every set-up, resize and frame then brings a depth buffer along; on Linux the cases on the
# stand-in's test controls too.
vx_discover_tests(test_engine test_engine_zbuffer ${CMAKE_CURRENT_BINARY_DIR}/test_engine_zbuffer.wd
  "VX_TEST_ZBUFFER=1")
if(NOT VX_WINDOWS)
  vx_discover_tests(test_engine_controls test_engine_controls_zbuffer
    ${CMAKE_CURRENT_BINARY_DIR}/test_engine_controls_zbuffer.wd "VX_TEST_ZBUFFER=1")
endif()
