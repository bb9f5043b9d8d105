# What `cmake --install` puts under the prefix: the production library (on Linux with its
# SONAME links; on Windows tarvik.dll without debug sections and both import libraries), the
# public header, the CMake package (find_package(tarvik CONFIG) gives tarvik::tarvik) and
# tarvik.pc. The harness variant, the tools, the tests and tarvik.dll.debug stay in the build
# tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(tarvik_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/tarvik)

# Hosts on a CMake before 3.23 do not read the header file set; they get the folder here.
target_include_directories(tarvik INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS tarvik EXPORT tarvikTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tarvikTargets NAMESPACE tarvik:: DESTINATION ${tarvik_cmake_dir})
if(WIN32)
  # The import library for MSVC hosts, beside the one for mingw hosts.
  install(FILES ${PROJECT_BINARY_DIR}/tarvik.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tarvikConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarvikConfig.cmake INSTALL_DESTINATION ${tarvik_cmake_dir})
# A host asking for 1.x gets any 1.y: the exports and their version node stay within a major.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarvikConfigVersion.cmake
  VERSION ${tarvik_library_version} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarvikConfig.cmake ${PROJECT_BINARY_DIR}/tarvikConfigVersion.cmake
  DESTINATION ${tarvik_cmake_dir})

# The .pc file finds its prefix from its own folder, so the package can be installed with
# `cmake --install --prefix` anywhere and moved afterwards.
set(tarvik_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(tarvik_pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH tarvik_pc_up /${tarvik_pc_dir} /)
  string(REGEX REPLACE "/$" "" tarvik_pc_up "${tarvik_pc_up}")
  set(tarvik_pc_prefix "\${pcfiledir}/${tarvik_pc_up}")
endif()
cmake_path(APPEND tarvik_pc_libdir "\${prefix}" "${CMAKE_INSTALL_LIBDIR}")
cmake_path(APPEND tarvik_pc_includedir "\${prefix}" "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarvik.pc.in ${PROJECT_BINARY_DIR}/tarvik.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarvik.pc DESTINATION ${tarvik_pc_dir})
