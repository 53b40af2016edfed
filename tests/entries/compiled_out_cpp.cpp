// With SLOTLOG_DISABLE, a C++ program that uses every caller macro links
// without the library and evaluates no argument.
#define MODULE_SHORTNAME Counted("module")
#include "compiled_out.h"

#include <type_traits>

static_assert(std::is_same<decltype(SLOTLOG_COMMENT("x")), uint32_t>::value,
              "a compiled-out macro is a uint32_t");

namespace {

struct Widget {
    int Resize(int width) {
        SLOTLOG_ENTER();  // a declaration in C++, here as in a member function
        SLOTLOG_PARAMS("width=%d", width);
        return width;
    }
};

}  // namespace

int main() {
    SLOTLOG_ENTER();
    SLOTLOG_ENTER();  // twice in one scope
    uint32_t results = CallEveryMacro();
    Widget widget;
    if (widget.Resize(3) != 3) return 1;
    return Verdict("C++", results);
}
