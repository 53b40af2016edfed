# Read by cpack for each generator. The Debian packages each have a summary
# line of their own (the first line of their description), which CPack would
# put behind the project's.
if(CPACK_GENERATOR STREQUAL "DEB")
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
# The packages install below /usr, and the install rules see that prefix
# (the .pc file names it).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
endif()
