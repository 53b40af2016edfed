// A DLL with nothing in it: a module for the tests to load and have
// fnLOGInit find by its file's name.
extern "C" __declspec(dllexport) int SlotlogProbe(void) { return 1; }
