# The Debian package: both bundles, built as they are, under /usr/lib (scripts/package makes it
# from a Release build). Only the bundles have install rules, so the package holds nothing else.
install(DIRECTORY "${HELMDECK_BUNDLE_DIR}" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${HELMDECK_LV2_BUNDLE_DIR}" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME helmdeck)
set(CPACK_PACKAGE_VENDOR "Harmovia")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Harmony tool plug-in (VST3 and LV2): scales and chords become MIDI")
set(CPACK_PACKAGE_DESCRIPTION
    "Helmdeck is a map of scales and the chords in them that you load into your DAW. What you pick becomes MIDI on the DAW's track and on your system's MIDI ports; the DAW drives scale and chord changes through automatable parameters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Harmovia")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://harmovia.com")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps derives the libraries the plug-in links (WebKitGTK, GTK, GLib, ALSA, curl, ...).
# JUCE opens these X11 extensions itself at run time, so no link names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxext6, libxcursor1, libxinerama1, libxrandr2")
# Plug-ins ship stripped: CPack strips only what install(TARGETS) installs, so a script does it
# in the staging folder before the package is made.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPackagedModules.cmake)
include(CPack)
