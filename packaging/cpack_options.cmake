# Read by cpack for each generator: the tarball unpacks to gramble-<version>-Linux/ holding
# games/ and share/, which run where they are unpacked.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
