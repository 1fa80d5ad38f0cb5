# The installed form of moire: libraries, headers, programs, data, documents, the CMake package
# (find_package(moire) gives moire::util, moire::img, moire::text, moire::fx, moire::scene,
# moire::cpp and, built with SDL, moire::sdl and moire::demo) and one pkg-config file per library
# (moire-img, ...).
#
# Installed layout, below the prefix:
#   bin/moire                   launcher: starts the demo in share/moire, where its font is
#   bin/moire-img, moire-shot   the command-line programs
#   libexec/moire/moire         the demo program itself
#   include/moire/<folder>/*.h  the public headers each library names (HEADERS), included as
#                               <moire/img/img.h>, as in the sources
#   include/moire/moire.hpp     the C++ layer (moire::cpp), header-only
#   lib/libmoire_*.a            the libraries
#   lib/cmake/moire/            the CMake package
#   lib/pkgconfig/moire-*.pc    the pkg-config files
#   share/moire/font8x8.ppm     the font image
#   share/man/man1/*.1          the manual pages
#   share/doc/moire/            README.md, LICENSE, FONT-LICENSE.txt
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MOIRE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(MOIRE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/moire)

# The relative path from one install folder to another (both relative to the prefix), for
# files that find each other wherever the prefix is moved.
function(moire_relative_path out from to)
    file(RELATIVE_PATH rel /prefix/${from} /prefix/${to})
    string(REGEX REPLACE "/$" "" rel "${rel}")
    if(rel STREQUAL "")
        set(rel .)
    endif()
    set(${out} ${rel} PARENT_SCOPE)
endfunction()

# moire_package_library(<library> HEADERS <headers>... [DEPS <targets>...])
# Called by moire_library for every library: its public headers, named one by one in the
# calling folder, as a header file set (used in place from the source tree, installed below
# include/moire/<folder>/), its install rules and its pkg-config file. Every public header is
# also listed in the build folder's installed-headers.txt (moire_install_package), which
# scripts/check-install.sh holds the installed include folder to.
function(moire_package_library name)
    cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
    if(NOT ARG_HEADERS)
        message(FATAL_ERROR "${name}: name the public headers of ${CMAKE_CURRENT_SOURCE_DIR} "
                            "with HEADERS")
    endif()
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    get_target_property(type ${name} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(scope INTERFACE)
    else()
        set(scope PUBLIC)
    endif()

    set(headers)
    foreach(header IN LISTS ARG_HEADERS)
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${header})
        if(header MATCHES "_internal\\.h$")
            message(FATAL_ERROR "${name}: ${header} is internal, not a public header")
        elseif(NOT EXISTS ${path})
            message(FATAL_ERROR "${name}: no public header ${header} in ${CMAKE_CURRENT_SOURCE_DIR}")
        endif()
        list(APPEND headers ${path})
        file(RELATIVE_PATH installed ${PROJECT_SOURCE_DIR} ${path})
        set_property(GLOBAL APPEND PROPERTY moire_installed_headers
                     ${CMAKE_INSTALL_INCLUDEDIR}/${installed})
    endforeach()
    target_sources(${name} ${scope} FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR}
                   FILES ${headers})
    target_compile_features(${name} ${scope} cxx_std_20)

    if(NOT MOIRE_INSTALL)
        return()
    endif()
    install(TARGETS ${name} EXPORT moireTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
            FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

    # pkg-config: the file lies in <libdir>/pkgconfig and finds the prefix from there.
    set(requires)
    foreach(dep IN LISTS ARG_DEPS)
        if(dep MATCHES "^moire_(.*)$")
            list(APPEND requires moire-${CMAKE_MATCH_1})
        elseif(dep STREQUAL "PkgConfig::SDL")
            list(APPEND requires sdl)
        endif()
    endforeach()
    list(JOIN requires " " MOIRE_PC_REQUIRES)
    string(REPLACE "moire_" "moire-" MOIRE_PC_NAME ${name})
    # A header-only library has nothing to link of its own; its Requires bring the rest.
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(MOIRE_PC_LIBS "")
        set(MOIRE_PC_INCLUDE moire.hpp)
    else()
        set(MOIRE_PC_INCLUDE ${folder}/...)
        set(MOIRE_PC_LIBS "-L\${libdir} -l${name}")
    endif()
    moire_relative_path(MOIRE_PC_PREFIX ${CMAKE_INSTALL_LIBDIR}/pkgconfig .)
    set(MOIRE_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
    set(MOIRE_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
    configure_file(${MOIRE_CMAKE_DIR}/moire.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${MOIRE_PC_NAME}.pc
                   @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${MOIRE_PC_NAME}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()

# moire_install_package()
# Called once at the end of the top-level file: the CMake package, the data and the documents.
function(moire_install_package)
    if(NOT MOIRE_INSTALL)
        return()
    endif()
    install(EXPORT moireTargets NAMESPACE moire:: DESTINATION ${MOIRE_PACKAGE_DIR}
            COMPONENT development)
    # The public headers of every library, as installed below the prefix, one a line.
    get_property(headers GLOBAL PROPERTY moire_installed_headers)
    list(SORT headers)
    list(JOIN headers "\n" lines)
    file(WRITE ${PROJECT_BINARY_DIR}/installed-headers.txt "${lines}\n")
    configure_package_config_file(${MOIRE_CMAKE_DIR}/moireConfig.cmake.in
                                  ${PROJECT_BINARY_DIR}/moireConfig.cmake
                                  INSTALL_DESTINATION ${MOIRE_PACKAGE_DIR})
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/moireConfigVersion.cmake
                                     COMPATIBILITY SameMinorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/moireConfig.cmake
                  ${PROJECT_BINARY_DIR}/moireConfigVersion.cmake
            DESTINATION ${MOIRE_PACKAGE_DIR} COMPONENT development)

    install(FILES ${PROJECT_SOURCE_DIR}/data/font8x8.ppm
            DESTINATION ${CMAKE_INSTALL_DATADIR}/moire)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                  ${PROJECT_SOURCE_DIR}/data/FONT-LICENSE.txt
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
endfunction()

# moire_install_demo(<target>)
# The demo reads font8x8.ppm from its working directory. It is installed out of the way, in
# libexec/moire/, and bin/moire is a launcher that starts it in share/moire/, so that it finds
# its font from wherever it is started.
function(moire_install_demo target)
    if(NOT MOIRE_INSTALL)
        return()
    endif()
    set(libexec ${CMAKE_INSTALL_LIBEXECDIR}/moire)
    install(TARGETS ${target} RUNTIME DESTINATION ${libexec})
    moire_relative_path(MOIRE_LAUNCH_DATA ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/moire)
    moire_relative_path(MOIRE_LAUNCH_PROGRAM ${CMAKE_INSTALL_BINDIR} ${libexec})
    set(MOIRE_LAUNCH_NAME ${target})
    configure_file(${MOIRE_CMAKE_DIR}/launcher.sh.in ${PROJECT_BINARY_DIR}/launcher/moire @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/launcher/moire DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# Where moire-shot looks for the font when it is installed: share/moire/ seen from bin/.
moire_relative_path(MOIRE_DATA_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/moire)

# moire_man_page(<program target> <one-line description>)
# The program's manual page, made by help2man from its own --help and --version at build time
# (so it cannot drift from them) into build/man/, and installed with the program. Skipped
# without help2man or when the build's programs cannot run here.
find_program(MOIRE_HELP2MAN help2man)
function(moire_man_page target description)
    if(NOT MOIRE_HELP2MAN OR CMAKE_CROSSCOMPILING)
        return()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${MOIRE_HELP2MAN} --no-info --name=${description} --output=${page}
                $<TARGET_FILE:${target}>
        DEPENDS ${target} VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page})
    if(MOIRE_INSTALL)
        install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endfunction()
