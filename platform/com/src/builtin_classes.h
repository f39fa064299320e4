// Classes the layer serves itself, found before the registry is asked.
#pragma once

#include "com/unknown.h"

namespace com::detail {

// True when rclsid is a class of the layer: *hr is then the answer of its class object
// for riid (REGDB_E_CLASSNOTREG while the class is switched off).
bool GetBuiltInClassObject(REFCLSID rclsid, REFIID riid, void** ppv, HRESULT* hr);

}  // namespace com::detail
