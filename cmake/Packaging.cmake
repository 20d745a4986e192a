# Install rules and the Debian package.
#
# `cmake --install BUILD --prefix DIR` puts the two programs in DIR/bin and their manual pages in
# DIR/share/man/man1; `cpack -G DEB` (run in the build directory, or with --config
# BUILD/CPackConfig.cmake) packs the same tree under /usr as zandoro-tools_VERSION_ARCH.deb.
include(GNUInstallDirs)

install(TARGETS bankedit doorsetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/bankedit.1 ${PROJECT_SOURCE_DIR}/man/doorsetup.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zandoro-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zandoro")
set(CPACK_PACKAGE_CONTACT "Zandoro sysop tools maintainers <maintainers@zandoro.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "sysop tools of the Zandoro trivia door: question bank editor and door setup")
set(CPACK_PACKAGE_DESCRIPTION
  "bankedit edits QUESTION.DAT, the question bank of the Zandoro trivia door game: it shows,\
 edits and adds questions and makes a new list of empty slots, and it exports, imports and\
 checks the bank as CSV. doorsetup asks for the board's settings and writes board.txt and\
 Trivia.cfg for the game. Both are full-screen programs for an 80x25 colour terminal.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries are found from what the binaries link (dpkg-shlibdeps), so a library
# linked later is declared without anyone having to remember it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

include(CPack)
