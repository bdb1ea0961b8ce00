# The stored images the atlas tests compare with (VX_UPDATE_IMAGES=1 writes them anew).
if(TARGET test_text_controls)
  target_compile_definitions(test_text_controls PRIVATE VX_TEXT_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/text/controls/data")
endif()
