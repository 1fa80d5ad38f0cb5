# Helpers shared by the folder CMakeLists files.

include(${CMAKE_CURRENT_LIST_DIR}/MoireInstall.cmake)

# moire_library(<name> HEADERS <headers>... [DEPS <targets>...] [EXCLUDE <files>...])
# One static library per source folder, made of every .cpp in it (minus EXCLUDE). HEADERS names
# the folder's public headers, its API: they alone are installed (moire_package_library). Any
# other header of the folder is shared by its sources, tests and benchmarks and is named
# x_internal.h. The repository root is the one include root: the library's own sources, the
# tools and tests, and users of the installed package all include "moire/img/img.h".
function(moire_library name)
    cmake_parse_arguments(ARG "" "" "HEADERS;DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    # Users of the package know moire_img as moire::img, in a build tree as when installed.
    string(REPLACE "moire_" "" short ${name})
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${short})
    add_library(moire::${short} ALIAS ${name})
    moire_package_library(${name} HEADERS ${ARG_HEADERS} DEPS ${ARG_DEPS})
endfunction()

# moire_tests(<libraries>...)
# Every test_*.cpp in the calling folder goes into one GoogleTest program for the folder,
# build/tests/<folder>_tests, so that GoogleTest is linked once per folder rather than once
# per file; a new test_*.cpp is picked up when the build next runs. ctest still runs each
# test in a process of its own, under the label suite (the quick tests: ctest -L suite). On
# Windows a file with a stand-in of the same name in the folder's windows/ (a test that cannot
# apply there and says why) is replaced by it.
function(moire_tests)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
    if(WIN32)
        list(TRANSFORM tests REPLACE "/(test_[^/]*)$" "/windows/\\1" OUTPUT_VARIABLE standins)
        foreach(test standin IN ZIP_LISTS tests standins)
            if(EXISTS ${standin})
                list(REMOVE_ITEM tests ${test})
                list(APPEND tests ${standin})
            endif()
        endforeach()
    endif()
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(target ${folder}_tests)
    add_executable(${target} ${tests})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARGN} moire_test_support)
    target_precompile_headers(${target} REUSE_FROM moire_test_support)
    gtest_discover_tests(${target} WORKING_DIRECTORY ${PROJECT_BINARY_DIR} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS suite)
endfunction()
