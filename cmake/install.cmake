# What an installation holds, for `make install` / `cmake --install` and for the
# Debian package that `make package` builds with CPack:
#   bin/quarn (and the author tools the tree builds, e.g. bin/igmcheck)
#   share/man/man1/*.1, share/doc/quarn/ (README.md, docs/*.md)
#   share/quarn/demo/ (the demo installation)
include(GNUInstallDirs)

install(TARGETS quarn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
file(GLOB quarn_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.1)
install(FILES ${quarn_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
file(GLOB quarn_guides CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${quarn_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
set(QUARN_MAINTAINER "quarn maintainers <quarn@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "IGM elevator door for multi-node bulletin boards")
set(CPACK_PACKAGE_CONTACT ${QUARN_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
