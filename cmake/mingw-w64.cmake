# Toolchain file: 64-bit Windows programs from Debian's mingw-w64 posix compilers.
#
#   cmake --preset windows [-DSDL_PREFIX=DIR]        (packaging/windows.sh, make windows)
#
# SDL_PREFIX is the prefix of an SDL 1.2 built for x86-64 Windows (packaging/windows-sdl.sh
# makes one, where the preset looks; a user's own kit with include/SDL, lib and, for a DLL
# build, bin/SDL.dll does as well).
# The programs link the compiler's runtime statically, so they need no DLL of the compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(moire_mingw x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${moire_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${moire_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${moire_mingw}-windres)

# Headers and libraries from the mingw sysroot and the SDL prefix only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${moire_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# try_compile reads this file again without the cache, where SDL_PREFIX is unset: pkg-config is
# pointed at the prefix only when it is known, or it would look in /lib/pkgconfig.
if(SDL_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${SDL_PREFIX})
    set(ENV{PKG_CONFIG_LIBDIR} ${SDL_PREFIX}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
