# What the Debian package installs (scripts/package builds it with CPack):
#   /usr/bin/quillon, /usr/bin/quillon-updater
#   /usr/share/quillon/...            the shipped read-only files of share/ (Sounds, Help)
#   /usr/share/applications/quillon.desktop and the icon
#   /usr/share/man/man1/quillon.1.gz  the manual page
#   /usr/lib/quillon/browser/...      the browser extension's files (browser/handover.cmake), and the host's
#                                     manifests in the browsers' system folders
include(GNUInstallDirs)
install(TARGETS quillon quillon-updater RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/share/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quillon)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/quillon.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/res/quillon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The manual page, compressed as Debian keeps them (made again when the page changes).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/quillon.1)
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/res/quillon.1
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/quillon.1.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quillon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(QUILLON_BROWSER_FILES ${CMAKE_CURRENT_BINARY_DIR}/browser)
file(MAKE_DIRECTORY ${QUILLON_BROWSER_FILES})
install(DIRECTORY ${QUILLON_BROWSER_FILES}/ DESTINATION ${CMAKE_INSTALL_LIBDIR}/quillon/browser)

# Installing (and so packaging) builds only what is installed, not every test: scripts/package builds
# the two programs first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillon")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop auction sniper for eBay")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillon developers <quillon@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sounds play through one of these players; without any the program says so once and stays silent.
# "Report a Problem" opens its report through the desktop's opener (without it, the report goes to the
# clipboard).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio-utils | pipewire-bin | alsa-utils, xdg-utils")
# QtKeychain reaches the desktop's Secret Service through libsecret, which it loads at run time (so the
# library scan does not see it); Qt draws the program's icon (an SVG) through the SVG plugins of
# libqt6svg6, which it loads at run time too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6keychain1, libsecret-1-0, libqt6svg6")
set(CPACK_STRIP_FILES ON)
include(CPack)
