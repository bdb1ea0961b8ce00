# Warnings as errors for everything the project compiles itself.
function(vx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
  if(EMSCRIPTEN)
    # clang's pedantic mode also flags the anonymous structs inside the Win32 API's unions, whose
    # layout is the API's.
    target_compile_options(${target} PRIVATE -Wno-nested-anon-types)
  endif()
endfunction()
