# The demo's tests link the application's library; the end-to-end tests drive the real program in a
# virtual X server: on Linux vellux with the SDL host, on Windows vellux.exe under Wine.
if(TARGET test_demo)
  target_link_libraries(test_demo PRIVATE vx_app)
endif()
if(TARGET test_demo_controls)
  target_link_libraries(test_demo_controls PRIVATE vx_app)
  # The long soak: 100 000 passes of the main loop, its own test with the label "soak", in a
  # working directory of its own, since it runs beside test_demo_controls.
  if(NOT VX_SANITIZE)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_demo_soak.wd)
    add_test(NAME test_demo_soak COMMAND test_demo_controls --gtest_brief=1 --gtest_filter=Soak.*)
    set_tests_properties(test_demo_soak PROPERTIES LABELS soak TIMEOUT 600
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_demo_soak.wd
      ENVIRONMENT "VX_HOST=headless;VX_SOAK_FRAMES=100000;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_demo_soak.wd/config")
  endif()
endif()
find_program(VX_XVFB Xvfb)
find_program(VX_XDOTOOL_E2E xdotool)
find_package(Python3 COMPONENTS Interpreter)
if(VX_XVFB AND VX_XDOTOOL_E2E AND Python3_FOUND)
  if(NOT VX_WINDOWS)
    add_test(NAME test_demo_e2e
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/demo_e2e.py $<TARGET_FILE:vellux>)
    # A sanitized build ends more slowly (its leak check runs at exit): the exit limit doubles there.
    set_tests_properties(test_demo_e2e PROPERTIES TIMEOUT 240
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0;VX_E2E_SANITIZED=$<BOOL:${VX_SANITIZE}>")
    # The host as a user meets it: the whole X screen, a window manager (openbox), signals, no display.
    add_test(NAME test_host_e2e
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/host_e2e.py $<TARGET_FILE:vellux>)
    # A sanitizer's shadow memory needs more address space than the small-address-space cases allow.
    set_tests_properties(test_host_e2e PROPERTIES TIMEOUT 240
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0;VX_E2E_SANITIZED=$<BOOL:${VX_SANITIZE}>")
  elseif(VX_WINE)
    # A Wine prefix of its own: the scenarios start and stop Wine on X servers of their own sizes
    # and change the prefix's registry.
    add_test(NAME test_demo_e2e_wine
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/e2e/demo_e2e.py --wine $<TARGET_FILE:vellux>)
    set_tests_properties(test_demo_e2e_wine PROPERTIES TIMEOUT 600
      ENVIRONMENT "VX_E2E_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-e2e")
  endif()
endif()
