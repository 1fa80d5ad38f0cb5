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
set(moire_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(moire_app_id org.example.moire)

if(MOIRE_INSTALL AND TARGET moire AND NOT EMSCRIPTEN AND NOT WIN32)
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
