# Makes the copies of README.md and docs/*.md that are installed in the
# documentation folder, with every relative link rewritten to hold there:
#   cmake -DSETTINGS=installed-docs-settings.cmake -P installed-docs.cmake
# SETTINGS (written by packaging/CMakeLists.txt when configuring) sets
# SOURCE_DIR, OUTPUT_DIR, DOCDIR (the documentation folder as installed, an
# absolute path), DOCUMENTS (the documents, relative to SOURCE_DIR) and
# INSTALLED (pairs "SOURCE-PATH=INSTALLED-PATH": each file of the source that
# is installed, and where). A link to an installed file points to it from the
# document's installed place, its #anchor kept; a link to a file that is not
# installed (a build file, a part of the source) becomes its text alone. Links
# in fenced code blocks, web addresses and #anchors within a document stay.
# Checked by the test doc_links_installed, on a tree installed by cmake --install.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SETTINGS)
  message(FATAL_ERROR "installed-docs.cmake: -DSETTINGS= is required")
endif()
include("${SETTINGS}")
include("${CMAKE_CURRENT_LIST_DIR}/take-piece.cmake")

foreach(pair IN LISTS INSTALLED)
  string(FIND "${pair}" "=" equals)
  string(SUBSTRING "${pair}" 0 ${equals} source)
  math(EXPR equals "${equals} + 1")
  string(SUBSTRING "${pair}" ${equals} -1 installed)
  set("installed_${source}" "${installed}")
endforeach()

foreach(document IN LISTS DOCUMENTS)
  cmake_path(GET document PARENT_PATH folder)
  file(READ "${SOURCE_DIR}/${document}" rest)
  set(text "")
  set(fence "")
  while(NOT rest STREQUAL "")
    take_piece(rest "\n" line)
    if(line MATCHES "^ ? ? ?(```|~~~)")
      if(fence STREQUAL "")
        set(fence "${CMAKE_MATCH_1}")
      elseif(fence STREQUAL CMAKE_MATCH_1)
        set(fence "")
      endif()
    elseif(fence STREQUAL "")
      # Link by link from the left, so that a rewritten one is never looked at again.
      set(done "")
      while(line MATCHES "\\[([^]]*)\\]\\(([^)#]*)(#[^)]*)?\\)")
        set(link "${CMAKE_MATCH_0}")
        set(label "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        set(fragment "${CMAKE_MATCH_3}")
        string(FIND "${line}" "${link}" at)
        string(SUBSTRING "${line}" 0 ${at} before)
        string(LENGTH "${link}" length)
        math(EXPR after "${at} + ${length}")
        string(SUBSTRING "${line}" ${after} -1 line)
        if(folder STREQUAL "")
          set(source "${name}")
        else()
          set(source "${folder}/${name}")
        endif()
        cmake_path(NORMAL_PATH source)
        if(name STREQUAL "" OR name MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:")
          set(replacement "${link}")
        elseif(DEFINED "installed_${source}")
          file(RELATIVE_PATH target "${DOCDIR}/${folder}" "${installed_${source}}")
          set(replacement "[${label}](${target}${fragment})")
        else()
          set(replacement "${label}")
        endif()
        string(APPEND done "${before}${replacement}")
      endwhile()
      set(line "${done}${line}")
    endif()
    string(APPEND text "${line}\n")
  endwhile()
  file(WRITE "${OUTPUT_DIR}/${document}" "${text}")
endforeach()
