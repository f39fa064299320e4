// Modules that lie beside the layer's own library and are loaded only when first needed,
// so that a process which never needs what they link maps none of it.
#pragma once

#include <string>

namespace win::detail {

// Opens the module of that file name from the folder the layer's library was loaded from
// and gives the address of its entry symbol; null when the module or the symbol is not
// there, with the reason in `why` when one is given. The module stays loaded for the life
// of the process. Each caller casts the address to its own entry type.
void* own_module_entry(const char* module, const char* entrySymbol, std::string* why = nullptr);

// What the entry of such a module gives when called, `EntryProc` being the caller's type of
// the entry (a function of no arguments that returns a pointer); null when the module or
// its entry is not there, with the reason in `why` when one is given.
template <class EntryProc>
auto own_module_table(const char* module, const char* entrySymbol, std::string* why = nullptr)
    -> decltype(EntryProc{}())
{
    const auto entry = reinterpret_cast<EntryProc>(own_module_entry(module, entrySymbol, why));
    if (!entry) return nullptr;
    const auto table = entry();
    if (!table && why) *why = std::string(module) + ": its entry " + entrySymbol + " gives nothing";
    return table;
}

}  // namespace win::detail
