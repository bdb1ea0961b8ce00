# Agreement with the real platform: one scene program from the system's own code for both builds.
# The Linux build renders its pictures into its build folder; the Windows build renders its own under
# Wine and compares them with those of the linux preset's build of the same tree (scripts/test.sh
# runs linux before windows).
add_executable(agreement_scenes ${CMAKE_CURRENT_LIST_DIR}/scenes/agreement_scenes.cpp)
target_link_libraries(agreement_scenes PRIVATE vx_engine vx_text vx_bitmap vx_dx vx_support vx_platform)
target_include_directories(agreement_scenes PRIVATE ${PROJECT_SOURCE_DIR})
vx_warnings(agreement_scenes)

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_FOUND)
  return()
endif()
set(VX_AGREEMENT ${CMAKE_CURRENT_LIST_DIR}/agreement.py)
if(NOT VX_WINDOWS)
  add_test(NAME test_agreement_render
    COMMAND ${Python3_EXECUTABLE} ${VX_AGREEMENT} render $<TARGET_FILE:agreement_scenes>
            ${CMAKE_BINARY_DIR}/agreement/linux)
  set_tests_properties(test_agreement_render PROPERTIES TIMEOUT 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/scripts/lsan.supp:print_suppressions=0")
elseif(VX_WINE)
  # Where the linux preset renders (CMakePresets.json: build/linux).
  set(VX_AGREEMENT_LINUX_DIR ${PROJECT_SOURCE_DIR}/build/linux/agreement/linux CACHE PATH
    "The Linux build's agreement pictures")
  find_program(VX_XVFB_AGREEMENT Xvfb)
  if(VX_XVFB_AGREEMENT)
    add_test(NAME test_agreement_wine_render
      COMMAND ${Python3_EXECUTABLE} ${VX_AGREEMENT} render --wine $<TARGET_FILE:agreement_scenes>
              ${CMAKE_BINARY_DIR}/agreement/windows)
    set_tests_properties(test_agreement_wine_render PROPERTIES TIMEOUT 300 FIXTURES_SETUP agreement_windows
      ENVIRONMENT "VX_AGREEMENT_WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-agreement")
    add_test(NAME test_agreement_compare
      COMMAND ${Python3_EXECUTABLE} ${VX_AGREEMENT} compare ${VX_AGREEMENT_LINUX_DIR}
              ${CMAKE_BINARY_DIR}/agreement/windows)
    set_tests_properties(test_agreement_compare PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED agreement_windows)
  endif()
endif()
