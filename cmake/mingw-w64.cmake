# Cross-building for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MOX_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX thread model of the compiler: std::thread and friends need it.
find_program(CMAKE_C_COMPILER NAMES ${MOX_MINGW_PREFIX}-gcc-posix ${MOX_MINGW_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER NAMES ${MOX_MINGW_PREFIX}-g++-posix ${MOX_MINGW_PREFIX}-g++)
find_program(CMAKE_RC_COMPILER NAMES ${MOX_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MOX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The C and C++ runtimes go into the program: mox.exe runs without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
