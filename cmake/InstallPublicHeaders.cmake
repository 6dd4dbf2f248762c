# Install step: copies the public headers to <prefix>/include/kvtll/, with their includes
# of each other written as <kvtll/...>, so a host sees only the library's own prefix.
# Fails when a public header includes a header that is not public (it would be missing
# from the installed tree).
foreach(header IN LISTS KVTLL_PUBLIC_HEADERS)
  file(READ "${KVTLL_SOURCE_DIR}/${header}" text)
  string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" included "${line}")
    list(FIND KVTLL_PUBLIC_HEADERS "${included}" index)
    if(index EQUAL -1)
      message(FATAL_ERROR "Public header ${header} includes ${included}, which is not public (cmake/PublicHeaders.cmake)")
    endif()
  endforeach()
  string(REGEX REPLACE "#include \"([^\"]+)\"" "#include <kvtll/\\1>" text "${text}")
  set(target "$ENV{DESTDIR}${KVTLL_INCLUDE_DESTINATION}/${header}")
  message(STATUS "Installing: ${target}")
  file(WRITE "${target}" "${text}")
endforeach()
