// A library whose registration always fails and that has no unregistration entry point,
// for the failure paths of the programs that register servers.
#include "objbase.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return SELFREG_E_CLASS; }
