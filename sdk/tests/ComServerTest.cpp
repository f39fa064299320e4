// QELSDK.so as a client meets it: registered by the regsvr32 program, created through the
// registry, used only through its interfaces.

#include <gtest/gtest.h>

#include "QELSDK.h"
#include "SdkTestSupport.h"
#include "com/atl.h"
#include "objbase.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"

namespace {

using namespace sdktest;

// The server is registered once for the whole program, into the test's registry.
class ComServerTest : public ::testing::Test {
protected:
    // Registers the server once for all tests in this suite; regsvr32 runs silently, and only its
    // exit code is kept, with zero counting as success.
    static void SetUpTestSuite()
    {
        const std::string server = (qeltest::BinDir() / "QELSDK.so").string();
        registered = qeltest::RunProgram("regsvr32", {"/s", server}) == 0;
    }
    // Each test checks the stored result first, so a failed registration is reported on every test
    // instead of surfacing as later COM errors.
    void SetUp() override { ASSERT_TRUE(registered) << "regsvr32 could not register QELSDK.so"; }

    // Resolves the ProgID to a CLSID through the registry and creates an in-process instance.
    // EXPECT rather than ASSERT is used because the helper returns a value, so on failure callers
    // see an empty pointer and stop at their own ASSERT_TRUE.
    static CComPtr<IQelIRSDK> Create(const char16_t* progId)
    {
        CLSID clsid{};
        EXPECT_HR(S_OK, CLSIDFromProgID(progId, &clsid));
        CComPtr<IQelIRSDK> sdk;
        EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelIRSDK,
                                         reinterpret_cast<void**>(&sdk)));
        return sdk;
    }

    // Shared by all tests in the suite; written only by SetUpTestSuite.
    static inline bool registered = false;
};

TEST_F(ComServerTest, RegistrationNamesTheClassAndItsLibrary)
{
    EXPECT_EQ(u"{3A98C988-7C3B-4153-8739-93E74838ABA9}", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QELSDK.QelIRSDK\\CLSID"));
    EXPECT_EQ(u"QELSDK.QelIRSDK.1", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QELSDK.QelIRSDK\\CurVer"));
    EXPECT_EQ(u"{3A98C988-7C3B-4153-8739-93E74838ABA9}", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"QELSDK.QelIRSDK.1\\CLSID"));
    const std::u16string clsidKey = u"CLSID\\{3A98C988-7C3B-4153-8739-93E74838ABA9}";
    EXPECT_EQ(u"QelIRSDK Class", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, clsidKey));
    EXPECT_EQ(u"{BF5DF38B-D5AB-4883-87B1-13C734C2460B}", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, clsidKey + u"\\TypeLib"));
    const std::u16string server = qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, clsidKey + u"\\InprocServer32");
    // Only the file name is compared, because the directory part follows BinDir and changes
    // between builds.
    EXPECT_TRUE(server.ends_with(u"/QELSDK.so")) << win::WideToUtf8(server);

    HKEY h = nullptr;
    // ThreadingModel is a named value, not the key's default, so it is read with the raw registry
    // calls instead of ReadRegistryDefault.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, (clsidKey + u"\\InprocServer32").c_str(), 0, KEY_READ, &h));
    WCHAR model[32] = {};
    // The size is given in bytes, not characters: 32 WCHARs make 64 bytes.
    DWORD size = sizeof model;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, u"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(model), &size));
    RegCloseKey(h);
    EXPECT_EQ(std::u16string(u"Apartment"), std::u16string(model));
    // Only the presence of the Programmable key is checked; its value is not compared.
    EXPECT_NE(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, clsidKey + u"\\Programmable"));
    EXPECT_EQ(u"_IQelMgrEvents", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"Interface\\{0FDE2B64-2FF4-4F0F-9507-914C8079BE9D}"));
}

TEST_F(ComServerTest, CreatedByEitherProgramId)
{
    // Both the version-independent and the versioned ProgID must lead to a working object that
    // reports the same version text.
    for (const char16_t* progId : {u"QELSDK.QelIRSDK", u"QELSDK.QelIRSDK.1"}) {
        CComPtr<IQelIRSDK> sdk = Create(progId);
        ASSERT_TRUE(sdk) << win::WideToUtf8(progId);
        CComBSTR version;
        ASSERT_HR(S_OK, sdk->GetVersion(&version));
        EXPECT_EQ(u"IRSDK Ver. 1.1", version.View());
    }
}

TEST_F(ComServerTest, EveryInterfaceOfTheFamilyTableIsOneObject)
{
    CComPtr<IQelIRSDK> sdk = Create(u"QELSDK.QelIRSDK");
    ASSERT_TRUE(sdk);
    CComPtr<IUnknown> identity;
    // Under the COM identity rule, the IUnknown pointer is the object's identity, so it serves as
    // the reference that every other interface must lead back to.
    ASSERT_HR(S_OK, sdk->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    const IID* const all[] = {
        &IID_IQelIRSDK,   &IID_IDispatch,     &IID_IConnectionPointContainer, &IID_IQelEventMgr,
        &IID_IQelImage,   &IID_IQelImage2,    &IID_IQelImage3,   &IID_IQelImage4,   &IID_IQelImage5,
        &IID_IQelImage6,  &IID_IQelSound,     &IID_IQelSound2,   &IID_IQelAnalysis, &IID_IQelAnalysis2,
        &IID_IQelAnalysis3, &IID_IQelAnalysis4, &IID_IQelDib,    &IID_IQelDib2,     &IID_IQelDib3,
        &IID_IQelDib4,    &IID_IQelPalette,   &IID_IQelIsotherm, &IID_IQelGUI,      &IID_IQelGUI2,
        &IID_IQelGUI3,
    };
    for (const IID* iid : all) {
        CComPtr<IUnknown> itf;
        ASSERT_HR(S_OK, sdk->QueryInterface(*iid, reinterpret_cast<void**>(&itf)));
        CComPtr<IUnknown> back;
        ASSERT_HR(S_OK, itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)));
        // A different pointer here would mean the interface belongs to a separate object rather
        // than to the same instance.
        EXPECT_EQ(identity.p, back.p);
    }
    CComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, sdk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    // Beyond identity, IDispatch must be the very same pointer as IQelIRSDK seen as IDispatch, so
    // late-bound calls land on the SDK interface.
    EXPECT_EQ(static_cast<IDispatch*>(sdk.p), dispatch.p) << "IDispatch resolves to IQelIRSDK";
    CComPtr<IUnknown> none;
    // The created object must not expose the class factory interface itself.
    EXPECT_HR(E_NOINTERFACE, sdk->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)));
}

TEST_F(ComServerTest, GetVersionThroughDispatch)
{
    CComPtr<IQelIRSDK> sdk = Create(u"QELSDK.QelIRSDK");
    ASSERT_TRUE(sdk);
    CComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, sdk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    LPOLESTR name = const_cast<LPOLESTR>(u"GetVersion");
    DISPID id = 0;
    ASSERT_HR(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    // The DISPID is compared as a fixed number, so a script client that caches it keeps working.
    EXPECT_EQ(5, id);
    // GetVersion takes no arguments, so the parameter block is empty and the string comes back
    // only through the result VARIANT.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_HR(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(u"IRSDK Ver. 1.1", std::u16string(result.bstrVal, SysStringLen(result.bstrVal)));
    // Frees the BSTR that Invoke placed in the result.
    VariantClear(&result);
}

TEST_F(ComServerTest, UnitTextsAreInTheServersStringTable)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / "QELSDK.so").string());
    // The module is loaded directly, outside COM, only to read its string resources.
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, module);
    auto text = [&](UINT id) {
        WCHAR buffer[64] = {};
        const int n = LoadStringW(module, id, buffer, 64);
        // LoadStringW returns 0 for a missing id, which yields an empty string; texts of 64
        // characters or more are cut short by the buffer.
        return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    };
    // Id 105 holds the same text that GetVersion returns through both the interface and IDispatch.
    EXPECT_EQ(u"IRSDK Ver. 1.1", text(105));
    EXPECT_EQ(u"\u00B0C", text(1000));
    EXPECT_EQ(u"?", text(1003));
    EXPECT_EQ(u"W/m\u00B2", text(1022));
    EXPECT_EQ(u"m", text(1100));
    EXPECT_EQ(u"ft", text(1101));
    FreeLibrary(module);
}

TEST_F(ComServerTest, SaveLoadAndUpdatedInTheContractsOrder)
{
    CComPtr<IQelIRSDK> first = Create(u"QELSDK.QelIRSDK");
    CComPtr<IQelIRSDK> second = Create(u"QELSDK.QelIRSDK.1");
    ASSERT_TRUE(first && second);
    // The second object starts with AdviseClients off; the stored state switches it on.
    CComPtr<IQelEventMgr> loaded;
    ASSERT_HR(S_OK, second->QueryInterface(IID_IQelEventMgr, reinterpret_cast<void**>(&loaded)));
    // Turning AdviseClients off first means that reading 1 at the end can only come from the
    // loaded state.
    ASSERT_HR(S_OK, loaded->put_AdviseClients(0));

    CComPtr<IStream> stream;
    ASSERT_HR(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    // Starting at -1 shows that the call really wrote the error code.
    LONG error = -1;
    ASSERT_HR(S_OK, first->PersistStreamSave(stream, 1, nullptr, &error));
    ASSERT_EQ(0, error);

    MgrEventsSink sink;
    // The sink is connected before loading, so the update raised by the load is captured.
    const DWORD cookie = Advise(second, IID__IQelMgrEvents, &sink);
    LARGE_INTEGER zero{};
    // Saving leaves the stream position at its end; loading must start again from the beginning.
    ASSERT_HR(S_OK, stream->Seek(zero, STREAM_SEEK_SET, nullptr));
    error = -1;
    ASSERT_HR(S_OK, second->PersistStreamLoad(stream, nullptr, &error));
    EXPECT_EQ(0, error);
    // The loaded hint {105, bits, 0, 0} reaches a sink that follows the declaration as
    // (lParam, wParam, nEvents, nMsg): its last parameter carries the kind, its third the
    // change bits the image component added (a new image among them).
    ASSERT_EQ(1u, sink.Count());
    const SeenUpdate u = sink.Seen()[0];
    EXPECT_EQ(0, u.nMsg);
    EXPECT_EQ(0, u.nEvents);
    EXPECT_TRUE(u.wParam & UEV_NEW_IMAGE);
    // lParam carries 105, while nMsg and nEvents are both 0, matching the hint's layout described
    // above.
    EXPECT_EQ(105, u.lParam);

    SHORT advise = -1;
    EXPECT_HR(S_OK, loaded->get_AdviseClients(&advise));
    EXPECT_EQ(1, advise) << "the stored AdviseClients came along";
    // Disconnects before the local sink goes out of scope, so the server no longer holds a pointer
    // to it.
    Unadvise(second, IID__IQelMgrEvents, cookie);
}

}  // namespace
