// A library that a test module links and the test program does not: what the loader does
// with a module's libraries when the module goes is seen on it.
extern "C" __attribute__((visibility("default"))) int QelWinTestLibraryValue() { return 42; }
