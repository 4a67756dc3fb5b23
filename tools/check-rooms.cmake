# Fails the build when a file of a lower room includes a header of a room above it.
#   cmake -DSOURCE_DIR=<tree> -DROOMS=records,dropfiles -DABOVE=doorkit,game -DSTAMP=<file>
#         -P tools/check-rooms.cmake
# Every .h and .cpp under each of ROOMS is read; an #include "..." or <...> whose path starts
# with one of ABOVE (after any ../) is reported with its file and line. STAMP is touched when
# none is found, so the build runs the check again only when a file of those rooms changes.
string(REPLACE "," ";" rooms "${ROOMS}")
string(REPLACE "," ";" above "${ABOVE}")
list(JOIN above "|" above_alternatives)
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*(${above_alternatives})/")

set(found "")
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${room}/*.h" "${SOURCE_DIR}/${room}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines)
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "${include_pattern}")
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
