// What the test server offers and the tests call: one class with one interface, the same
// object registered a second time as a control, and the registry entries it adds beyond
// its classes.
#pragma once

#include "objbase.h"

struct ITestCounter : IUnknown {
    // Adds one to the object's count and returns the new count.
    virtual HRESULT STDMETHODCALLTYPE Increment(LONG* value) = 0;

protected:
    ~ITestCounter() = default;
};
QEL_DECLARE_IID(ITestCounter, "5E0A2C71-3B4D-4E8F-9A12-6C7D8E9F0A1B")

inline constexpr CLSID CLSID_TestCounter = com::MakeGuid("9B1F4E20-7A6C-4D3B-8E5F-0A1B2C3D4E5F");
inline constexpr GUID LIBID_TestServerLib = com::MakeGuid("C4D5E6F7-0819-4A2B-9C3D-4E5F60718293");

inline constexpr CLSID CLSID_TestControl = com::MakeGuid("3F6A1D52-8C0E-4B7A-A5D9-1E2F3A4B5C6D");

#define TEST_CONTROL_PROGID u"QelTest.Control.1"
#define TEST_CONTROL_VI_PROGID u"QelTest.Control"
#define TEST_CONTROL_BITMAP 105
#define TEST_CONTROL_MISC_STATUS 131473
#define TEST_COUNTER_PROGID u"QelTest.Counter.1"
#define TEST_COUNTER_VI_PROGID u"QelTest.Counter"
#define TEST_ADDIN_KEY u"Software\\QelTest\\Addins\\QelTest.Counter"
#define TEST_SHARED_KEY u"Software\\QelTest\\Shared"
