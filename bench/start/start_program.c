/* The program whose start start_bench times, in five builds:
     START_EMPTY         returns at once: the floor of a process start
     (none)              logs through slotlog: SLOTLOG_INIT with the INI file
                         named by its argument (Enable=no), then a few entries
     SLOTLOG_DISABLE     the same, compiled out: the uninstrumented program
     START_LINKED        returns at once, but imports slotlog.dll
                         (libslotlog.so) and asks it one query
     START_USER32        Windows: returns at once after one LoadStringA, what
                         importing USER32.dll costs a process on its own */
#if defined(START_USER32)
#  include <windows.h>
#elif !defined(START_EMPTY)
#  define MODULE_SHORTNAME "start_program"
#  include <slotlog.h>
#endif

int main(int argc, char** argv) {
#if defined(START_EMPTY)
    (void)argc;
    (void)argv;
    return 0;
#elif defined(START_USER32)
    char text[64];
    (void)argc;
    (void)argv;
    return LoadStringA(GetModuleHandleA(0), 1, text, sizeof text) < 0;
#elif defined(START_LINKED)
    (void)argc;
    (void)argv;
    return fnLOGEnabled("start_program") != 0;
#else
    int i;
    if (argc != 2) return 2;
    if (SLOTLOG_INIT(argv[1]) != 0) return 1;
    SLOTLOG_COMMENT("started");
    for (i = 0; i < 3; ++i) SLOTLOG_VARIABLE("i", "%d", i);
    return 0;
#endif
}
