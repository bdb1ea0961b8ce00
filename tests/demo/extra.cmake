# The demo's tests link the application's library; the end-to-end tests drive the real program in a
# virtual X server.
if(TARGET test_demo)
  target_link_libraries(test_demo PRIVATE vx_app)
endif()
if(TARGET test_demo_controls)
  target_link_libraries(test_demo_controls PRIVATE vx_app)
endif()
if(NOT VX_WINDOWS)
  find_program(VX_XVFB Xvfb)
  find_program(VX_XDOTOOL_E2E xdotool)
  find_package(Python3 COMPONENTS Interpreter)
  if(VX_XVFB AND VX_XDOTOOL_E2E AND Python3_FOUND)
    add_test(NAME test_demo_e2e
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/demo_e2e.py $<TARGET_FILE:vellux>)
    set_tests_properties(test_demo_e2e PROPERTIES TIMEOUT 240
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
  endif()
endif()
