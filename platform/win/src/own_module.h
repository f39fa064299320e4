// Modules that lie beside the layer's own library and are loaded only when first needed,
// so that a process which never needs what they link maps none of it.
#pragma once

namespace win::detail {

// Opens the module of that file name from the folder the layer's library was loaded from
// and gives the address of its entry symbol; null when the module or the symbol is not
// there. The module stays loaded for the life of the process. Each caller casts the address
// to its own entry type.
void* own_module_entry(const char* module, const char* entrySymbol);

}  // namespace win::detail
