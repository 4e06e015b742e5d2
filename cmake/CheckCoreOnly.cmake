# Checks (cmake -P) that programs meant to run without the GUI load none of
# Qt's GUI libraries, not even by way of another library: what the search
# session links is Qt Core, and a widget reaching it shows here.
#
#   cmake "-DPROGRAMS=<program>;<program>..." -P CheckCoreOnly.cmake

cmake_minimum_required(VERSION 3.22)
set(problems "")
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${program}")
    list(APPEND problems "${program} is missing")
    continue()
  endif()
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES "${program}"
       RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
  foreach(library IN LISTS resolved unresolved)
    get_filename_component(name "${library}" NAME)
    if(name MATCHES "^libQt6(Gui|Widgets|OpenGL|OpenGLWidgets)\\.")
      get_filename_component(shown "${program}" NAME)
      list(APPEND problems "${shown} loads ${name}")
    endif()
  endforeach()
endforeach()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Programs that should need Qt Core only:\n  ${text}")
endif()
list(LENGTH PROGRAMS count)
message(STATUS "${count} programs load no GUI library")
