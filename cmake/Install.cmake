# Where the application's files go on a freedesktop system, and the Debian package made from them.
# The executable's own rule (bin/norvane) sits beside its target in src/CMakeLists.txt.

set(NORVANE_APP_ID org.norvane.Norvane)
set(NORVANE_DATA_DIR ${CMAKE_CURRENT_LIST_DIR}/../data)

install(FILES ${NORVANE_DATA_DIR}/${NORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${NORVANE_DATA_DIR}/${NORVANE_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${NORVANE_DATA_DIR}/${NORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian looks for the licence under this name.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/norvane RENAME copyright)

# `cpack -G DEB` in a build folder makes norvane_<version>_<arch>.deb.
set(NORVANE_PACKAGE_MAINTAINER "The Norvane developers <maintainers@norvane.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvane)
set(CPACK_PACKAGE_VENDOR "The Norvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manage the proxy hosts and DNS records of your home network")
set(CPACK_PACKAGE_DESCRIPTION "Norvane manages, in one window, the proxy hosts and certificates of a\n\
Nginx Proxy Manager server and the DNS records of a UniFi gateway's sites,\n\
over their HTTP APIs. Logins are kept in the system keychain (Secret Service).")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/../LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Linked libraries (and with libqt6gui6 the X11 platform plugin) are found by dpkg-shlibdeps; what Qt and
# QtKeychain load at run time is listed here: the SVG icon engine and libsecret.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-desktop-portal, adwaita-icon-theme")

# `cpack --config CPackSourceConfig.cmake` packs the sources without build folders or version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/\\.cache/" "\\.user$")

include(CPack)
