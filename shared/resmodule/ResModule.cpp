/*
 * Caches, for each character form, the unit names read from a resource module's string table and
 * the value-state marks of the built-in table. Instance builds one object on first use and loads
 * the module located for the SDK's program id. LoadStrings fills the lists exactly once. The
 * getters return an empty text until it has run, or when an index lies outside a list. The object
 * owns the module handle and frees it when destroyed.
 */
#include "resmodule/ResModule.h"

#include "resmodule/ResourceLocator.h"
#include "resmodule/UnitNames.h"
#include "settings/WinText.h"
#include "win/module.h"

using qel::wintext::widen;

namespace {

// Each string is read through a buffer of this many characters.
constexpr int kStringChars = 260;

// The unit texts are string numbers 1000 to 1023, and the distance units are 1100 and 1101.
constexpr UINT kFirstUnitString = 1000;
constexpr UINT kUnitStringCount = 24;
constexpr UINT kFirstDistUnitString = 1100;
constexpr UINT kDistUnitStringCount = 2;
constexpr int kMarkCount = 6;

// A text longer than the buffer is cut to 259 characters, which leaves room for the terminator.
template <typename Ch>
std::basic_string<Ch> load_text(HMODULE module, UINT id)
{
    // A string the module lacks (or a module that could not be loaded) is an empty text.
    if (module == nullptr) return {};
    Ch buffer[kStringChars] = {};
    const int length = qel::wintext::load_string(module, id, buffer, kStringChars);
    if (length <= 0) return {};
    return std::basic_string<Ch>(buffer, std::min(length, kStringChars - 1));
}

}  // namespace

template <typename Ch>
CResModule<Ch>::CResModule() : module_(LocateResourceDll<Ch>(widen<Ch>("QELSDK.QelIRSDK").c_str()))
{
}

template <typename Ch>
CResModule<Ch>::CResModule(HMODULE module) : module_(module)
{
}

template <typename Ch>
CResModule<Ch>::~CResModule()
{
    if (module_ != nullptr) FreeLibrary(module_);
}

template <typename Ch>
CResModule<Ch>& CResModule<Ch>::Instance()
{
    // Built on the first call, with thread-safe initialisation, and destroyed at program exit,
    // which frees the module.
    static CResModule instance;
    return instance;
}

template <typename Ch>
bool CResModule<Ch>::LoadStrings()
{
    std::call_once(loadOnce_, [this] {
        for (UINT i = 0; i < kUnitStringCount; ++i) unitNames_.push_back(load_text<Ch>(module_, kFirstUnitString + i));
        for (UINT i = 0; i < kDistUnitStringCount; ++i)
            distUnitNames_.push_back(load_text<Ch>(module_, kFirstDistUnitString + i));
        for (int state = 0; state < kMarkCount; ++state) markNames_.push_back(QelUnitNames<Ch>[state]);
        // The release store pairs with the getters' acquire loads, so a getter that sees true also
        // sees the filled vectors.
        loaded_.store(true, std::memory_order_release);
    });
    return true;
}

template <typename Ch>
typename CResModule<Ch>::String CResModule<Ch>::GetUnitName(int index) const
{
    if (!loaded_.load(std::memory_order_acquire)) return {};
    if (index < 0 || static_cast<size_t>(index) >= unitNames_.size()) return {};
    return unitNames_[static_cast<size_t>(index)];
}

template <typename Ch>
typename CResModule<Ch>::String CResModule<Ch>::GetMarkName(int state) const
{
    if (!loaded_.load(std::memory_order_acquire)) return {};
    if (state < 0 || static_cast<size_t>(state) >= markNames_.size()) return {};
    return markNames_[static_cast<size_t>(state)];
}

template class CResModule<char>;
template class CResModule<char16_t>;
