# Fails the build when a file of a lower room includes what its room may not use.
#   cmake -DSOURCE_DIR=<tree> -DROOMS=records,dropfiles -DABOVE=doorkit,game,base/x.h,!game/y
#         -DSTAMP=<file> -P tools/check-rooms.cmake
# Every .h and .cpp under each of ROOMS is read; an #include "..." or <...> whose path (after any
# ../) is in one of ABOVE is reported with its file and line. An entry of ABOVE is a folder (every
# header under it) or a header by its path (one ending in .h); an entry starting with "!" is a
# folder under a forbidden one that the rooms may still use. STAMP is touched when none is found,
# so the build runs the check again only when a file of those rooms changes.
string(REPLACE "," ";" rooms "${ROOMS}")
string(REPLACE "," ";" entries "${ABOVE}")

# One alternative of a pattern for an entry: a header's path whole, a folder's as a prefix.
function(path_alternative entry out)
  string(REGEX REPLACE "([.+*?^$()])" "\\\\\\1" escaped "${entry}")
  if(entry MATCHES "\\.h$")
    set(${out} "${escaped}[\">]" PARENT_SCOPE)
  else()
    set(${out} "${escaped}/" PARENT_SCOPE)
  endif()
endfunction()

set(forbidden "")
set(allowed "")
foreach(entry IN LISTS entries)
  if(entry MATCHES "^!(.*)$")
    path_alternative("${CMAKE_MATCH_1}" alternative)
    list(APPEND allowed "${alternative}")
  else()
    path_alternative("${entry}" alternative)
    list(APPEND forbidden "${alternative}")
  endif()
endforeach()
set(include_start "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*")
list(JOIN forbidden "|" forbidden_alternatives)
set(forbidden_pattern "${include_start}(${forbidden_alternatives})")
list(JOIN allowed "|" allowed_alternatives)
set(allowed_pattern "${include_start}(${allowed_alternatives})")

set(found "")
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${room}/*.h" "${SOURCE_DIR}/${room}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "${forbidden_pattern}" AND NOT (allowed AND line MATCHES "${allowed_pattern}"))
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
        string(STRIP "${line}" line)
        string(APPEND found "\n  ${shown}:${number}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "${ROOMS} may include nothing of ${ABOVE}:${found}")
endif()
file(TOUCH "${STAMP}")
