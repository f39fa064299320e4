// The test server: a module built like every in-process server of the system, from the
// object base, the class table and the server module helper.
#include "TestServerApi.h"
#include "com/atl.h"

namespace {

// Serves both entries of the class table below: the control entry names the same creator, so
// creating either class yields this counter object.
class CTestCounter : public ITestCounter {
public:
    // Lists ITestCounter as the class's only interface entry.
    static constexpr com::InterfaceEntry interfaces[] = {
        com::Entry<CTestCounter, ITestCounter>(),
    };

    // Pre-increments before storing, so a new object reports 1 on its first call and 2 on its
    // second; a null out pointer returns E_POINTER and leaves the count unchanged.
    HRESULT STDMETHODCALLTYPE Increment(LONG* value) override
    {
        if (!value) return E_POINTER;
        *value = ++count_;
        return S_OK;
    }

private:
    LONG count_ = 0;
};

constexpr com::ServerControl kControl{TEST_CONTROL_BITMAP, TEST_CONTROL_MISC_STATUS, u"1.0"};

// The two rows differ in their class id, name, ProgIDs and the trailing kControl; both build their
// objects with CreatorOf<CTestCounter>.
constexpr com::ServerClass kClasses[] = {
    {&CLSID_TestCounter, u"TestCounter Class", TEST_COUNTER_PROGID, TEST_COUNTER_VI_PROGID, u"Apartment",
     &LIBID_TestServerLib, &com::CreatorOf<CTestCounter>},
    {&CLSID_TestControl, u"TestControl Class", TEST_CONTROL_PROGID, TEST_CONTROL_VI_PROGID, u"Apartment",
     &LIBID_TestServerLib, &com::CreatorOf<CTestCounter>, &kControl},
};

constexpr com::ServerTypeLib kTypeLib{&LIBID_TestServerLib, 1, 0, u"TestServerLib"};

constexpr com::ServerInterface kInterfaces[] = {
    {&IID_ITestCounter, u"ITestCounter"},
};

// The last field is true for the two add-in values and false for the shared Counter value;
// LoadBehavior is the one REG_DWORD, so its text is null and its number is 3.
constexpr com::ServerRegistryEntry kExtraEntries[] = {
    {com::RegistryRoot::CurrentUser, TEST_ADDIN_KEY, u"FriendlyName", REG_SZ, u"Test counter", 0, true},
    {com::RegistryRoot::CurrentUser, TEST_ADDIN_KEY, u"LoadBehavior", REG_DWORD, nullptr, 3, true},
    {com::RegistryRoot::CurrentUser, TEST_SHARED_KEY, u"Counter", REG_SZ, u"registered", 0, false},
};

com::ServerModule g_module({kClasses, &kTypeLib, kInterfaces, kExtraEntries});

}  // namespace

QEL_SERVER_ENTRY_POINTS(g_module)

