# What an installation holds, for `make install` / `cmake --install` and for the
# Debian package that `make package` builds with CPack:
#   bin/quarn (and the author tools the tree builds, e.g. bin/igmcheck)
#   share/man/man1/*.1.gz, share/doc/quarn/ (README.md, docs/*.md, copyright,
#   changelog.gz)
#   share/quarn/demo/ (the demo installation)
# Programs are installed stripped (make install and the package); the build
# tree keeps the debug information.
include(GNUInstallDirs)

install(TARGETS quarn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB quarn_guides CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${quarn_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages and the changelog go compressed, as Debian keeps them: gzip -9n,
# so that the same text always gives the same bytes.
find_program(QUARN_GZIP gzip REQUIRED)
function(quarn_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${QUARN_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man ${CMAKE_BINARY_DIR}/debian)
file(GLOB quarn_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.1)
set(quarn_compressed)
foreach(page IN LISTS quarn_man_pages)
  get_filename_component(name ${page} NAME)
  quarn_gzip(${page} ${CMAKE_BINARY_DIR}/man/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND quarn_compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
endforeach()
quarn_gzip(${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
list(APPEND quarn_compressed ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_target(quarn_compressed_docs ALL DEPENDS ${quarn_compressed})
install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The licence (LICENSE, MIT) in Debian's copyright format: its text after the
# title and copyright line, each line indented, empty lines as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE quarn_license)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" quarn_license "${quarn_license}")
string(STRIP "${quarn_license}" quarn_license)
string(REPLACE "\n\n" "\n.\n" quarn_license "${quarn_license}")
string(REPLACE "\n" "\n " QUARN_LICENSE_BODY " ${quarn_license}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# ncursesw linked in on purpose (a node's memory, CMakeLists.txt): lintian is
# told so in the package's override.
if(QUARN_CURSES_LIBRARIES MATCHES "\\.a(;|$)")
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quarn)
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quarn/demo)

# Programs installed beside quarn when the tree defines them. Run once every
# directory has been read, so a target added further down or in a
# subdirectory is still found; a new tool only needs its name in the list.
set(QUARN_INSTALLED_TOOLS igmcheck)
function(quarn_install_tools)
  foreach(tool IN LISTS QUARN_INSTALLED_TOOLS)
    if(TARGET ${tool})
      install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quarn_install_tools)

# The Debian package: quarn_<version>_<arch>.deb in the build directory, its
# dependencies the Debian libraries the programs link (found by dpkg-shlibdeps).
set(QUARN_PACKAGE_MAINTAINER "quarn maintainers <quarn@quarn.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IGM elevator door for multi-node bulletin boards")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "quarn lists the installed in-game modules (IGMs) of a board's door game as\n"
       "the floors of an elevator, runs the chosen module's script for the caller\n"
       "on the local screen and the remote channel, and keeps the caller's record\n"
       "in the game's player file. igmcheck checks IGM scripts without running\n"
       "them. A demo installation is in /usr/share/quarn/demo.")
set(CPACK_PACKAGE_CONTACT ${QUARN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
