/* The demo's shared library: a second module with its own INI file. */
#ifndef DEMO_WORKER_H
#define DEMO_WORKER_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(DEMO_WORKER_BUILD)
#    define DEMO_WORKER_API __declspec(dllexport)
#  else
#    define DEMO_WORKER_API __declspec(dllimport)
#  endif
#else
#  define DEMO_WORKER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Starts logging for the library; returns the result code of fnLOGInit. */
DEMO_WORKER_API uint32_t demo_worker_start(void);

/* Some work that logs as it goes: a checksum of `text`. */
DEMO_WORKER_API uint32_t demo_worker_checksum(int job, const char* text);

#ifdef __cplusplus
}
#endif

#endif /* DEMO_WORKER_H */
