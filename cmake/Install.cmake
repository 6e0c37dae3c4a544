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

# The manual page and the changelog go compressed at the highest level and without a time stamp, as Debian
# installs them (the changelog of a native package is doc/<package>/changelog.gz).
find_program(NORVANE_GZIP gzip REQUIRED)
set(NORVANE_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(NORVANE_COMPRESSED_DOCS)
foreach(doc norvane.1 debian/changelog)
    get_filename_component(name ${doc} NAME)
    add_custom_command(OUTPUT ${NORVANE_PACKAGING_DIR}/${name}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${NORVANE_DATA_DIR}/${doc} ${NORVANE_PACKAGING_DIR}/${name}
        COMMAND ${NORVANE_GZIP} -9 -n -f ${NORVANE_PACKAGING_DIR}/${name}
        DEPENDS ${NORVANE_DATA_DIR}/${doc}
        VERBATIM)
    list(APPEND NORVANE_COMPRESSED_DOCS ${NORVANE_PACKAGING_DIR}/${name}.gz)
endforeach()
add_custom_target(norvane_compressed_docs ALL DEPENDS ${NORVANE_COMPRESSED_DOCS})
install(FILES ${NORVANE_PACKAGING_DIR}/norvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${NORVANE_PACKAGING_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/norvane)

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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Linked libraries (and with libqt6gui6 the X11 platform plugin) are found by dpkg-shlibdeps; what Qt and
# QtKeychain load at run time is listed here: the SVG icon engine and libsecret.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libsecret-1-0")
# Logins are saved through the Secret Service: any of Debian's providers will do (GNOME Keyring, KWallet's
# kwalletd5, KeePassXC).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | libkf5wallet-bin | keepassxc, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-desktop-portal, adwaita-icon-theme")

# `cpack --config CPackSourceConfig.cmake` packs the sources without build folders or version control.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/build/" "/\\.cache/" "\\.user$")

include(CPack)
