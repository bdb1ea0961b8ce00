# The same tests once more with Settings.UseZBuffer on (VX_TEST_ZBUFFER=1, read by the fixtures):
# every set-up, resize and frame then brings a depth buffer along; on Linux the tests on the
# stand-in's test controls too.
add_test(NAME test_dx_core_zbuffer COMMAND test_dx_core --gtest_brief=1)
set_tests_properties(test_dx_core_zbuffer PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_dx_core_zbuffer.wd
  ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_dx_core_zbuffer.wd/config;WINEDEBUG=-all;VX_TEST_ZBUFFER=1")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_dx_core_zbuffer.wd)
if(NOT VX_WINDOWS)
  add_test(NAME test_dx_core_controls_zbuffer COMMAND test_dx_core_controls --gtest_brief=1)
  set_tests_properties(test_dx_core_controls_zbuffer PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_dx_core_zbuffer.wd
    ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_dx_core_zbuffer.wd/controls-config;VX_TEST_ZBUFFER=1")
endif()
