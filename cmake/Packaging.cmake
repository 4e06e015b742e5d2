# The Debian package, made with `cpack -G DEB` in a build configured with
# CMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does both). It holds what
# `cmake --install` installs, and the copyright and changelog files that Debian
# keeps under /usr/share/doc/marvek-win.

set(MARVEK_PACKAGE_MAINTAINER "The ${MARVEK_DISPLAY_NAME} developers <marvek-win@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name <address>")

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/marvek-win)
set(packaging_dir ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# copyright, in Debian's machine-readable format, with the notice and the
# licence text of LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(MARVEK_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" start)
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n+" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(MARVEK_LICENSE_TEXT " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${packaging_dir}/copyright @ONLY)
install(FILES ${packaging_dir}/copyright DESTINATION ${doc_dir})

# The changelog of a package without a Debian revision is changelog.gz, in
# the Debian changelog format, dated with the release date.
execute_process(COMMAND env LC_ALL=C date -u -R -d "${MARVEK_RELEASE_DATE}"
                OUTPUT_VARIABLE MARVEK_RELEASE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${packaging_dir}/configured/changelog @ONLY)
add_custom_command(
  OUTPUT ${packaging_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${packaging_dir}/configured/changelog ${packaging_dir}/changelog
  COMMAND gzip -9nf ${packaging_dir}/changelog
  DEPENDS ${packaging_dir}/configured/changelog
  COMMENT "Debian changelog"
  VERBATIM)
add_custom_target(marvek-changelog ALL DEPENDS ${packaging_dir}/changelog.gz)
install(FILES ${packaging_dir}/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marvek-win)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The ${MARVEK_DISPLAY_NAME} developers")
set(CPACK_PACKAGE_CONTACT "${MARVEK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
"${MARVEK_DISPLAY_NAME} compares save states of a game, taken before and after
something changed in the game, to find where a value of interest is stored.
Each byte offset is visited, a value of 1 to 4 bytes is read from every
file, and every position where the chosen test holds goes to a text report.
Save states packed as emulators write them (gzip, zstd, xz, bzip2, LZ4, zip,
RetroArch RZIP and RASTATE, DuckStation, mGBA PNG and FCEUX states) are
decoded first.

The package holds the desktop program marvek-win (Qt 6), whose search window
narrows the candidates over any number of states step by step, and the
command-line program marvek-scan, which runs the same comparison over two or
more states for scripts, writes the same report, names the console address
of a find, writes a patched copy of a state and exports cheat files. Input
files are only ever read.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/StripPackagedPrograms.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MARVEK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# Libraries from dpkg-shlibdeps; the windows use Liberation Sans where the
# classic Windows fonts are missing (ui/common/legacy_font.cpp).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libarchive is loaded at run time (engine/archive_library.cpp), so the
# shared-library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, libarchive13")
# Help, About starts it when it is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS hardinfo)
# Folders 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
