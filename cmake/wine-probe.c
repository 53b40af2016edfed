/* Whether Wine runs a 32-bit program here: it says its pointer size. */
#include <stdio.h>

int main(void) {
    printf("%d-bit\n", (int)(sizeof(void*) * 8));
    return sizeof(void*) == 4 ? 0 : 1;
}
