/* A program built against an installed slotlog: it starts logging from the
   INI file beside it and writes the comment given on its command line. */
#include <stdio.h>

#if defined(_WIN32)
#  define MODULE_SHORTNAME "consumer.exe"
#else
#  define MODULE_SHORTNAME "consumer"
#endif
#include <slotlog.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: consumer <comment>\n");
        return 2;
    }
    uint32_t result = SLOTLOG_INIT(NULL);
    if (result == 0) result = SLOTLOG_COMMENT(argv[1]);
    if (result != 0) {
        fprintf(stderr, "slotlog result %u\n", (unsigned)result);
        return 1;
    }
    return 0;
}
