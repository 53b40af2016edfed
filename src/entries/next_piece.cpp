#include "entries/next_piece.h"

#include <string.h>

#include "frame/counted_string.h"

const char* NextPiece(const char* text, uint32_t maximum, uint32_t width, char* destination,
                      uint32_t capacity, uint32_t* restMaximum) {
    *restMaximum = 0;
    if (capacity == 0) return nullptr;
    if (width > capacity - 1) width = capacity - 1;
    // Counting stops one past the width: a long comment is not walked whole.
    uint32_t bound = maximum < width + 1 ? maximum : width + 1;
    uint32_t length = CountedLength(text, bound);
    if (length <= width) {
        if (length > 0) memcpy(destination, text, length);
        destination[length] = '\0';
        return nullptr;
    }
    memcpy(destination, text, width);
    destination[width] = '\0';
    *restMaximum = maximum - width;
    return text + width;
}
