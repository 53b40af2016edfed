# Settings of a fuzzing build (SLOTLOG_BUILD_FUZZERS=ON): Clang's libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer. Every target of the
# build is instrumented for coverage and the sanitizers, so that the fuzzers
# steer through the library's own code; only the fuzz targets link the
# libFuzzer driver (fuzz/CMakeLists.txt).

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "SLOTLOG_BUILD_FUZZERS needs Clang: configure with CC=clang CXX=clang++")
endif()
if(CMAKE_CROSSCOMPILING OR WIN32)
  message(FATAL_ERROR "SLOTLOG_BUILD_FUZZERS is for native Linux builds")
endif()

set(SLOTLOG_FUZZ_SANITIZERS address,undefined)
# Undefined behaviour stops the run like a crash, so that libFuzzer keeps it.
add_compile_options(-fsanitize=fuzzer-no-link,${SLOTLOG_FUZZ_SANITIZERS}
  -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=${SLOTLOG_FUZZ_SANITIZERS})
