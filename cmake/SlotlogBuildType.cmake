# A single-configuration build configured without CMAKE_BUILD_TYPE is a
# release build: CMake's own default compiles without optimisation, and the
# library, `cmake --install` and the packages would ship that. Multi-config
# generators (Visual Studio, Ninja Multi-Config) pick the configuration at
# build time and are left alone.

get_property(slotlog_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT slotlog_multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING
      "Build type: Release (the default), RelWithDebInfo, MinSizeRel or Debug" FORCE)
  set_property(CACHE CMAKE_BUILD_TYPE PROPERTY STRINGS Release RelWithDebInfo MinSizeRel Debug)
  message(STATUS "No CMAKE_BUILD_TYPE given: building Release")
endif()
