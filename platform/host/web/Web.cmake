# The stand-in for the browser (Emscripten): the same window system, DirectDraw and Direct3D, on
# the browser host and the browser's text. Nothing of SDL, FreeType or fontconfig is built: the
# files that use only them stay out.
set(VX_WEB_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB VX_PLATFORM_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/platform/machine/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/win32/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/host/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/ddraw/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/d3d/*.cpp
  ${PROJECT_SOURCE_DIR}/platform/raster/*.cpp)
list(FILTER VX_PLATFORM_SOURCES EXCLUDE REGEX "/host/SdlHost\\.cpp$")
add_library(vx_platform STATIC ${VX_PLATFORM_SOURCES} ${VX_WEB_DIR}/BrowserHost.cpp
  ${PROJECT_SOURCE_DIR}/platform/font/web/BrowserFont.cpp)
target_include_directories(vx_platform PUBLIC ${PROJECT_SOURCE_DIR})
vx_warnings(vx_platform)
# The test controls, apart as in the native build.
file(GLOB VX_PLATFORM_TESTING_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/testing/*.cpp)
add_library(vx_platform_testing STATIC ${VX_PLATFORM_TESTING_SOURCES})
target_link_libraries(vx_platform_testing PUBLIC vx_platform)
vx_warnings(vx_platform_testing)
# The page's copy of each shown frame into the canvas's byte order is the host's own loop, four
# pixels a step with WebAssembly SIMD (measured: from about a quarter of the page's frame to an
# eighth).
set_source_files_properties(${VX_WEB_DIR}/BrowserHost.cpp PROPERTIES COMPILE_OPTIONS -msimd128)
# The kernel's per-thread values (the last error) stay plain globals as in any module without
# threads: with bulk memory but no atomics, clang keeps thread_local, which wasm-ld then refuses.
set_source_files_properties(${PROJECT_SOURCE_DIR}/platform/win32/Kernel.cpp PROPERTIES COMPILE_OPTIONS
  -mno-bulk-memory)

# The program's loop blocks; Sleep, the message pump and the vertical blank hand the browser its
# turn through Asyncify. The registry's folder lives in IndexedDB (IDBFS).
set(VX_WEB_LINK
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=[\"vx_web_yield\",\"vx_web_wait_frame\",\"vx_web_message_box\",\"emscripten_sleep\"]"
  -sASYNCIFY_STACK_SIZE=262144
  -sALLOW_MEMORY_GROWTH=1
  # Nothing below 64 KiB, as on Windows: names and resource numbers share pointer arguments
  # (IS_INTRESOURCE), and a string in static data there would read as a number.
  -sGLOBAL_BASE=65536
  -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  -lidbfs.js
  # Debian's emscripten 3.1.6 fails to call its HTML minifier; the page is small as it is.
  -sMINIFY_HTML=0
  --js-library=${VX_WEB_DIR}/vx_browser.js
  --pre-js=${VX_WEB_DIR}/pre.js
  --shell-file=${VX_WEB_DIR}/shell.html)
target_link_options(vx_platform INTERFACE ${VX_WEB_LINK})
set_property(TARGET vx_platform APPEND PROPERTY INTERFACE_LINK_DEPENDS
  ${VX_WEB_DIR}/vx_browser.js ${VX_WEB_DIR}/pre.js ${VX_WEB_DIR}/shell.html)
