# Cross-compiling the Windows programs on Debian with MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix variant of the compiler, because only it has std::thread and std::mutex. Programs
# link the compiler's runtime statically, so each .exe runs alone, with no DLL beside it.
# Tests run under Wine through wine-emulator.sh, in a prefix of their own inside the build folder.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIDRA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TIDRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIDRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TIDRA_MINGW_TRIPLET}-windres)

# Headers and libraries from the target's tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TIDRA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in; only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-emulator.sh ${CMAKE_BINARY_DIR}/wine-prefix)
