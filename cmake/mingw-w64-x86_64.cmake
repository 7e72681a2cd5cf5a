# Cross build for 64-bit Windows with Debian's MinGW-w64 (the -posix compiler: its thread
# model has std::mutex and std::thread). The runtime is linked statically, so the programs
# need no DLL beside them. Programs built here run under wine for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TALVOREN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALVOREN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALVOREN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TALVOREN_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TALVOREN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# CTest runs the test programs (and lists their tests) through wine.
find_program(TALVOREN_WINE NAMES wine wine64)
if(TALVOREN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVOREN_WINE})
endif()
