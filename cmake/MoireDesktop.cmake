# How the programs meet a desktop, included once at the end of the top-level file, when the
# programs' targets exist.
#
# Linux and the other Unix desktops: the demo's menu entry, its icons and the software centre's
# metainfo, installed with the rest (cmake --install) when the demo is built:
#   share/applications/org.example.moire.desktop          starts moire --fps 60
#   share/icons/hicolor/NxN/apps/org.example.moire.png    N = 16 ... 256
#   share/icons/hicolor/scalable/apps/org.example.moire.svg
#   share/metainfo/org.example.moire.metainfo.xml
# The icons are made from a frame of the demo by packaging/make-icons.sh and committed.
#
# Windows: each program carries the icon and a version resource (packaging/windows/), is linked
# without debug sections or symbols, and without the link time in its header, so that the same
# sources give the same bytes.
set(moire_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(moire_app_id org.example.moire)

if(WIN32)
    enable_language(RC)
    # target, then the version resource's description of it.
    set(moire_windows_programs
        moire "moire demo: sliding checkerboards, a circling logo and a scroller"
        moire-img "moire image toolkit on the command line"
        moire-shot "frames of the moire demo as P6 pictures")
    set(MOIRE_RC_ICON ${moire_packaging}/windows/moire.ico)
    while(moire_windows_programs)
        list(POP_FRONT moire_windows_programs MOIRE_RC_NAME MOIRE_RC_DESCRIPTION)
        if(NOT TARGET ${MOIRE_RC_NAME})
            continue()
        endif()
        set(rc ${PROJECT_BINARY_DIR}/resources/${MOIRE_RC_NAME}.rc)
        configure_file(${moire_packaging}/windows/program.rc.in ${rc} @ONLY)
        target_sources(${MOIRE_RC_NAME} PRIVATE ${rc})
        set_property(SOURCE ${rc} TARGET_DIRECTORY ${MOIRE_RC_NAME} APPEND PROPERTY OBJECT_DEPENDS
                     ${MOIRE_RC_ICON})
        target_link_options(${MOIRE_RC_NAME} PRIVATE -s LINKER:--no-insert-timestamp)
    endwhile()
elseif(MOIRE_INSTALL AND TARGET moire AND NOT EMSCRIPTEN)
    install(FILES ${moire_packaging}/linux/${moire_app_id}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${moire_packaging}/linux/${moire_app_id}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    foreach(size 16 24 32 48 64 128 256)
        install(FILES ${moire_packaging}/icons/${size}x${size}/${moire_app_id}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${moire_packaging}/icons/${moire_app_id}.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
