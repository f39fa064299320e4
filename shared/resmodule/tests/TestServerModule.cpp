// A server module standing in for the SDK's in the tests: the SDK's unit strings, except
// that 1001 is longer than a formatter's unit buffer and 1023 is missing, and string 1
// names the module so a test can tell which module it was given.
#include <array>

#include "resmodule/UnitNames.h"

namespace {

constexpr auto kStrings = [] {
    std::array<QEL_STRING_ENTRY, 26> entries{};
    size_t next = 0;
    entries[next++] = {1, u"resource test server"};
    for (const QEL_STRING_ENTRY& entry : QelUnitStringEntries()) {
        if (entry.id == 1023) continue;
        if (entry.id == 1001)
            entries[next++] = {1001, u"degrees Fahrenheit, long form"};
        else
            entries[next++] = entry;
    }
    return entries;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) const QEL_STRING_ENTRY* QelStringTable(UINT* count)
{
    *count = static_cast<UINT>(kStrings.size());
    return kStrings.data();
}
