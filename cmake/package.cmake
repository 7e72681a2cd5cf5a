# The Debian package (make package, or cpack -G DEB in the build folder): everything
# `cmake --install` puts in place, under /usr, with its dependencies found from the libraries
# the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvoren)
set(CPACK_PACKAGE_VENDOR "l'Atelier Talvoren")
set(CPACK_PACKAGE_CONTACT "l'Atelier Talvoren <contact@talvoren.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ideal, minimal and maximal weight, and a history of weigh-ins")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs need at run time besides the libraries they link: the French texts of
# Qt's own dialogs and the fonts the windows and reports name. dpkg-shlibdeps adds the
# libraries' packages after these.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation, fonts-urw-base35")
# One string (a CMake list of several would put "; " at the start of the lines); CPack puts
# the blank at the start of each line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Talvoren computes a person's ideal, minimal and maximal weight from the\n"
       "height and keeps a dated history of weigh-ins in a shared dBase IV table\n"
       "(French user interface). The package holds the application, the dbftool\n"
       "command-line tool over its table engine (with export to CSV, SQLite and\n"
       "PostgreSQL), and the delivered empty table.")

# The copyright file and the changelog (compressed, gzip -n) every Debian package carries.
set(talvoren_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
               @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(talvoren_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${talvoren_doc_dir})
include(CPack)
