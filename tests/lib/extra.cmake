# The Python tests' shared pieces (tests/lib): the X server starter, the BMP reader and the picture
# comparison, checked on Linux where the end-to-end tests use them.
if(NOT VX_WINDOWS)
  find_package(Python3 COMPONENTS Interpreter)
  find_program(VX_XVFB Xvfb)
  if(Python3_FOUND AND VX_XVFB)
    add_test(NAME test_pylib COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/lib_test.py)
    set_tests_properties(test_pylib PROPERTIES TIMEOUT 60)
  endif()
endif()
