# Install rules: the header, the library, a CMake package (slotlogConfig.cmake
# with the imported target slotlog::slotlog) and a pkg-config file; the
# slotlog command, which links the core statically, has its rule in
# tools/slotlog. Every installed path is relative to the prefix, so an
# installed tree may be moved or unpacked anywhere.
#
#   <prefix>/include/slotlog.h
#   <prefix>/lib/libslotlog.so.0.1.0, libslotlog.so.0, libslotlog.so   Linux
#   <prefix>/bin/slotlog.dll, lib/slotlog.dll.a, lib/slotlog.def     Windows
#   <prefix>/bin/slotlog (slotlog.exe)
#   <prefix>/lib/cmake/slotlog/slotlogConfig.cmake, ...ConfigVersion.cmake,
#                              slotlogTargets.cmake
#   <prefix>/lib/pkgconfig/slotlog.pc

include(CMakePackageConfigHelpers)

set(SLOTLOG_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/slotlog)
set(SLOTLOG_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS slotlog EXPORT slotlogTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/slotlog.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  # For toolchains that make their own import library (lib /def:slotlog.def).
  install(FILES ${PROJECT_SOURCE_DIR}/resources/slotlog.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT slotlogTargets
  NAMESPACE slotlog::
  DESTINATION ${SLOTLOG_CMAKE_INSTALL_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/slotlogConfig.cmake.in
  ${PROJECT_BINARY_DIR}/slotlogConfig.cmake
  INSTALL_DESTINATION ${SLOTLOG_CMAKE_INSTALL_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/slotlogConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/slotlogConfig.cmake
  ${PROJECT_BINARY_DIR}/slotlogConfigVersion.cmake
  DESTINATION ${SLOTLOG_CMAKE_INSTALL_DIR})

# pkg-config finds the prefix from where the .pc file lies.
file(RELATIVE_PATH SLOTLOG_PKGCONFIG_TO_PREFIX
  /prefix/${SLOTLOG_PKGCONFIG_INSTALL_DIR} /prefix)
set(SLOTLOG_PKGCONFIG_PREFIX "\${pcfiledir}/${SLOTLOG_PKGCONFIG_TO_PREFIX}")
string(REGEX REPLACE "/$" "" SLOTLOG_PKGCONFIG_PREFIX "${SLOTLOG_PKGCONFIG_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/slotlog.pc.in ${PROJECT_BINARY_DIR}/slotlog.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/slotlog.pc DESTINATION ${SLOTLOG_PKGCONFIG_INSTALL_DIR})
