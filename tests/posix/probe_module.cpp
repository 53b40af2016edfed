// A shared library with nothing in it: a module for the tests to load and
// have fnLOGInit find by its file's name.
extern "C" __attribute__((visibility("default"))) int SlotlogProbe(void) { return 1; }
