# The terminfo library (libtinfo, from libncurses-dev; ncurses itself where it holds the terminfo
# part): the renderer asks the terminal's entry whether it has background colour erase. It is
# loaded by its soname only when a terminal is there (terminal/terminfo.cpp), so that a run
# without one, from a file of answers or a whole-bank command, never maps it; the build needs its
# header and its soname, which is read off the library found here.
#
# zandoro_terminfo(<target>) gives <target> the header and ZANDORO_TINFO_SONAME.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(TINFO QUIET tinfo)
endif()
find_library(TINFO_LIBRARY NAMES tinfo ncurses HINTS ${TINFO_LIBRARY_DIRS} REQUIRED)
find_path(TINFO_INCLUDE_DIR term.h HINTS ${TINFO_INCLUDE_DIRS} REQUIRED)
if(NOT TINFO_SONAME)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${TINFO_LIBRARY} OUTPUT_VARIABLE tinfo_headers
    RESULT_VARIABLE tinfo_status ERROR_QUIET)
  if(tinfo_status EQUAL 0 AND tinfo_headers MATCHES "SONAME +([^ \n]+)")
    set(TINFO_SONAME ${CMAKE_MATCH_1} CACHE STRING "The soname the terminfo library is loaded by")
  else()
    message(FATAL_ERROR "No soname found in ${TINFO_LIBRARY} (objdump: ${CMAKE_OBJDUMP})")
  endif()
endif()

function(zandoro_terminfo target)
  target_include_directories(${target} PRIVATE ${TINFO_INCLUDE_DIR})
  target_compile_definitions(${target} PRIVATE ZANDORO_TINFO_SONAME="${TINFO_SONAME}")
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
endfunction()
