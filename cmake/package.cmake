# The Debian package (make package, or cpack -G DEB in the build folder): everything
# `cmake --install` puts in place, under /usr, with its dependencies found from the libraries
# the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvoren)
set(CPACK_PACKAGE_VENDOR "l'Atelier Talvoren")
set(CPACK_PACKAGE_CONTACT "l'Atelier Talvoren <contact@talvoren.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ideal, minimal and maximal weight, and a history of weigh-ins")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.talvoren.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Talvoren computes a person's ideal, minimal and maximal weight from the height and keeps\n"
    " a dated history of weigh-ins in a shared dBase IV table (French user interface). The\n"
    " package holds the application, the dbftool command-line tool over its table engine\n"
    " (with export to CSV, SQLite and PostgreSQL), and the delivered empty table.")
include(CPack)
