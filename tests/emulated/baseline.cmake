# The emulated copies of the paths (the static library LIBRARY) hold no instruction on a vector
# register wider than SSE's, nor on a mask register: so they run on every x86-64 processor, and
# where the processor has AVX2 or AVX-512 their tests still test the emulation, not its
# instructions. (A build whose flags choose a newer processor, -march=native say, fails here.) Run as
#   cmake -DOBJDUMP=objdump -DLIBRARY=libzelk_emulated_paths.a -P baseline.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${LIBRARY} failed (${status})")
endif()
string(REGEX MATCH "[^\n]*%([yz]mm[0-9]|k[0-7])[^\n]*" wide "${listing}")
if(wide)
  message(FATAL_ERROR "the emulated copies use the processor's wider registers, as in:\n${wide}")
endif()
string(REGEX MATCHALL "\n" lines "${listing}")
list(LENGTH lines count)
message(STATUS "no ymm, zmm or mask register in the ${count} lines of the emulated copies' code")
