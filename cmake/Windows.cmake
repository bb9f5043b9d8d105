# Windows (mingw-w64): every binary links the C++ runtime, libgcc and winpthread statically,
# so tarvik.dll and the test programs import only Windows system DLLs.
if(NOT MINGW)
  message(FATAL_ERROR "The Windows build is made with mingw-w64 (cmake/mingw-w64-x86_64.cmake)")
endif()
if(NOT TARVIK_SANITIZE STREQUAL "")
  message(FATAL_ERROR "The sanitizer builds are Linux builds")
endif()
add_link_options(-static -static-libgcc -static-libstdc++)
