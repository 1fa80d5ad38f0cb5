# SDL 1.2 for a Windows build (cmake/mingw-w64.cmake), found through its sdl.pc.
#
# SDL's own flags bring its entry wrapper to everything that uses SDL: -Dmain=SDL_main and
# -lmingw32 -lSDLmain -mwindows. Only the demo is a window program started by that wrapper;
# the tools and the test programs are console programs with a main of their own. So SDL is
# split in two targets here:
#   PkgConfig::SDL   headers and the library, as on other systems
#   moire_sdl_entry  the entry wrapper, linked by the demo alone
# An SDL with a static library (packaging/windows-sdl.sh makes one) gives programs that need
# only system DLLs; a kit with SDL.dll gives programs that need SDL.dll (and the compiler's
# thread DLL) beside them, which MOIRE_WINDOWS_DLLS lists for packing.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED sdl)

set(moire_sdl_libs "")
foreach(flag IN LISTS SDL_STATIC_LDFLAGS)
    if(NOT flag MATCHES "^-l(mingw32|SDLmain)$" AND NOT flag STREQUAL "-mwindows")
        list(APPEND moire_sdl_libs ${flag})
    endif()
endforeach()
list(REMOVE_DUPLICATES moire_sdl_libs)

add_library(PkgConfig::SDL INTERFACE IMPORTED)
target_include_directories(PkgConfig::SDL INTERFACE ${SDL_INCLUDE_DIRS})
target_link_libraries(PkgConfig::SDL INTERFACE ${moire_sdl_libs})

add_library(moire_sdl_entry INTERFACE)
target_link_options(moire_sdl_entry INTERFACE -mwindows)
target_link_libraries(moire_sdl_entry INTERFACE -L${SDL_LIBRARY_DIRS} mingw32 SDLmain)

set(MOIRE_WINDOWS_DLLS "")
find_file(moire_sdl_dll SDL.dll PATHS ${SDL_PREFIX}/bin ${SDL_LIBRARY_DIRS}/../bin NO_DEFAULT_PATH)
if(moire_sdl_dll AND NOT EXISTS ${SDL_LIBRARY_DIRS}/libSDL.a)
    # Linked against SDL.dll: it goes beside the programs, with the compiler's thread library.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                    OUTPUT_VARIABLE moire_pthread_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(MOIRE_WINDOWS_DLLS ${moire_sdl_dll} ${moire_pthread_dll})
else()
    # Everything static: one file a program, needing only the system's DLLs.
    add_link_options(-static)
endif()
# For packaging/windows.sh, which packs them beside the programs.
file(WRITE ${PROJECT_BINARY_DIR}/windows-dlls.txt "${MOIRE_WINDOWS_DLLS}")
