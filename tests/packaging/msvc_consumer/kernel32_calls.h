/* The few kernel32 calls the MSVC-style consumers make, declared here: they
   build without the Windows SDK. kernel32.def lists the same calls for the
   import library. */
#ifndef SLOTLOG_MSVC_CONSUMER_KERNEL32_CALLS_H
#define SLOTLOG_MSVC_CONSUMER_KERNEL32_CALLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* Kernel32Handle;
typedef intptr_t(__stdcall* Kernel32Procedure)(void);
#define KERNEL32_STD_OUTPUT ((uint32_t)-11)

__declspec(dllimport) Kernel32Handle __stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(Kernel32Handle file, const void* data,
                                              uint32_t count, uint32_t* written,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(uint32_t code);
__declspec(dllimport) Kernel32Handle __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) Kernel32Procedure __stdcall GetProcAddress(Kernel32Handle module,
                                                                 const char* name);
__declspec(dllimport) int __stdcall lstrlenA(const char* text);

#ifdef __cplusplus
}
#endif

#endif
