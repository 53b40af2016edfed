# Install rules: the header, the library, a CMake package (slotlogConfig.cmake
# with the imported target slotlog::slotlog) and a pkg-config file; the
# slotlog command, which links the core statically, has its rules (with its
# man page and completions) in tools/slotlog. Every installed path is
# relative to the prefix, so an installed tree may be moved or unpacked
# anywhere. <lib> is lib, or lib/<multiarch> with SLOTLOG_DEBIAN_LAYOUT.
#
#   runtime      <prefix>/<lib>/libslotlog.so.0.1.0, libslotlog.so.0       Linux
#                <prefix>/bin/slotlog.dll                                 Windows
#   development  <prefix>/include/slotlog.h
#                <prefix>/<lib>/libslotlog.so                             Linux
#                <prefix>/lib/slotlog.dll.a, lib/slotlog.def              Windows
#                <prefix>/lib/slotlog.lib (MSVC's import library)         Windows
#                <prefix>/<lib>/cmake/slotlog/slotlogConfig.cmake, ...ConfigVersion.cmake,
#                                           slotlogTargets.cmake
#                <prefix>/<lib>/pkgconfig/slotlog.pc
#   tools        <prefix>/bin/slotlog (slotlog.exe)
#                <prefix>/share/man/man1/slotlog.1.gz, the bash and zsh completions
#                (Linux)
#
# The components are the Debian packages (see SlotlogCPack.cmake).

include(CMakePackageConfigHelpers)
set(SLOTLOG_PACKAGE_CONTACT "slotlog developers <slotlog@example.org>" CACHE STRING
  "Maintainer named in the packages (\"Name <address>\")")
if(SLOTLOG_DEBIAN_LAYOUT)
  include(${PROJECT_SOURCE_DIR}/cmake/SlotlogDebian.cmake)
endif()

set(SLOTLOG_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/slotlog)
set(SLOTLOG_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS slotlog EXPORT slotlogTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/slotlog.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)
# The licence beside bin/, include/ and lib/ where no Debian copyright file
# carries it (the Windows .zip).
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT development)
endif()
if(WIN32)
  # For toolchains that make their own import library (lib /def:slotlog.def).
  install(FILES ${PROJECT_SOURCE_DIR}/resources/slotlog.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT development)
  # The MSVC import library of a mingw-w64 build; the CMake package hands it
  # to MSVC-style consumers (MSVC, clang-cl).
  if(SLOTLOG_MSVC_IMPORT_LIBRARY)
    install(FILES ${SLOTLOG_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT development)
  endif()
endif()

install(EXPORT slotlogTargets
  NAMESPACE slotlog::
  DESTINATION ${SLOTLOG_CMAKE_INSTALL_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/slotlogConfig.cmake.in
  ${PROJECT_BINARY_DIR}/slotlogConfig.cmake
  INSTALL_DESTINATION ${SLOTLOG_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/slotlogConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/slotlogConfig.cmake
  ${PROJECT_BINARY_DIR}/slotlogConfigVersion.cmake
  DESTINATION ${SLOTLOG_CMAKE_INSTALL_DIR}
  COMPONENT development)

# pkg-config finds the prefix from where the .pc file lies, so that an
# installed tree may be moved; but installed below /usr (as the Debian
# packages are) it names /usr itself: pkg-config then leaves out the system
# folders, where a path through ${pcfiledir}/../.. would pass for another
# folder and put itself in the RUNPATH of consumers that CMake or Meson
# build.
file(RELATIVE_PATH SLOTLOG_PKGCONFIG_TO_PREFIX
  /prefix/${SLOTLOG_PKGCONFIG_INSTALL_DIR} /prefix)
set(SLOTLOG_PKGCONFIG_PREFIX "\${pcfiledir}/${SLOTLOG_PKGCONFIG_TO_PREFIX}")
string(REGEX REPLACE "/$" "" SLOTLOG_PKGCONFIG_PREFIX "${SLOTLOG_PKGCONFIG_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/slotlog.pc.in ${PROJECT_BINARY_DIR}/slotlog.pc @ONLY)
set(SLOTLOG_PKGCONFIG_PREFIX /usr)
configure_file(${PROJECT_SOURCE_DIR}/cmake/slotlog.pc.in ${PROJECT_BINARY_DIR}/usr/slotlog.pc @ONLY)
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(slotlog_pc \"${PROJECT_BINARY_DIR}/usr/slotlog.pc\")
  else()
    set(slotlog_pc \"${PROJECT_BINARY_DIR}/slotlog.pc\")
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${SLOTLOG_PKGCONFIG_INSTALL_DIR}\"
    TYPE FILE FILES \${slotlog_pc})"
  COMPONENT development)
