# The layering rules, checked over the #include lines of the source tree:
#   - the test controls (platform/testing/) are included only by themselves, tests/ and bench/;
#   - SDL is included only by the host (platform/host/) and the host's own tests: pixels are the
#     pixel library's (platform/raster/);
#   - the system's folders (app/ engine/ dx/ text/ bitmap/ support/) reach platform/ only through
#     platform/Win32.h and platform/DirectX7.h;
#   - platform/machine/ is a leaf: the platform's API declarations and itself, nothing else;
#   - platform/host/ owns its types: nothing of win32/, ddraw/, d3d/, machine/ or testing/.
# Usage: cmake -DROOT=<source tree> -P CheckIncludes.cmake. Prints every broken rule and
# "<n> include rule violations"; fails when n is not 0.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(violations 0)
macro(violation file header why)
  message("${file}: includes ${header}: ${why}")
  math(EXPR violations "${violations} + 1")
endmacro()

set(files)
foreach(top app engine dx text bitmap support platform tests bench)
  if(IS_DIRECTORY ${ROOT}/${top})
    file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.cpp)
    list(APPEND files ${found})
  endif()
endforeach()
# The check's own examples of broken rules.
list(FILTER files EXCLUDE REGEX "^tests/layering/")

foreach(file IN LISTS files)
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")

    if(header MATCHES "^platform/testing/" AND NOT file MATCHES "^(platform/testing|tests|bench)/")
      violation(${file} ${header} "only tests and benchmarks use the test controls")
    endif()

    if(header MATCHES "^SDL2?[/_.]" AND NOT file MATCHES "^(platform/host|tests/host)/")
      violation(${file} ${header} "SDL belongs to the host")
    endif()

    if(file MATCHES "^(app|engine|dx|text|bitmap|support)/" AND header MATCHES "^platform/"
       AND NOT header MATCHES "^platform/(Win32|DirectX7)\\.h$")
      violation(${file} ${header} "system code reaches the platform through Win32.h and DirectX7.h")
    endif()

    if(file MATCHES "^platform/machine/" AND header MATCHES "^platform/"
       AND NOT header MATCHES "^platform/(Win32\\.h|DirectX7\\.h|api/|machine/)")
      violation(${file} ${header} "the machine description and the hooks are a leaf")
    endif()

    if(file MATCHES "^platform/host/" AND header MATCHES "^platform/(win32|ddraw|d3d|machine|testing)/")
      violation(${file} ${header} "the host owns its types")
    endif()
  endforeach()
endforeach()

message("${violations} include rule violations")
if(NOT violations EQUAL 0)
  message(FATAL_ERROR "the include rules are broken")
endif()
