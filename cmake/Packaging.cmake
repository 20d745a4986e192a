# Install rules.
#
# `cmake --install BUILD --prefix DIR` puts the two programs in DIR/bin and their manual pages in
# DIR/share/man/man1; `--strip` installs the programs stripped of their symbols and debug
# information. The Debian package (debian/, built with `dpkg-buildpackage`) installs the same
# tree under /usr through these rules.
include(GNUInstallDirs)

install(TARGETS bankedit doorsetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/bankedit.1 ${PROJECT_SOURCE_DIR}/man/doorsetup.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
