# Makes the completion from its template with the methods' options that
# marvek-scan --help lists, run at build time as the manual page is:
#   cmake -DPROGRAM=marvek-scan -DTEMPLATE=marvek-scan.in -DOUTPUT=FILE -P MakeCompletion.cmake
# A method is an option of the help's "Methods, exactly one:" part whose
# help says what it matches; STEP_OPTIONS holds every one, long and short,
# and STEP_VALUE_OPTIONS, joined for a case pattern, those that take a value.
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${status}")
endif()
# No help text is kept: the characters that CMake's lists take apart go.
string(REGEX REPLACE "[][;]" "," help "${help}")
string(FIND "${help}" "\nMethods, exactly one:\n" start)
if(start LESS 0)
  message(FATAL_ERROR "${PROGRAM} --help lists no methods")
endif()
string(SUBSTRING "${help}" ${start} -1 methods)
string(FIND "${methods}" "\n\n" end)
string(SUBSTRING "${methods}" 0 ${end} methods)

set(options "")
set(valued "")
string(REGEX MATCHALL "\n  (-[a-z], |    )--[a-z-]+[^\n]*" lines "${methods}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n" "" line "${line}")
  string(REGEX MATCH "--[a-z-]+" long "${line}")
  string(REGEX REPLACE "^  (-[a-z], )? *--[a-z-]+" "" rest "${line}")
  # A value's name right after the option's.
  set(takes FALSE)
  if(rest MATCHES "^ [^ ]")
    set(takes TRUE)
  endif()
  # Its help on its line, or on the next when the option and its value fill
  # their own.
  if(NOT rest MATCHES "  [^ ]")
    string(FIND "${methods}" "${line}\n" at)
    string(LENGTH "${line}\n" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${methods}" ${at} -1 rest)
    string(REGEX REPLACE "\n.*" "" rest "${rest}")
  endif()
  if(NOT rest MATCHES "  matches where")
    continue()
  endif()
  set(names ${long})
  if(line MATCHES "^  (-[a-z]), ")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
  list(APPEND options ${names})
  if(takes)
    list(APPEND valued ${names})
  endif()
endforeach()
if(NOT options OR NOT valued)
  message(FATAL_ERROR "${PROGRAM} --help lists no methods, or none that takes a value")
endif()
list(JOIN options " " STEP_OPTIONS)
list(JOIN valued " | " STEP_VALUE_OPTIONS)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
