# cmake -DIN=<header> -DOUT=<file> -P PublicHeader.cmake
# Copies a header into the installed layout, where users include <moire/img/img.h>: the
# header's own includes of other moire headers ("img/img.h") become "moire/img/img.h".
file(READ ${IN} text)
string(REGEX REPLACE "#include \"(util|img|sdl|text|fx|demo)/" "#include \"moire/\\1/" text
                     "${text}")
# Written only when it changes, so that what includes it is not rebuilt for nothing.
if(EXISTS ${OUT})
    file(READ ${OUT} old)
    if(old STREQUAL text)
        return()
    endif()
endif()
file(WRITE ${OUT} "${text}")
