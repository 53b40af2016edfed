// main() of every test program linking the core statically: the library's
// load and unload hooks run around the tests as they would around a process
// that loads the shared library.
#include <gtest/gtest.h>

#include "platform/platform.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    LibraryLoad(PlatformOwnInstance());
    int result = RUN_ALL_TESTS();
    LibraryUnload();
    return result;
}
