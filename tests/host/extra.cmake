# The SDL2 host needs a real X server: on Linux, when Xvfb and xdotool are there, test_host_sdl
# runs under a virtual one (tests/lib/xserver.py: its own display, 1024x768 at 24 bits), once with
# the present path the host picks (a shared-memory image of its own), once on a server without
# MIT-SHM (a remote display's case: SDL's window surface) and once with SDL's renderer.
if(NOT VX_WINDOWS)
  find_program(VX_XVFB Xvfb)
  find_program(VX_XDOTOOL xdotool)
  find_package(Python3 COMPONENTS Interpreter)
  if(VX_XVFB AND VX_XDOTOOL AND Python3_FOUND)
    set(VX_IN_XSERVER ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/lib/xserver.py --screen 1024x768x24 --)
    add_executable(test_host_sdl ${CMAKE_CURRENT_LIST_DIR}/sdl/host_sdl.cpp)
    find_package(X11 REQUIRED)
    target_link_libraries(test_host_sdl PRIVATE vx_dx vx_support vx_platform_testing vx_platform X11::X11 ${VX_GTEST})
    target_include_directories(test_host_sdl PRIVATE ${PROJECT_SOURCE_DIR})
    vx_warnings(test_host_sdl)
    add_test(NAME test_host_sdl
      COMMAND ${VX_IN_XSERVER} $<TARGET_FILE:test_host_sdl> --gtest_brief=1)
    set_tests_properties(test_host_sdl PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl.wd
      ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl.wd/config;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sdl/lsan.supp"
      TIMEOUT 120)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl.wd)
    add_test(NAME test_host_sdl_noshm
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/lib/xserver.py --screen 1024x768x24 --no-shm --
              $<TARGET_FILE:test_host_sdl> --gtest_brief=1)
    set_tests_properties(test_host_sdl_noshm PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl_noshm.wd
      ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl_noshm.wd/config;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sdl/lsan.supp"
      TIMEOUT 120)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl_noshm.wd)
    # The same through SDL's renderer and a streaming texture, the path of a machine with a GPU.
    add_test(NAME test_host_sdl_texture
      COMMAND ${VX_IN_XSERVER} $<TARGET_FILE:test_host_sdl> --gtest_brief=1)
    set_tests_properties(test_host_sdl_texture PROPERTIES
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl_texture.wd
      ENVIRONMENT "VX_SDL_PRESENT=texture;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl_texture.wd/config;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/sdl/lsan.supp"
      TIMEOUT 120)
    file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test_host_sdl_texture.wd)
  endif()
endif()
