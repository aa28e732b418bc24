# The reader path named by the library's build of tests/reader_path_test.cpp and by its
# one-file build: they must be the same. Run as
#   cmake -DLIBRARY=exe -DONE_FILE=exe [-DEMULATOR=wine] -P same_reader_path.cmake
function(reader_path executable result)
  execute_process(COMMAND ${EMULATOR} ${executable} --gtest_filter=*Named*
                  OUTPUT_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${executable} failed (${status}):\n${output}")
  endif()
  if(NOT output MATCHES "reader path: ([a-z0-9_]+)")
    message(FATAL_ERROR "${executable} names no reader path:\n${output}")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

reader_path(${LIBRARY} library)
reader_path(${ONE_FILE} one_file)
if(NOT library STREQUAL one_file)
  message(FATAL_ERROR "the CMake build reads with the ${library} path, the one file with ${one_file}")
endif()
message(STATUS "both read with the ${library} path")
