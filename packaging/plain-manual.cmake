# Renders the manual page as plain ASCII text with CR LF line ends, for the
# Windows zip's MANUAL.txt, at build time, with groff or else mandoc:
#   cmake -DGROFF=/usr/bin/groff -DMANDOC= -DPAGE=zelk-80.1 -DOUTPUT=MANUAL.txt
#         -P plain-manual.cmake
# Whatever overstriking the renderer still writes for bold and underlined text
# (mandoc does) is taken out. Checked by .ci/run's look into the zips.
cmake_minimum_required(VERSION 3.25)

foreach(name PAGE OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "plain-manual.cmake: -D${name}= is required")
  endif()
endforeach()

if(GROFF)
  set(renderer ${GROFF} -man -Tascii -P-c -P-b -P-u)
elseif(MANDOC)
  set(renderer ${MANDOC} -man -T ascii)
else()
  message(FATAL_ERROR "plain-manual.cmake: -DGROFF= or -DMANDOC= must name the renderer")
endif()
execute_process(COMMAND ${renderer} ${PAGE} OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  list(JOIN renderer " " command)
  message(FATAL_ERROR "${command} ${PAGE} failed (${result}): ${errors}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REGEX REPLACE "[ ]+\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
