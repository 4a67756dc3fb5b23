# The package's files made at configure and build time: the version header every program
# includes, the copyright file in the Debian machine-readable format, the Debian changelog and
# the manual pages compressed as Debian wants them (gzip -9n: no name or time stamp inside).

set(GRAMBLE_MAINTAINER "GRAMBLE maintainers <gramble@example.org>")
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in
               ${CMAKE_BINARY_DIR}/generated/gramble_version.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)

# A text as a copyright field's continuation lines: each line indented, a blank one as " .".
function(gramble_continuation_lines file skip_until out)
  file(READ ${file} text)
  if(skip_until)
    string(FIND "${text}" "${skip_until}" start)
    string(SUBSTRING "${text}" ${start} -1 text)
  endif()
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
  string(REGEX REPLACE "\n" "\n " text "${text}")
  set(${out} " ${text}" PARENT_SCOPE)
endfunction()
gramble_continuation_lines(${PROJECT_SOURCE_DIR}/data/WORDLIST-LICENSE.txt "" GRAMBLE_WORDLIST_LICENSE)
gramble_continuation_lines(${PROJECT_SOURCE_DIR}/LICENSE "Permission" GRAMBLE_EXPAT_LICENSE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)

set(gramble_compressed "")
foreach(source IN ITEMS docs/man/gramble.6 docs/man/nodeprep.6 docs/man/gramble-league.6
                        packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/package/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/${source}' > '${compressed}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND gramble_compressed ${compressed})
endforeach()
add_custom_target(package_files ALL DEPENDS ${gramble_compressed})
