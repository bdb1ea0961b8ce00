# Warnings as errors for everything the project compiles itself.
function(vx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers
    # The Win32 API's structures have anonymous members, which clang's -Wpedantic names (the fuzz build).
    $<$<CXX_COMPILER_ID:Clang>:-Wno-nested-anon-types -Wno-gnu-anonymous-struct>)
endfunction()
