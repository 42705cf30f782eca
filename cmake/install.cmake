# Installation and the Debian package.
#
#   cmake --install build [--prefix /usr]   program, menu entry and icon
#   make package                             build/vedrikon_<version>_<arch>.deb
include(GNUInstallDirs)

install(TARGETS vedrikon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vedrikon-demo)
  install(TARGETS vedrikon-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vedrikon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vedrikon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vedrikon")
set(CPACK_PACKAGE_VENDOR "Vedrikon")
set(CPACK_PACKAGE_CONTACT "Vedrikon maintainers <maintainers@vedrikon.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "sets the real-time clocks of RFID writer stations over USB serial ports")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vedrikon is a desktop tool, in Bulgarian, with which a race operator lists the serial\n"
    "ports, identifies the Arduino RFID writer station behind each, assigns them and sets\n"
    "their clocks to the computer's local time. vedrikon-demo runs it on simulated stations.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Libraries found by dpkg-shlibdeps, plus what the program loads or uses at run time: the
# Qt libraries named outright, the fonts for Cyrillic text, emoji and PDF symbols, and
# Qt's Bulgarian translation of the standard buttons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6serialport6 (>= 6.4), libsqlite3-0 (>= 3.31), fonts-dejavu-core, fonts-noto-color-emoji, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
