# Packages of the installed tree: `cpack` in a build tree makes
#   libslotlog0_<version>_<arch>.deb       the shared library
#   libslotlog-dev_<version>_<arch>.deb    header, .so link, CMake package, pkg-config file
#   slotlog_<version>_<arch>.deb           the command, its man page and completions
#                                          on Linux (install below /usr; see SlotlogDebian.cmake)
#   slotlog-<version>-win64.zip            for Windows (win32 for 32 bits): one archive
# Together they hold everything `cmake --install` installs. A package is
# what a user runs, so it is built from an optimised tree: a single-config
# tree is Release unless told otherwise (SlotlogBuildType.cmake), and a
# multi-config tree installs its Release configuration unless cpack is
# given -C.

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "slotlog developers")
set(CPACK_PACKAGE_CONTACT ${SLOTLOG_PACKAGE_CONTACT})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_RELOCATABLE ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# The MIT licence: CPack's licence file (the .deb files carry it in their
# copyright files, SlotlogDebian.cmake; the .zip as LICENSE).
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/cpack_options.cmake)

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

# Debian: one package per component. Dependencies of the library and the
# command come from the binaries (dpkg-shlibdeps); the library's shlibs file
# lets packages built against it depend on it; the development package
# needs the library of its own version.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # only the library's package has one
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Each description: its summary line, then paragraphs (CPack indents them).
set(slotlog_summary "tracing library for applications made of many modules")
set(slotlog_about
"slotlog writes human-readable trace lines (function entries, parameters,
variables, comments and errors) of many modules and processes into shared
log files of fixed geometry, optionally kept as a ring.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${SLOTLOG_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# dpkg's ldconfig trigger renews the loader's cache (CPack's maintainer
# scripts call ldconfig as well, which lintian warns of: harmless).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${slotlog_summary}
${slotlog_about}

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${SLOTLOG_DEB_DEVELOPMENT})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${SLOTLOG_DEB_RUNTIME} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "${slotlog_summary} (development files)
${slotlog_about}

This package holds what programs need to build against the library: the
C header, the link to the library, the CMake package (slotlog::slotlog)
and the pkg-config file.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${SLOTLOG_DEB_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "reads slotlog trace logs and watches the debugger output
${slotlog_about}

This package holds the slotlog command, which reads such logs as they were
written (wrapped rings in the order of writing), merges, filters, follows,
checks and counts them, ships them to log collectors, and makes traces and
reports of them; with its man page and bash and zsh completions.")

# `cpack --config CPackSourceConfig.cmake`: the sources, without build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git" "/build/")

get_property(slotlog_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT slotlog_multi_config AND CMAKE_BUILD_TYPE STREQUAL "Debug")
  message(WARNING "CMAKE_BUILD_TYPE is Debug: cpack in this tree packages a library "
                  "built without optimisation")
endif()

include(CPack)
