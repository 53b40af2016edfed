# Packages of the installed tree: `cpack` in a build tree makes
#   slotlog_<version>_<arch>.deb      on Linux (installs below /usr)
#   slotlog-<version>-win64.zip       for Windows (win32 for 32 bits)
# Each holds everything `cmake --install` installs. A package is what a user
# runs, so it is built from an optimised tree: a single-config tree is
# Release unless told otherwise (SlotlogBuildType.cmake), and a multi-config
# tree installs its Release configuration unless cpack is given -C.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "slotlog developers")
set(SLOTLOG_PACKAGE_CONTACT "slotlog developers <slotlog@example.org>" CACHE STRING
  "Maintainer named in the packages (\"Name <address>\")")
set(CPACK_PACKAGE_CONTACT ${SLOTLOG_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
  "slotlog writes human-readable trace lines (function entries, parameters,
variables, comments and errors) of many modules and processes into shared
log files of fixed geometry, optionally kept as a ring. This package holds
the shared library, its C header, the CMake package and pkg-config file for
building against it, and the command-line tools.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_RELOCATABLE ON)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(slotlog_generator ZIP)
  # CPack's own guess says win32 for every MinGW build.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
else()
  set(slotlog_generator DEB)
endif()
set(CPACK_GENERATOR ${slotlog_generator} CACHE STRING "Package formats cpack makes")

# Debian: one package with the library, the files to build against it and
# the tools; its dependencies come from the binaries (dpkg-shlibdeps), and
# its shlibs file lets packages built against it depend on it.
set(CPACK_DEBIAN_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# `cpack --config CPackSourceConfig.cmake`: the sources, without build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/")

get_property(slotlog_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT slotlog_multi_config AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(WARNING "CMAKE_BUILD_TYPE is Debug: cpack in this tree packages a library "
                  "built without optimisation")
endif()

include(CPack)
