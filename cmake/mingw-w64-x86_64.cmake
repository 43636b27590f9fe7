# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# GCC 12 warns of overlapping copies inside std::string that cannot happen
# (its bug 105329), at the optimisation a release build uses.
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
# Tests and build-time tools of the target run under Wine.
find_program(FLASHUPLOAD_WINE NAMES wine wine64)
if(FLASHUPLOAD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FLASHUPLOAD_WINE})
endif()
# Every program runs from a folder holding nothing but itself: the C++ and
# threads runtimes are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The zip carries the program without its symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
