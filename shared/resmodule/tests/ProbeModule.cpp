// A module that runs the locators from inside itself: their last resort must be the
// TavResources beside this module, wherever it was loaded from.
#include "resmodule/ResourceLocator.h"

extern "C" __attribute__((visibility("default"))) HMODULE ProbeLocateResourceDll(const char16_t* progId)
{
    return LocateResourceDll(progId);
}

extern "C" __attribute__((visibility("default"))) HMODULE ProbeLocateResourceDllDevA(const char* progId)
{
    return LocateResourceDllDev(progId);
}
