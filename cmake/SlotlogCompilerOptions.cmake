# Compiler settings shared by every target. GCC/Clang-only flags stay behind
# a compiler check so that an MSVC build configures unchanged.

add_library(slotlog_options INTERFACE)

if(MSVC)
  target_compile_options(slotlog_options INTERFACE /W4 /permissive-)
  target_compile_definitions(slotlog_options INTERFACE _CRT_SECURE_NO_WARNINGS)
else()
  target_compile_options(slotlog_options INTERFACE -Wall -Wextra -Wshadow)
endif()

if(MINGW)
  # C99 printf semantics (vsnprintf terminates and counts when it cuts).
  target_compile_definitions(slotlog_options INTERFACE __USE_MINGW_ANSI_STDIO=1)
endif()

if(WIN32)
  target_compile_definitions(slotlog_options INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

if(SLOTLOG_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "SLOTLOG_SANITIZE is for GCC and Clang builds")
  endif()
  add_compile_options(-fsanitize=${SLOTLOG_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${SLOTLOG_SANITIZE})
endif()
