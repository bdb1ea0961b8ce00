# The layering rules of the source tree (cmake/CheckIncludes.cmake), and a tree that breaks each of
# them once, so the check is seen to catch what it is for.
add_test(NAME include_rules
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
add_test(NAME include_rules_catch_breaks COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/ExpectBroken.cmake)
