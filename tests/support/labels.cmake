# The test "labels": every test of the build carries one of the labels that the CI's stages
# choose tests by (suite, the quick tests; e2e, soak, install, the programs whole), so that
# none is left out of the CI. Lists those that carry none.
#
#   cmake -DCTEST=<ctest> -DBUILD=<build folder> -P labels.cmake
execute_process(COMMAND ${CTEST} --test-dir ${BUILD} -N -LE "^(suite|e2e|soak|install)$"
                OUTPUT_VARIABLE listed RESULT_VARIABLE status)
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]+" unlabelled "${listed}")
if(NOT status EQUAL 0 OR unlabelled)
    list(JOIN unlabelled "\n  " unlabelled)
    message(FATAL_ERROR "tests without the label suite, e2e, soak or install, which no stage "
                        "of the CI runs (status ${status}):\n  ${unlabelled}")
endif()
