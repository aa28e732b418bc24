# take-piece.cmake - splitting text piece by piece in CMake's script mode, for the scripts that
# rewrite documents (installed-docs.cmake, debian-changelog.cmake). A list would not do: the
# documents hold semicolons and brackets, which CMake's lists take for their own.
# Cost: one search and two copies of the rest per piece. Tested through what those scripts make
# (the tests doc_links_installed and install, and lintian on the package in CI).

# Sets the variable named by PIECE to the text of the variable named by TEXT up to the first
# DELIMITER (all of it where there is none), and TEXT to what follows that delimiter.
function(take_piece take_piece_text take_piece_delimiter take_piece_piece)
  # The names are the function's own: a caller's variable of the same name would be hidden.
  set(whole "${${take_piece_text}}")
  string(FIND "${whole}" "${take_piece_delimiter}" end)
  if(end EQUAL -1)
    set(${take_piece_piece} "${whole}" PARENT_SCOPE)
    set(${take_piece_text} "" PARENT_SCOPE)
  else()
    string(SUBSTRING "${whole}" 0 ${end} taken)
    string(LENGTH "${take_piece_delimiter}" width)
    math(EXPR end "${end} + ${width}")
    string(SUBSTRING "${whole}" ${end} -1 rest)
    set(${take_piece_piece} "${taken}" PARENT_SCOPE)
    set(${take_piece_text} "${rest}" PARENT_SCOPE)
  endif()
endfunction()
