# Fails unless the newest section of CHANGELOG.md, its first "## " heading, is
# "## [VERSION] - YYYY-MM-DD" for the project's version, so that a release
# cannot leave the changelog behind. Run by ctest (test "changelog"):
#   cmake -DCHANGELOG=CHANGELOG.md -DVERSION=1.2.3 -P changelog_test.cmake
file(STRINGS "${CHANGELOG}" headings REGEX "^## ")
if(NOT headings)
  message(FATAL_ERROR "${CHANGELOG}: no section (\"## [${VERSION}] - YYYY-MM-DD\")")
endif()
list(GET headings 0 newest)
if(NOT newest MATCHES "^## \\[([^]]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "${CHANGELOG}: the newest section is \"${newest}\", not \"## [${VERSION}] - YYYY-MM-DD\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest section is for ${CMAKE_MATCH_1}, but the project's version is ${VERSION}")
endif()
message(STATUS "CHANGELOG.md starts with version ${VERSION}")
