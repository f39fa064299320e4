// The unit and value-state names a module takes from the resources: the SDK's string table
// holds the unit texts (1000 to 1023) and the distance units (1100, 1101). Each module
// that compiles this code in has its own process-wide instance, which locates and loads
// the SDK's server file on first use and frees it when the module goes.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "win/types.h"

template <typename Ch>
class CResModule {
public:
    using String = std::basic_string<Ch>;

    // The module of the SDK's program id "QELSDK.QelIRSDK".
    CResModule();
    // Takes over a module handle (null gives empty texts).
    explicit CResModule(HMODULE module);
    ~CResModule();

    CResModule(const CResModule&) = delete;
    CResModule& operator=(const CResModule&) = delete;

    // The instance of this module.
    static CResModule& Instance();

    // Fills the lists on the first call; later calls return at once.
    bool LoadStrings();
    // Unit index 0 to 23 (output type + temperature unit); empty outside the list.
    String GetUnitName(int index) const;
    // Value state 0 to 5; empty outside the list.
    String GetMarkName(int state) const;
    // The loaded module (null when it could not be loaded), for texts by number.
    HMODULE Handle() const { return module_; }

private:
    std::vector<String> markNames_;
    std::vector<String> unitNames_;
    std::vector<String> distUnitNames_;
    std::atomic<bool> loaded_{false};
    HMODULE module_ = nullptr;
    std::once_flag loadOnce_;
};

using CResModuleA = CResModule<char>;
using CResModuleW = CResModule<char16_t>;
