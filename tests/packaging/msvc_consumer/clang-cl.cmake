# Toolchain of the MSVC-style consumers: clang-cl and lld-link, for the
# target in SLOTLOG_MSVC_TARGET (x86_64-pc-windows-msvc or
# i686-pc-windows-msvc), without MSVC, its C runtime or the Windows SDK. The
# consumers bring their own entry point and their declarations of kernel32's
# calls; the import libraries come from the caller (slotlog.lib from the
# package, kernel32.lib made from a .def).
set(CMAKE_SYSTEM_NAME Windows)
if(SLOTLOG_MSVC_TARGET MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR X86)
endif()
find_program(SLOTLOG_CLANG_CL NAMES clang-cl clang-cl-14 clang-cl-15 clang-cl-16
  PATHS /usr/lib/llvm-16/bin /usr/lib/llvm-15/bin /usr/lib/llvm-14/bin REQUIRED)
find_program(SLOTLOG_LLD_LINK NAMES lld-link lld-link-14 lld-link-15 lld-link-16 REQUIRED)
find_program(SLOTLOG_LLVM_LIB NAMES llvm-lib llvm-lib-14 llvm-lib-15 llvm-lib-16 REQUIRED)
find_program(SLOTLOG_LLVM_RC NAMES llvm-rc llvm-rc-14 llvm-rc-15 llvm-rc-16 REQUIRED)
find_program(SLOTLOG_LLVM_MT NAMES llvm-mt llvm-mt-14 llvm-mt-15 llvm-mt-16 REQUIRED)
set(CMAKE_C_COMPILER ${SLOTLOG_CLANG_CL})
set(CMAKE_CXX_COMPILER ${SLOTLOG_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${SLOTLOG_MSVC_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${SLOTLOG_MSVC_TARGET})
set(CMAKE_LINKER ${SLOTLOG_LLD_LINK})
set(CMAKE_AR ${SLOTLOG_LLVM_LIB})
set(CMAKE_RC_COMPILER ${SLOTLOG_LLVM_RC})
set(CMAKE_MT ${SLOTLOG_LLVM_MT})
# Without a C runtime to link, CMake's own checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
