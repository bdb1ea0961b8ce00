# The same tests once more with Settings.UseZBuffer on (VX_TEST_ZBUFFER=1, read by the fixtures):
# every set-up, resize and frame then brings a depth buffer along; on Linux the tests on the
# stand-in's test controls too.
add_test(NAME test_engine_zbuffer COMMAND test_engine --gtest_brief=1)
set_tests_properties(test_engine_zbuffer PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_engine_zbuffer.wd
  ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_engine_zbuffer.wd/config;WINEDEBUG=-all;VX_TEST_ZBUFFER=1")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_engine_zbuffer.wd)
if(NOT VX_WINDOWS)
  add_test(NAME test_engine_controls_zbuffer COMMAND test_engine_controls --gtest_brief=1)
  set_tests_properties(test_engine_controls_zbuffer PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_engine_zbuffer.wd
    ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_engine_zbuffer.wd/controls-config;VX_TEST_ZBUFFER=1")
endif()
