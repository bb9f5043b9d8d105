# Toolchain file: Windows x86-64 with mingw-w64 (posix thread model, which has std::thread and
# std::mutex), programs run under Wine. scripts/build-windows passes it together with
# TARVIK_WINDOWS_DEPS, the prefix of the cross-built dependencies (scripts/setup-windows-deps).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

# ctest and test discovery start the test programs under Wine through scripts/wine-run.
get_filename_component(tarvik_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${tarvik_wine_run})

# Headers, libraries and packages come from the target's own prefixes only; programs run at
# build time (the openssl CLI, sh) are the build machine's.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVIK_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(TARVIK_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${TARVIK_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers from the dependencies' prefix only.
if(TARVIK_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${TARVIK_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
