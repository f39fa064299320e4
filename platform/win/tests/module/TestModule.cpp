// A module for the loader tests: a string table, an exported function, and a way to ask
// the module for its own handle.
#include "win/module.h"

namespace {

// Sorted by id, as the loader's search expects.
const QEL_STRING_ENTRY kStrings[] = {
    {1, u"one"},
    {105, u"IRSDK Ver. 1.1"},
    {1000, u"\u00B0C"},
    {1001, u"\u20AC and \u0152"},
    {1100, u"m"},
    {2000, u"a text long enough to be cut short by a small buffer"},
};

int Triple(int value) { return 3 * value; }

}  // namespace

QEL_DEFINE_STRING_TABLE(kStrings)

extern "C" __attribute__((visibility("default"))) int QelWinTestTriple(int value) { return Triple(value); }

extern "C" __attribute__((visibility("default"))) HMODULE QelWinTestOwnModule()
{
    return GetModuleOfAddress(reinterpret_cast<const void*>(&Triple));
}
