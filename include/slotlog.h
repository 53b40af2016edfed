/*
 * slotlog: tracing for applications made of many executables and shared
 * libraries. Every module registers once under a short name and then writes
 * fixed-geometry lines into a shared, optionally ring-shaped, log file.
 *
 * All functions use C linkage and the cdecl convention. Result codes are
 * unsigned 32-bit: 0 for success, otherwise one of the LOGERR_ codes below,
 * which is also the number of the "****LOG ERROR" message sent to the
 * debugger output.
 */
#ifndef SLOTLOG_H
#define SLOTLOG_H

#include <stdint.h>

#if defined(_WIN32)
#  define SLOTLOG_CALL __cdecl
#  define SLOTLOG_API
#elif defined(__GNUC__)
#  define SLOTLOG_CALL
#  define SLOTLOG_API __attribute__((visibility("default")))
#else
#  define SLOTLOG_CALL
#  define SLOTLOG_API
#endif

#define LOGERR_NOT_INITIALIZED      1u
#define LOGERR_REINIT               2u
#define LOGERR_INVALID_INI_FILE     3u
#define LOGERR_NO_ENABLE_SWITCH     4u
#define LOGERR_NO_LOG_PATH          5u
#define LOGERR_INVALID_SETTING      6u
#define LOGERR_OPEN_FAILED          7u
#define LOGERR_WRITE_FAILED         8u
#define LOGERR_READ_FAILED          9u
#define LOGERR_INVALID_PARAMETER   10u
#define LOGERR_LOCK_TIMEOUT        11u
#define LOGERR_OUT_OF_MEMORY       12u
#define LOGERR_DAMAGED_FILE        13u
#define LOGERR_INVALID_MODULE_NAME 14u

#ifdef __cplusplus
extern "C" {
#endif

/* Starts logging for a module: registers its name (once per process), reads
   the section LOGInitSettings of its INI file, opens or creates its log file
   and writes the settings report that opens a log session. With a null
   iniFile the INI file is the module's own file with the extension ".INI";
   a name without a folder is looked for in the system folder. Returns 0 when
   the module was started or its INI file switches logging off. */
SLOTLOG_API uint32_t SLOTLOG_CALL fnLOGInit(const char* moduleName, uint32_t moduleNameMaximum,
                                            const char* sourceFile, uint32_t sourceFileMaximum,
                                            uint32_t sourceLine, const char* iniFile,
                                            uint32_t iniFileMaximum);

/* 1 while logging is on for the module, else 0 (also for an unknown or
   null name). */
SLOTLOG_API int32_t SLOTLOG_CALL fnLOGEnabled(const char* moduleName);

/* The module's LogWave switch: 1 or 0 (0 for an unknown or null name). */
SLOTLOG_API int32_t SLOTLOG_CALL fnLOGWaveEnabled(const char* moduleName);

/* The module's log file path, owned by the library and valid until it is
   unloaded; a null pointer when the module is unknown or has no path. */
SLOTLOG_API const char* SLOTLOG_CALL fnLOGGetPath(const char* moduleName);

#ifdef __cplusplus
}
#endif

#endif /* SLOTLOG_H */
