# Installation and the Debian package.
#
#   cmake --install build [--prefix /usr]   programs, menu entries, software centre entry,
#                                            icon, manual pages, docs
#   make package                             build/vedrikon_<version>-1_<arch>.deb (the
#                                            Debian revision below), checked by
#                                            scripts/check_package.sh
include(GNUInstallDirs)

# Files installed and packaged with ordinary permissions whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS vedrikon RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET vedrikon-demo)
  install(TARGETS vedrikon-demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The menu entries start the program and its demo through this launcher, each in a
# folder of its own.
install(PROGRAMS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vedrikon-from-menu
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/vedrikon)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vedrikon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
if(TARGET vedrikon-demo)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vedrikon-demo.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endif()
# The software centres' entry (AppStream), named after its ID.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/invalid.vedrikon.vedrikon.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/vedrikon.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages and the Debian changelog go compressed, without a name or time stamp in
# the gzip header, so that the same sources always give the same package.
set(packaging_gz_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)
set(packaging_gz_files)
foreach(pair "vedrikon.1:vedrikon.1.gz" "vedrikon-demo.1:vedrikon-demo.1.gz"
             "changelog:changelog.Debian.gz")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(
    OUTPUT ${packaging_gz_dir}/${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_gz_dir}
    COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${source}
            > ${packaging_gz_dir}/${compressed}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${source}
    VERBATIM)
  list(APPEND packaging_gz_files ${packaging_gz_dir}/${compressed})
endforeach()
add_custom_target(vedrikon_packaging_files ALL DEPENDS ${packaging_gz_files})

install(FILES ${packaging_gz_dir}/vedrikon.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET vedrikon-demo)
  install(FILES ${packaging_gz_dir}/vedrikon-demo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
              ${packaging_gz_dir}/changelog.Debian.gz
              ${CMAKE_CURRENT_SOURCE_DIR}/packaging/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vedrikon)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vedrikon)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vedrikon")
set(CPACK_PACKAGE_VENDOR "Vedrikon")
set(CPACK_PACKAGE_CONTACT "Vedrikon maintainers <maintainers@vedrikon.invalid>")
# The Debian revision; the changelog's newest entry names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "sets the real-time clocks of RFID writer stations over USB serial ports")
# Debian wraps nothing: every line of the long description stays within 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vedrikon is a desktop tool, in Bulgarian, with which a race operator\n"
    "lists the serial ports, identifies the Arduino RFID writer station\n"
    "behind each, assigns them and sets their clocks to the computer's local\n"
    "time. vedrikon-demo runs it on simulated stations.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the programs link (Qt, SQLite, the C and C++ runtimes) come from
# dpkg-shlibdeps, each at the version that has every symbol the programs use. Named here
# is only what no link shows, each package once: the fonts for Cyrillic text, emoji and
# PDF symbols; Qt's Bulgarian translation of the standard buttons is recommended.
# CPack appends the libraries to this list as they are, so a library named here as well
# would appear twice; the package check refuses that.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-color-emoji, fonts-symbola")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
