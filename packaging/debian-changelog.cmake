# Turns CHANGELOG.md into the Debian changelog of the package (dpkg and lintian
# read usr/share/doc/PACKAGE/changelog.gz in that format), at build time:
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=zelk-80
#         -DMAINTAINER="Name <address>" -P debian-changelog.cmake
# Each "## [VERSION] - YYYY-MM-DD" section becomes one entry dated that day at
# midnight UTC, so that the output depends on the file alone; sections without
# a version and date (an "Unreleased" one) are left out. "### Heading" groups
# become "* Heading:" with their items as "- item" under them; paragraphs and
# items are rewrapped to 79 columns, with Markdown's backquotes removed.
# Each line is cut from the front of the rest of the file, so the time grows
# with the square of its size: 20 ms for this changelog, whole seconds only for
# megabytes. Checked by lintian on the package in CI.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/take-piece.cmake")

foreach(name CHANGELOG OUTPUT PACKAGE MAINTAINER)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "debian-changelog.cmake: -D${name}= is required")
  endif()
endforeach()

# The RFC 2822 date of midnight UTC of a civil date; string(TIMESTAMP) formats
# only the current time or SOURCE_DATE_EPOCH, so the date becomes an epoch
# first (days from 1970-01-01 by the civil-calendar formula, years >= 1970).
function(rfc2822_date year month day out)
  foreach(part year month day)
    string(REGEX REPLACE "^0+([0-9])" "\\1" ${part} "${${part}}")
  endforeach()
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR yoe "${year} - ${era} * 400")
  math(EXPR doy "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR epoch "(${era} * 146097 + ${doe} - 719468) * 86400")
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# Appends TEXT, wrapped to 79 columns, to the variable named by OUT: the first
# line after FIRST, the others after HANGING.
function(append_wrapped out first hanging text)
  string(REPLACE "`" "" text "${text}")
  string(REGEX REPLACE "[ \t]+" " " text "${text}")
  string(STRIP "${text}" text)
  set(result "${${out}}")
  set(line "${first}")
  set(line_empty TRUE)
  while(NOT text STREQUAL "")
    take_piece(text " " word)
    string(LENGTH "${line} ${word}" width)
    if(line_empty)
      string(APPEND line "${word}")
      set(line_empty FALSE)
    elseif(width GREATER 79)
      string(APPEND result "${line}\n")
      set(line "${hanging}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endwhile()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${CHANGELOG}" markdown)
string(APPEND markdown "\n")

set(debian "")
set(in_version FALSE)  # inside a section that becomes an entry
set(in_group FALSE)    # inside a "###" group of that section
set(item "")           # the paragraph or list item being gathered
set(item_is_bullet FALSE)
set(trailer "")

# Ends the gathered paragraph or item, if any.
macro(flush_item)
  if(NOT item STREQUAL "")
    if(in_group AND item_is_bullet)
      append_wrapped(debian "    - " "      " "${item}")
    else()
      append_wrapped(debian "  * " "    " "${item}")
    endif()
    set(item "")
  endif()
endmacro()

macro(end_entry)
  flush_item()
  if(in_version)
    string(APPEND debian "\n${trailer}\n")
  endif()
  set(in_version FALSE)
  set(in_group FALSE)
endmacro()

while(NOT markdown STREQUAL "")
  take_piece(markdown "\n" line)

  if(line MATCHES "^## \\[([^]]+)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])")
    set(version "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_2}")
    set(month "${CMAKE_MATCH_3}")
    set(day "${CMAKE_MATCH_4}")
    end_entry()
    if(NOT debian STREQUAL "")
      string(APPEND debian "\n")
    endif()
    rfc2822_date(${year} ${month} ${day} date)
    string(APPEND debian "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer " -- ${MAINTAINER}  ${date}")
    set(in_version TRUE)
  elseif(line MATCHES "^#")
    if(line MATCHES "^### (.*)" AND in_version)
      flush_item()
      set(in_group FALSE)
      set(item "${CMAKE_MATCH_1}:")
      flush_item()
      set(in_group TRUE)
    else()
      end_entry()
    endif()
  elseif(NOT in_version)  # the title, the preamble and sections left out
  elseif(line MATCHES "^[-*] (.*)")
    flush_item()
    set(item "${CMAKE_MATCH_1}")
    set(item_is_bullet TRUE)
  elseif(line MATCHES "^[ \t]*$")
    flush_item()
  elseif(item STREQUAL "")
    set(item "${line}")
    set(item_is_bullet FALSE)
  else()
    string(APPEND item " ${line}")
  endif()
endwhile()
end_entry()

if(debian STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG} has no section headed \"## [VERSION] - YYYY-MM-DD\"")
endif()
file(WRITE "${OUTPUT}" "${debian}")
