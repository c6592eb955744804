# What a user installs, laid out as a Debian program is: the terminal
# program with its manual page, the README and its pages; where the tree builds it, the
# window program with its manual page, desktop entry, icons and AppStream
# metadata. `make install` runs these rules under PREFIX and DESTDIR; `make
# deb` packs them with CPack, one package for each program.
include(GNUInstallDirs)

# ---- The manual pages ----
# Kept as source in doc/, with the version filled in here, checked for
# groff's warnings while building (a warning fails the build), and
# installed compressed, as Debian keeps its manual pages.
set(VELLUMARK_MAN_DIR ${CMAKE_BINARY_DIR}/doc)
find_program(VELLUMARK_GZIP gzip REQUIRED)
find_program(VELLUMARK_GROFF groff)
if(NOT VELLUMARK_GROFF)
  if(VELLUMARK_TESTS)
    message(FATAL_ERROR "groff was not found to check the manual pages: install the Debian package groff-base")
  endif()
  message(STATUS "The manual pages are installed unchecked: groff (groff-base) is not installed")
endif()

# Makes doc/PROGRAM.1.gz from doc/PROGRAM.1.in, in the target PROGRAM_man_page.
function(vellumark_add_man_page program)
  set(source ${VELLUMARK_MAN_DIR}/${program}.1)
  set(page ${VELLUMARK_MAN_DIR}/${program}.1.gz)
  configure_file(${CMAKE_SOURCE_DIR}/doc/${program}.1.in ${source} @ONLY)
  set(depends ${source})
  if(VELLUMARK_GROFF)
    set(stamp ${VELLUMARK_MAN_DIR}/${program}.1.checked)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${VELLUMARK_GROFF} -DPAGE=${source}
              -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_man_page.cmake
      DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/check_man_page.cmake
      COMMENT "Checking the manual page ${program}(1) with groff" VERBATIM)
    list(APPEND depends ${stamp})
  endif()
  # -n: no name or time stamp in the file, so that two builds give the same bytes.
  add_custom_command(OUTPUT ${page}
    COMMAND ${VELLUMARK_GZIP} -9 -n -c ${source} > ${page}
    DEPENDS ${depends} VERBATIM)
  add_custom_target(${program}_man_page ALL DEPENDS ${page})
endfunction()

# ---- What is installed ----
# `programs` is everything the rules below install; `make`, `make install`
# and `make deb` build it and nothing else. Each program is a component, and
# each component becomes a package of its own.
add_custom_target(programs)
vellumark_add_man_page(vellumark)
add_dependencies(programs vellumark vellumark_man_page)
install(TARGETS vellumark RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT terminal)
install(FILES ${VELLUMARK_MAN_DIR}/vellumark.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT terminal)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT terminal)
# The README's pages (and its picture) beside it, in the folder its links
# name, so that they lead somewhere in the installed copy too.
set(VELLUMARK_DOC_PAGES terminal.md window.md browser.md files.md install.md robustness.md performance.md
    window.png)
list(TRANSFORM VELLUMARK_DOC_PAGES PREPEND ${CMAKE_SOURCE_DIR}/docs/ OUTPUT_VARIABLE doc_pages)
install(FILES ${doc_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT terminal)
set(VELLUMARK_COMPONENTS terminal)

# The window program joins the installation (and has its package) in every
# tree that builds it. Its icons are the editor's own picture: squares cut
# once from the window's screenshot (docs/window.png) and scaled to the
# sizes a desktop asks for.
if(TARGET vellumark-window)
  vellumark_add_man_page(vellumark-window)
  add_dependencies(programs vellumark-window vellumark-window_man_page)
  set(VELLUMARK_METAINFO org.example.vellumark.window.metainfo.xml)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${VELLUMARK_METAINFO}.in
                 ${CMAKE_BINARY_DIR}/packaging/${VELLUMARK_METAINFO} @ONLY)
  install(TARGETS vellumark-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
  install(FILES ${VELLUMARK_MAN_DIR}/vellumark-window.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT window)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/vellumark-window.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${VELLUMARK_METAINFO}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
  foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/vellumark-window-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vellumark-window.png COMPONENT window)
  endforeach()
  list(APPEND VELLUMARK_COMPONENTS window)
endif()

# ---- The Debian packages (make deb) ----
# The maintainer goes into both packages' Maintainer field and changelog.
set(kDefaultMaintainer "Vellumark maintainers <maintainers@vellumark.example.org>")
set(VELLUMARK_MAINTAINER ${kDefaultMaintainer} CACHE STRING "The Maintainer of the Debian packages, as Name <address>")
# Trees configured before the default had an address keep the old default
# in their cache; that one is replaced, a maintainer's own is only checked.
if(VELLUMARK_MAINTAINER STREQUAL "Vellumark maintainers")
  set(VELLUMARK_MAINTAINER ${kDefaultMaintainer} CACHE STRING "The Maintainer of the Debian packages, as Name <address>" FORCE)
elseif(NOT VELLUMARK_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(WARNING "VELLUMARK_MAINTAINER is not in the form Name <address>: ${VELLUMARK_MAINTAINER}")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELLUMARK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELLUMARK_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL https://vellumark.example.org/)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${VELLUMARK_COMPONENTS})
# Folders as dpkg expects them, whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps works the dependencies out from the libraries the programs
# link, so the packages name none by hand, and the terminal's names no SDL.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Each package's description begins with its own synopsis. CPack puts the
# package summary before every description unless the summary is its own
# default, so the summary is set to that default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_TERMINAL_PACKAGE_NAME vellumark)
set(CPACK_DEBIAN_TERMINAL_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_TERMINAL_DESCRIPTION
    "${PROJECT_DESCRIPTION}
An 80-column, 16-colour text screen in 25 or 50 rows, a 200-line canvas and
ten pages, drawn on the terminal it is started in. Named files (ANSI,
ASCII, PCBoard, BIN, XBin) are opened and saved, and every changed page is
kept on the way out; without a name nothing is written to a file.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME vellumark-window)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
    "${PROJECT_DESCRIPTION} (window)
The same editor in a window of its own, showing what a VGA monitor showed:
the VGA's fonts and 16 colours, blinking characters and the blinking
underline cursor, scaled by whole factors. It can be started from the
desktop's menu. Named or dropped files are opened and saved, and every
changed page is kept on the way out; without a name nothing is written to a
file.")

# Each package's copyright file and Debian changelog, and the programs
# stripped as Debian strips them, are added in the staging tree just before
# it is packed (cmake/deb_staging.cmake).
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb_staging.cmake.in ${CMAKE_BINARY_DIR}/packaging/deb_staging.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/deb_staging.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
