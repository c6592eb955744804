# What a user installs: the programs, the manual page vellumark(1) and the
# README as documentation, laid out as a Debian program is. `make install`
# runs these rules under PREFIX and DESTDIR; `make deb` packs them with CPack.
include(GNUInstallDirs)

# ---- The manual page ----
# Kept as source in doc/, with the version filled in here, checked for
# groff's warnings while building (a warning fails the build), and
# installed compressed, as Debian keeps its manual pages.
set(VELLUMARK_MAN_DIR ${CMAKE_BINARY_DIR}/doc)
set(VELLUMARK_MAN_SOURCE ${VELLUMARK_MAN_DIR}/vellumark.1)
set(VELLUMARK_MAN_PAGE ${VELLUMARK_MAN_DIR}/vellumark.1.gz)
configure_file(${CMAKE_SOURCE_DIR}/doc/vellumark.1.in ${VELLUMARK_MAN_SOURCE} @ONLY)

find_program(VELLUMARK_GZIP gzip REQUIRED)
find_program(VELLUMARK_GROFF groff)
set(VELLUMARK_MAN_DEPENDS ${VELLUMARK_MAN_SOURCE})
if(VELLUMARK_GROFF)
  set(VELLUMARK_MAN_STAMP ${VELLUMARK_MAN_DIR}/vellumark.1.checked)
  add_custom_command(OUTPUT ${VELLUMARK_MAN_STAMP}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${VELLUMARK_GROFF} -DPAGE=${VELLUMARK_MAN_SOURCE}
            -DSTAMP=${VELLUMARK_MAN_STAMP} -P ${CMAKE_SOURCE_DIR}/cmake/check_man_page.cmake
    DEPENDS ${VELLUMARK_MAN_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/check_man_page.cmake
    COMMENT "Checking the manual page with groff" VERBATIM)
  list(APPEND VELLUMARK_MAN_DEPENDS ${VELLUMARK_MAN_STAMP})
elseif(VELLUMARK_TESTS)
  message(FATAL_ERROR "groff was not found to check the manual page: install the Debian package groff-base")
else()
  message(STATUS "The manual page is installed unchecked: groff (groff-base) is not installed")
endif()
# -n: no name or time stamp in the file, so that two builds give the same bytes.
add_custom_command(OUTPUT ${VELLUMARK_MAN_PAGE}
  COMMAND ${VELLUMARK_GZIP} -9 -n -c ${VELLUMARK_MAN_SOURCE} > ${VELLUMARK_MAN_PAGE}
  DEPENDS ${VELLUMARK_MAN_DEPENDS} VERBATIM)
add_custom_target(vellumark_man_page ALL DEPENDS ${VELLUMARK_MAN_PAGE})

# ---- What is installed ----
# `programs` is everything the rules below install; `make`, `make install`
# and `make deb` build it and nothing else.
add_custom_target(programs)
add_dependencies(programs vellumark vellumark_man_page)
install(TARGETS vellumark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window program joins the installation (and the package) in every tree
# that builds it.
if(TARGET vellumark-window)
  add_dependencies(programs vellumark-window)
  install(TARGETS vellumark-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${VELLUMARK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- The Debian package (make deb) ----
set(VELLUMARK_MAINTAINER "Vellumark maintainers" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "An 80-column, 16-colour text screen in 25 or 50 rows, a 200-line canvas and
ten pages, drawn on the terminal it is started in. Drawings live in memory
only; nothing is written to a file.")
set(CPACK_PACKAGE_CONTACT ${VELLUMARK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
# dpkg-shlibdeps works the dependencies out from the libraries the programs
# link, so the package names none by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
