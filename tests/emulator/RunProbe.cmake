# cmake -DCOMMAND=prog|arg|... -DEXPECT=line;line -P RunProbe.cmake
# Runs the command (its parts split at |) and passes when it exits 0 and its
# standard output, line by line, is EXPECT.
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 150)
string(STRIP "${out}" out)
string(REPLACE "\n" ";" lines "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}\n${out}\n${err}")
endif()
if(NOT lines STREQUAL EXPECT)
  message(FATAL_ERROR "printed \"${lines}\", expected \"${EXPECT}\"\n${err}")
endif()
