# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix-threads
# compilers, which have std::thread and friends). The runtime is linked in
# statically so that the programs need no MinGW DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# The dependencies scripts/windows-deps builds (Qt, libcurl, libarchive) live
# in a prefix of their own; packages and libraries are looked for there and
# in the MinGW-w64 system folder (zlib from libz-mingw-w64-dev), never on the
# build machine.
set(BELMORA_WINDOWS_DEPS "$ENV{BELMORA_WINDOWS_DEPS}" CACHE PATH
    "Prefix of the Windows dependencies built by scripts/windows-deps")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BELMORA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
if(BELMORA_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${BELMORA_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib's import library sits beside libz.a and would want zlib1.dll.
set(ZLIB_LIBRARY /usr/${mingw_prefix}/lib/libz.a CACHE FILEPATH "Static zlib")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine on this machine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
