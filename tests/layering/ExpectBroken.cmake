# Runs the include check over broken/, a tree that breaks each rule once and keeps to them
# elsewhere, and passes only when the check fails naming exactly those breaks.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/broken
                        -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckIncludes.cmake
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks its rules:\n${all}")
endif()
foreach(expected
    "dx/Core.cpp: includes platform/win32/WindowState.h"
    "platform/ddraw/Clipper.cpp: includes platform/testing/Testing.h"
    "platform/ddraw/Clipper.cpp: includes SDL.h"
    "platform/ddraw/Surface.cpp: includes SDL.h"
    "platform/host/Host.h: includes platform/win32/WindowSystem.h"
    "platform/machine/Hooks.h: includes platform/ddraw/DDrawObjects.h"
    "\n6 include rule violations")
  string(FIND "${all}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report \"${expected}\":\n${all}")
  endif()
endforeach()
