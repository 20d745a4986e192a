# The terminfo library (libtinfo, from libncurses-dev; ncurses itself where it holds the terminfo
# part): the renderer asks the terminal's entry whether it has background colour erase
# (terminal/terminfo.cpp). It is linked shared, so that it follows the system's updates.
#
# zandoro_terminfo(<target>) gives <target> its header and links it.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(TINFO QUIET tinfo)
endif()
find_library(TINFO_LIBRARY NAMES tinfo ncurses HINTS ${TINFO_LIBRARY_DIRS} REQUIRED)
find_path(TINFO_INCLUDE_DIR term.h HINTS ${TINFO_INCLUDE_DIRS} REQUIRED)

function(zandoro_terminfo target)
  target_include_directories(${target} PRIVATE ${TINFO_INCLUDE_DIR})
  target_link_libraries(${target} PRIVATE ${TINFO_LIBRARY})
endfunction()
