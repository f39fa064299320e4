// The add-in object, two ways. As the word processor meets it: TavWordAddin.so registered
// into the test's registry and loaded by a word processor made through CoCreateInstance,
// reached only through COM (the running object table, COMAddIns, Invoke). And made in this
// process from the add-in's library, so that the recording doubles of the report
// functions can be read. The report wizard is a recording double registered under the
// wizard's class id in both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DocProperties.h"
#include "QelWizards.h"
#include "ReportFunctionsRecord.h"
#include "TavWordAddin.h"
#include "TavWordAddinObject.h"
#include "embedded/EmbeddedCtrl.h"
#include "com/atl.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace Word;
using namespace AddInDesignerObjects;

namespace {

using Lines = std::vector<std::string>;

const std::u16string kAddInKey = u"Software\\Microsoft\\Office\\Word\\Addins\\TavWordAddin.TavWordAddinObject";
const std::u16string kMachineSettings = u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings";
const std::u16string kQuickReportCommand = u"CLSID\\{85BD7775-686E-4D74-AA1C-DE8BA65FBE2E}\\shell\\open\\command";
const std::u16string kProgId = u"TavWordAddin.TavWordAddinObject";

HMODULE LoadModule(const char* name)
{
    // The library is loaded from the build's binary folder rather than found through the search
    // path, so each test picks up the files just built; the UTF-8 path is widened because
    // LoadLibraryW takes UTF-16.
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / name).string());
    return LoadLibraryW(path.c_str());
}

void RegisterModule(const char* name)
{
    // The library is not freed, so the class factories that DllRegisterServer writes into the
    // registry keep pointing at a loaded module. Failed asserts here return only from this void
    // helper, not from the calling test.
    HMODULE module = LoadModule(name);
    ASSERT_TRUE(module) << name;
    auto registerServer = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(module, "DllRegisterServer"));
    ASSERT_TRUE(registerServer) << name;
    ASSERT_HR(S_OK, registerServer());
}

void SetText(HKEY root, const std::u16string& key, const char16_t* name, const std::u16string& value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
    // The size is in bytes and counts the terminating zero: a value of "K" is written as (1 + 1) *
    // 2 = 4 bytes.
    RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(k);
}

// A value's text, "<missing>" when there is none.
std::u16string ReadText(HKEY root, const std::u16string& key, const char16_t* name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return u"<missing>";
    // The buffer starts zeroed and the query may fill at most 1022 of its 1024 bytes, so the last
    // character stays zero and the string is terminated even when the stored value has no
    // terminator of its own.
    char16_t buffer[512] = {};
    DWORD size = sizeof buffer - 2;
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    // A value of another type, such as a number, counts as missing, as does a text longer than the
    // buffer, which makes the query fail.
    if (rc != ERROR_SUCCESS || type != REG_SZ) return u"<missing>";
    return std::u16string(buffer);
}

DWORD ReadNumber(HKEY root, const std::u16string& key, const char16_t* name)
{
    HKEY k = nullptr;
    // 0xFFFFFFFF is what this helper returns for a missing key, a missing value or a value that is
    // not a DWORD, so a test that expects 0 or 3 fails visibly.
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return 0xFFFFFFFF;
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG rc = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0xFFFFFFFF;
}

// The wizard double's calls since the last look.
Lines WizardCalls()
{
    // The two entry points are looked up once and kept in statics for the whole test run; the
    // double's library is loaded from the build folder here even in tests that have not registered
    // it.
    static auto readLog = reinterpret_cast<HRESULT (*)(BSTR*)>(
        GetProcAddress(LoadModule("QelWizardDouble.so"), "WizardDoubleLog"));
    static auto clear = reinterpret_cast<void (*)()>(
        GetProcAddress(LoadModule("QelWizardDouble.so"), "WizardDoubleClear"));
    BSTR text = nullptr;
    readLog(&text);
    const std::string all = win::WideToUtf8(TakeText(text));
    // Clearing right after reading makes each call return only what happened since the previous
    // call, which is why SetUp and TearDown call this and ignore the result.
    clear();
    Lines lines;
    size_t from = 0;
    // Only text that ends in a newline is split off: a log of "a\nb\n" gives the lines "a" and
    // "b".
    for (size_t at = all.find('\n'); at != std::string::npos; at = all.find('\n', from)) {
        lines.push_back(all.substr(from, at - from));
        from = at + 1;
    }
    return lines;
}

HRESULT RunningAddIn(CComPtr<ITavWordAddinObject>& addIn)
{
    // The pointer is emptied first, so a failed lookup leaves it null and a second call on the
    // same pointer does not leak the earlier reference.
    addIn.Release();
    CComPtr<IUnknown> running;
    // The running object table holds an entry only while the add-in is connected, so
    // MK_E_UNAVAILABLE here means it is not connected.
    const HRESULT hr = GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running);
    if (FAILED(hr)) return hr;
    return running->QueryInterface(IID_ITavWordAddinObject, reinterpret_cast<void**>(&addIn));
}

_ApplicationPtr StartWord()
{
    CLSID clsid{};
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_HR(S_OK, CLSIDFromProgID(u"Word.Application", &clsid));
    _ApplicationPtr app;
    EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID__Application,
                                     reinterpret_cast<void**>(&app)));
    return app;
}

void Quit(const _ApplicationPtr& app)
{
    // Not saving keeps Quit from prompting about the new documents the tests add.
    CComVariant save(static_cast<int>(wdDoNotSaveChanges));
    EXPECT_HR(S_OK, app->Quit(&save, nullptr, nullptr));
}

CComPtr<Office::COMAddIn> AddInEntry(const _ApplicationPtr& app)
{
    CComPtr<Office::COMAddIns> list;
    CheckHr(app->get_COMAddIns(&list));
    // The add-in is looked up in the host's COMAddIns collection by the same ProgID that
    // registration writes.
    CComVariant index(CComBSTR(kProgId.c_str()));
    CComPtr<Office::COMAddIn> item;
    CheckHr(list->Item(&index, &item));
    return item;
}

// An empty vector of variants, the custom argument of every add-in call.
class Custom {
public:
    // A one-dimensional array of VARIANTs with no elements and lower bound 0, standing in for the
    // empty custom argument the host passes.
    Custom() : array_(SafeArrayCreateVector(VT_VARIANT, 0, 0)) {}
    ~Custom() { SafeArrayDestroy(array_); }
    // The address is returned because the add-in calls take the custom argument as SAFEARRAY**.
    SAFEARRAY** get() { return &array_; }

private:
    SAFEARRAY* array_;
};

// An object that answers the given interface ids (and IUnknown), and fails one id with
// an error other than "no such interface" when asked to.
class Reporter final : public IUnknown {
public:
    Reporter(std::vector<IID> answers, const IID* failing = nullptr) : answers_(std::move(answers)), failing_(failing)
    {
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The failing id is checked before the list, so it fails even when it is also listed among
        // the answers.
        if (failing_ && riid == *failing_) return E_UNEXPECTED;
        bool answered = riid == IID_IUnknown;
        for (const IID& iid : answers_) answered = answered || iid == riid;
        if (!answered) return E_NOINTERFACE;
        *ppv = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // Release never frees: every Reporter lives on the test's stack, and refs() lets a test check
    // that each reference the add-in took was given back, since the count starts at 1.
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    ULONG refs() const { return refs_; }

private:
    std::vector<IID> answers_;
    const IID* failing_;
    ULONG refs_ = 1;
};

// --- as the word processor meets it ----------------------------------------------------------

class LoadedAddIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The word processor, the add-in and the wizard double are all registered before each
        // test, so the word processor made in a test loads the add-in and finds the double under
        // the wizard's class id.
        for (const char* name : {"QelWord.so", "TavWordAddin.so", "QelWizardDouble.so"}) RegisterModule(name);
        // Throws away whatever the double logged while it was being registered.
        WizardCalls();
    }
};

TEST_F(LoadedAddIn, RegistrationWritesTheClassTheAppIdAndTheWordProcessorsAddInKey)
{
    EXPECT_EQ(u"Zeltrava Dovrant 7.0", ReadText(HKEY_LOCAL_MACHINE, kAddInKey, u"FriendlyName"));
    EXPECT_EQ(u"Zeltrava Dovrant 7.0", ReadText(HKEY_LOCAL_MACHINE, kAddInKey, u"Description"));
    EXPECT_EQ(3u, ReadNumber(HKEY_LOCAL_MACHINE, kAddInKey, u"LoadBehavior"));
    EXPECT_EQ(0u, ReadNumber(HKEY_LOCAL_MACHINE, kAddInKey, u"CommandLineSafe"));

    const std::u16string clsid = u"CLSID\\{B995C6E2-3633-435B-A6FE-CE3F0F8281F3}";
    EXPECT_EQ(u"CTavWordAddinObject Object", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, clsid));
    EXPECT_EQ(u"TavWordAddin.TavWordAddinObject.1", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, clsid + u"\\ProgID"));
    EXPECT_EQ(u"Apartment", ReadText(HKEY_CLASSES_ROOT, clsid + u"\\InprocServer32", u"ThreadingModel"));
    EXPECT_EQ(u"{5B8A2E61-41DB-48C6-9B2E-F27C9EB6ADC0}",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, clsid + u"\\TypeLib"));
    EXPECT_EQ(u"{B995C6E2-3633-435B-A6FE-CE3F0F8281F3}",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kProgId + u"\\CLSID"));
    EXPECT_EQ(u"TavWordAddin.TavWordAddinObject.1", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kProgId + u"\\CurVer"));
    EXPECT_EQ(u"TavWordAddin 1.0 Type Library",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"TypeLib\\{5B8A2E61-41DB-48C6-9B2E-F27C9EB6ADC0}\\1.0"));
    EXPECT_EQ(u"ITavWordAddinObject",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"Interface\\{AAF76AA6-45F9-46FC-9470-7F5201D987B7}"));
    const std::u16string appId = ReadText(HKEY_CLASSES_ROOT, u"AppID\\TavWordAddin.DLL", u"AppID");
    // The AppID key's value names the AppID entry read next; without it the last lookup would be
    // meaningless.
    ASSERT_NE(u"<missing>", appId);
    EXPECT_EQ(u"TavWordAddin", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"AppID\\" + appId));

    // Unregistering takes the add-in key away, so the word processor no longer loads it.
    auto unregisterServer = reinterpret_cast<DllUnregisterServerProc>(
        GetProcAddress(LoadModule("TavWordAddin.so"), "DllUnregisterServer"));
    ASSERT_HR(S_OK, unregisterServer());
    EXPECT_EQ(u"<missing>", ReadText(HKEY_LOCAL_MACHINE, kAddInKey, u"FriendlyName"));
}

TEST_F(LoadedAddIn, TheRunningEntryFollowsConnectionDisconnectionAndQuit)
{
    _ApplicationPtr app = StartWord();
    CComPtr<ITavWordAddinObject> addIn;
    ASSERT_HR(S_OK, RunningAddIn(addIn));

    // QueryInterface: the add-in interface is the object's IDispatch; the host's add-in
    // interface and the class information answer; the event sink is not reachable.
    CComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, addIn->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    // The add-in interface and IDispatch must be the same pointer, which is what lets the host
    // call the add-in's members through Invoke.
    EXPECT_EQ(static_cast<IDispatch*>(addIn.p), dispatch.p);
    CComPtr<_IDTExtensibility2> extensibility;
    ASSERT_HR(S_OK, addIn->QueryInterface(IID__IDTExtensibility2, reinterpret_cast<void**>(&extensibility)));
    CComPtr<IProvideClassInfo> classInfo;
    EXPECT_HR(S_OK, addIn->QueryInterface(IID_IProvideClassInfo, reinterpret_cast<void**>(&classInfo)));
    CComPtr<IUnknown> sink;
    EXPECT_HR(E_NOINTERFACE, addIn->QueryInterface(IID_ApplicationEvents2, reinterpret_cast<void**>(&sink)));

    // A second connection enters nothing twice: one disconnection leaves no entry.
    Custom custom;
    // The host already connected the add-in when the word processor started, so this is a second
    // connection to the same object.
    EXPECT_HR(S_OK, extensibility->OnConnection(app.GetInterfacePtr(), ext_cm_AfterStartup, nullptr, custom.get()));
    // All local references are dropped before the user's unload, so that only the host still holds
    // the object.
    classInfo.Release();
    extensibility.Release();
    dispatch.Release();
    addIn.Release();

    // The user unloads it: the entry goes, and so does its events' subscription, so the
    // events of a new document reach no released object.
    ASSERT_HR(S_OK, AddInEntry(app)->put_Connect(VARIANT_FALSE));
    // After put_Connect(VARIANT_FALSE) the add-in must have left the running object table.
    EXPECT_HR(MK_E_UNAVAILABLE, RunningAddIn(addIn));
    // A new document fires the host's events; it only passes if no subscription still points at
    // the disconnected object. Closing with 0 discards it without a prompt.
    _DocumentPtr doc = app.GetDocuments().Add();
    doc.Close(CComVariant(0));

    // Connecting again must enter the object into the table a second time.
    ASSERT_HR(S_OK, AddInEntry(app)->put_Connect(VARIANT_TRUE));
    ASSERT_HR(S_OK, RunningAddIn(addIn));
    addIn.Release();
    app.GetDocuments().Add();

    Quit(app);
    // Quitting the host disconnects the add-in, which takes its entry away again.
    EXPECT_HR(MK_E_UNAVAILABLE, RunningAddIn(addIn));
}

HRESULT InvokeMember(IDispatch* target, DISPID id, WORD kind, std::vector<CComVariant> args)
{
    // IDispatch expects its arguments last one first, so {a, b} becomes rgvarg [b, a]. The copies
    // are shallow, which works because args is taken by value and owns the values until Invoke
    // returns.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID put = DISPID_PROPERTYPUT;
    // A property put must name its single argument DISPID_PROPERTYPUT, otherwise Invoke rejects
    // the call.
    DISPPARAMS params{reversed.data(), kind == DISPATCH_PROPERTYPUT ? &put : nullptr, static_cast<UINT>(reversed.size()),
                      kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
    CComVariant result;
    UINT argErr = 0;
    return target->Invoke(id, IID_NULL, 0, kind, &params, &result, nullptr, &argErr);
}

TEST_F(LoadedAddIn, TheFourDispatchIdsAnswerInvoke)
{
    _ApplicationPtr app = StartWord();
    _DocumentPtr doc = app.GetDocuments().Add();
    CComPtr<ITavWordAddinObject> addIn;
    ASSERT_HR(S_OK, RunningAddIn(addIn));
    CComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, addIn->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));

    // Dispatch id 1 is the template property, put as a property; ids 2 and 3 are the image and
    // quick report methods, as the wizard's log below shows.
    EXPECT_HR(S_OK, InvokeMember(dispatch, 1, DISPATCH_PROPERTYPUT, {CComVariant(u"/reports/quick.dot")}));
    EXPECT_HR(S_OK, InvokeMember(dispatch, 2, DISPATCH_METHOD, {CComVariant(u"/images/a.img")}));
    EXPECT_HR(S_OK, InvokeMember(dispatch, 3, DISPATCH_METHOD, {}));
    EXPECT_EQ((Lines{"WordApplication application", "LoadTemplate \"/reports/quick.dot\" -1",
                     "AddQRImage \"/images/a.img\"", "CreateQuickReport", "released"}),
              WizardCalls());

    // A report from an object that is no control marks the active document only.
    EXPECT_FALSE(IsIRDocument(doc.GetInterfacePtr()));
    Reporter other({});
    // Id 4 takes the created object as a VT_UNKNOWN variant; a Reporter that answers no interface
    // counts as no control.
    EXPECT_HR(S_OK, InvokeMember(dispatch, 4, DISPATCH_METHOD, {CComVariant(static_cast<IUnknown*>(&other))}));
    EXPECT_TRUE(IsIRDocument(doc.GetInterfacePtr()));

    // Only ids 1 to 4 exist; any other id is refused with DISP_E_MEMBERNOTFOUND.
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, InvokeMember(dispatch, 5, DISPATCH_METHOD, {}));
    dispatch.Release();
    addIn.Release();
    Quit(app);
}

TEST_F(LoadedAddIn, EveryConnectionWritesTheQuotedOpenCommandOfTheQuickReportManager)
{
    // Without an install folder nothing is written.
    {
        // The word processor is made and quit in its own scope, so it has connected and shut down
        // before the registry is read.
        _ApplicationPtr app = StartWord();
        Quit(app);
    }
    EXPECT_EQ(u"<missing>", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kQuickReportCommand));

    // The install folder is read from the machine settings; once it is there, the command is
    // written at the connection made by the next start.
    SetText(HKEY_LOCAL_MACHINE, kMachineSettings, u"Path", u"/opt/Zeltrava/Dovrant 7.0");
    _ApplicationPtr app = StartWord();
    // Both the program's path, which contains a space, and the %1 placeholder are quoted.
    const std::u16string expected = u"\"/opt/Zeltrava/Dovrant 7.0/Kestrum.exe\" \"%1\"";
    EXPECT_EQ(expected, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kQuickReportCommand));

    // A command changed meanwhile is written again at the next connection.
    SetText(HKEY_CLASSES_ROOT, kQuickReportCommand, nullptr, u"/opt/Zeltrava/Dovrant 7.0/Kestrum.exe %1");
    ASSERT_HR(S_OK, AddInEntry(app)->put_Connect(VARIANT_FALSE));
    ASSERT_HR(S_OK, AddInEntry(app)->put_Connect(VARIANT_TRUE));
    EXPECT_EQ(expected, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kQuickReportCommand));
    Quit(app);

    // A folder given with its separator gets no second one.
    SetText(HKEY_LOCAL_MACHINE, kMachineSettings, u"Path", u"/opt/Dovrant/");
    // The trailing separator of "/opt/Dovrant/" is not doubled when the program name is joined to
    // it.
    app = StartWord();
    EXPECT_EQ(u"\"/opt/Dovrant/Kestrum.exe\" \"%1\"", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kQuickReportCommand));
    Quit(app);
}

// --- made in this process -----------------------------------------------------------------------

class AddInObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the word processor is registered here; tests that need the wizard register the
        // double themselves, so the others run with no wizard class registered.
        RegisterModule("QelWord.so");
        // Empties the report functions' log, so each test sees only its own calls.
        reportdouble::Clear();
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&addIn)));
        // The concrete type is reached through the interface pointer to use the test accessors
        // such as IsBusy and Units; addIn keeps the object alive.
        object = static_cast<CTavWordAddinObject*>(addIn.p);
    }
    void TearDown() override
    {
        // Only tests that started a word processor connected the object; it is told of shutdown
        // and then disconnected, in the order the host uses, before the host quits.
        if (app) {
            Custom custom;
            object->OnBeginShutdown(custom.get());
            object->OnDisconnection(ext_dm_HostShutdown, custom.get());
            Quit(app);
        }
        object = nullptr;
        addIn.Release();
        // Discards the wizard double's log so the next test starts with none.
        WizardCalls();
    }

    // A word processor of its own, with one new document, and the object connected to it.
    void Connect()
    {
        app = StartWord();
        doc = app.GetDocuments().Add();
        Custom custom;
        // Connecting to the application itself, not to a document, is what subscribes the events
        // and registers the object as running.
        ASSERT_HR(S_OK, object->OnConnection(app.GetInterfacePtr(), ext_cm_AfterStartup, nullptr, custom.get()));
        // The menu's Quick Insert items are named from the five templates at every
        // connection; what the tests look for comes after.
        EXPECT_EQ((Lines{"ReadQITemplate 1", "ReadQITemplate 2", "ReadQITemplate 3", "ReadQITemplate 4",
                         "ReadQITemplate 5"}),
                  reportdouble::Calls());
        // The five template reads are checked and dropped here, so the tests compare only the
        // calls that follow.
        reportdouble::Clear();
    }

    void AddImages(const std::vector<std::u16string>& images)
    {
        // Empty names are passed in too; the quick report itself leaves them out.
        for (const std::u16string& image : images) ASSERT_HR(S_OK, addIn->AddQRImage(CComBSTR(image.c_str())));
    }

    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    _ApplicationPtr app;
    _DocumentPtr doc;
};

TEST_F(AddInObject, AQuickReportPassesTheTemplateAndOnlyTheNonEmptyImagesThenStartsEmpty)
{
    RegisterModule("QelWizardDouble.so");
    Connect();
    ASSERT_HR(S_OK, addIn->put_QRTemplate(CComBSTR(u"/reports/quick.dot")));
    AddImages({u"/images/a.img", u"", u"/images/b.jpg", u""});
    // The document is marked saved so that the check after the report shows the report changed it.
    doc.PutSaved(VARIANT_TRUE);

    // The image list is handed to the wizard and then emptied, which is why the second request
    // below passes no images.
    ASSERT_HR(S_OK, addIn->CreateQuickReport());
    EXPECT_EQ((Lines{"WordApplication application", "LoadTemplate \"/reports/quick.dot\" -1",
                     "AddQRImage \"/images/a.img\"", "AddQRImage \"/images/b.jpg\"", "CreateQuickReport",
                     "released"}),
              WizardCalls());
    // The report is built while the add-in is busy, and it is not busy afterwards.
    EXPECT_EQ((Lines{"BuildReport \"/reports/quick.dot\" with wizard, busy"}), reportdouble::Calls());
    EXPECT_FALSE(object->IsBusy());
    EXPECT_EQ(VARIANT_FALSE, doc.GetSaved());

    // The second request has no images of its own but keeps the template.
    reportdouble::Clear();
    ASSERT_HR(S_OK, addIn->CreateQuickReport());
    EXPECT_EQ((Lines{"WordApplication application", "LoadTemplate \"/reports/quick.dot\" -1", "CreateQuickReport",
                     "released"}),
              WizardCalls());
    EXPECT_EQ((Lines{"BuildReport \"/reports/quick.dot\" with wizard, busy"}), reportdouble::Calls());
}

TEST_F(AddInObject, AQuickReportWithoutTheWordProcessorStillAsksTheWizard)
{
    RegisterModule("QelWizardDouble.so");
    // Without a connection there is no application and no template, yet the wizard is still
    // created and the report is still built.
    ASSERT_HR(S_OK, addIn->CreateQuickReport());
    EXPECT_EQ((Lines{"WordApplication null", "LoadTemplate \"\" -1", "CreateQuickReport", "released"}), WizardCalls());
    EXPECT_EQ((Lines{"BuildReport \"\" with wizard, busy"}), reportdouble::Calls());
    EXPECT_FALSE(object->IsBusy());
}

TEST_F(AddInObject, WithoutAWizardNothingIsBuiltTheFlagIsClearAndTheImagesAreGone)
{
    Connect();
    AddImages({u"/images/a.img"});
    // With no wizard registered the request still returns S_OK and builds nothing, but the images
    // added before are dropped all the same.
    ASSERT_HR(S_OK, addIn->CreateQuickReport());
    EXPECT_TRUE(reportdouble::Calls().empty());
    EXPECT_FALSE(object->IsBusy());

    // Once the wizard is there, the earlier request's image does not come back.
    RegisterModule("QelWizardDouble.so");
    ASSERT_HR(S_OK, addIn->CreateQuickReport());
    EXPECT_EQ((Lines{"WordApplication application", "LoadTemplate \"\" -1", "CreateQuickReport", "released"}),
              WizardCalls());
}

TEST_F(AddInObject, AReportWhileBusyDoesNothingAndANonControlOnlyMarksTheDocument)
{
    Connect();
    Reporter other({});
    // While busy, a reported object is ignored entirely: the document stays unmarked and the
    // Reporter is not even queried.
    object->SetBusy(true);
    EXPECT_HR(S_OK, addIn->ObjectCreated(&other));
    EXPECT_FALSE(IsIRDocument(doc.GetInterfacePtr()));
    EXPECT_EQ(1u, other.refs());

    object->SetBusy(false);
    EXPECT_HR(S_OK, addIn->ObjectCreated(&other));
    EXPECT_TRUE(IsIRDocument(doc.GetInterfacePtr()));
    // Marking the document leaves the Reporter's count at its starting 1, so any reference taken
    // was released.
    EXPECT_EQ(1u, other.refs());
    // A null object is accepted without error.
    EXPECT_HR(S_OK, addIn->ObjectCreated(nullptr));
}

TEST_F(AddInObject, AReportedControlIsKnownByTheFirstInterfaceItAnswers)
{
    Reporter viewer({IID_IQelIRViewer3});
    Reporter histogram({IID_IQelHistogram3});
    Reporter both({IID_IQelHistogram3, IID_IQelIRViewer3});
    Reporter profile({IID_IQelProfile3});
    Reporter photo({IID_IQelPhoto3});
    Reporter graphs({IID_IQelHistogram3, IID_IQelProfile3});
    Reporter plain({IID_IDispatch});
    // The viewer interface fails with E_UNEXPECTED, which is not E_NOINTERFACE.
    Reporter broken({IID_IQelHistogram3}, &IID_IQelIRViewer3);
    struct Case {
        const char* name;
        IUnknown* object;
        LONG kind;
    } cases[] = {
        {"viewer", &viewer, CTL_VIEWER},
        {"histogram", &histogram, CTL_HISTOGRAM},
        {"viewer first", &both, CTL_VIEWER},
        {"profile", &profile, CTL_PROFILE},
        {"photo", &photo, CTL_PHOTO},
        {"profile before histogram", &graphs, CTL_PROFILE},
        {"no control", &plain, 0},
        // A failing answer ends the questions: the histogram interface is not asked for.
        {"failing answer", &broken, 0},
        {"null", nullptr, 0},
    };
    // The interfaces are asked for in a fixed order: the viewer before the histogram, and the
    // profile before the histogram. A failing answer or a null object gives 0.
    for (const Case& c : cases) EXPECT_EQ(c.kind, CTavWordAddinObject::KindOfReportedControl(c.object)) << c.name;
    // After all the questions each Reporter is back at its starting count of 1, so every reference
    // the classification took was released.
    for (const Reporter* r : {&viewer, &histogram, &both, &profile, &photo, &graphs, &plain, &broken}) EXPECT_EQ(1u, r->refs());
}

TEST_F(AddInObject, CellNamesGiveTheirIndexExactly)
{
    // The index is (row - 1) * 2 + column, with A as 0 and B as 1: B3 gives (3 - 1) * 2 + 1 = 5.
    // Lowercase letters, columns other than A and B, rows above 3, a missing row or any extra
    // character give -1.
    const std::pair<std::u16string, int> cases[] = {
        {u"A1", 0}, {u"B1", 1}, {u"A2", 2}, {u"B2", 3}, {u"A3", 4}, {u"B3", 5},
        {u"a1", -1}, {u"", -1}, {u"C1", -1}, {u"A4", -1}, {u"A1 ", -1}, {u"A", -1},
    };
    for (const auto& [name, index] : cases)
        EXPECT_EQ(index, CTavWordAddinObject::CellNameToIndex(name)) << win::WideToUtf8(name);
}

TEST_F(AddInObject, TheEventsStaySubscribedOnceUntilShutdownOrDisconnection)
{
    Connect();
    EXPECT_TRUE(object->AppEventsSubscribed());
    EXPECT_TRUE(object->IsRegisteredActive());
    Custom custom;
    // A second connection keeps the single subscription rather than adding another.
    ASSERT_HR(S_OK, object->OnConnection(app.GetInterfacePtr(), ext_cm_AfterStartup, nullptr, custom.get()));
    EXPECT_TRUE(object->AppEventsSubscribed());

    ASSERT_HR(S_OK, object->OnBeginShutdown(custom.get()));
    EXPECT_FALSE(object->AppEventsSubscribed());
    // A second shutdown call after the subscription is gone still succeeds.
    ASSERT_HR(S_OK, object->OnBeginShutdown(custom.get()));

    // Connected again, then unloaded by the user without the shutdown call.
    ASSERT_HR(S_OK, object->OnConnection(app.GetInterfacePtr(), ext_cm_AfterStartup, nullptr, custom.get()));
    EXPECT_TRUE(object->AppEventsSubscribed());
    // A user's unload, with no shutdown call before it, must also drop both the subscription and
    // the running entry.
    ASSERT_HR(S_OK, object->OnDisconnection(ext_dm_UserClosed, custom.get()));
    EXPECT_FALSE(object->AppEventsSubscribed());
    EXPECT_FALSE(object->IsRegisteredActive());
    CComPtr<IUnknown> running;
    EXPECT_HR(MK_E_UNAVAILABLE, GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running));
}

TEST_F(AddInObject, TheHostsAddInInterfaceServesItsFiveMembersThroughInvoke)
{
    app = StartWord();
    doc = app.GetDocuments().Add();
    CComPtr<_IDTExtensibility2> extensibility;
    ASSERT_HR(S_OK, addIn->QueryInterface(IID__IDTExtensibility2, reinterpret_cast<void**>(&extensibility)));
    // _IDTExtensibility2 derives from IDispatch; this pointer does not own a reference, and
    // extensibility keeps the object alive.
    IDispatch* dispatch = extensibility;

    // By name, without regard to case.
    const struct {
        const char16_t* name;
        DISPID id;
    } names[] = {{u"OnConnection", 1}, {u"ondisconnection", 2}, {u"OnAddInsUpdate", 3}, {u"OnStartupComplete", 4},
                 {u"ONBEGINSHUTDOWN", 5}};
    for (const auto& n : names) {
        // GetIDsOfNames takes non-const name pointers, hence the casts; the strings are only read.
        LPOLESTR name = const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(n.name));
        DISPID id = 0;
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, 0, &id)) << win::WideToUtf8(n.name);
        EXPECT_EQ(n.id, id) << win::WideToUtf8(n.name);
    }
    LPOLESTR unknown = const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(u"ObjectCreated"));
    DISPID id = 0;
    // Names are looked up only among the host interface's five members, so the add-in's own member
    // is unknown here.
    EXPECT_HR(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, &unknown, 1, 0, &id));

    // The arguments as a late-bound host passes them, last one first.
    Custom custom;
    VARIANT customArg{};
    // The custom argument arrives by reference, and byref points at the SAFEARRAY* itself,
    // matching the SAFEARRAY** parameter.
    customArg.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
    customArg.byref = custom.get();
    auto invoke = [&](DISPID member, std::vector<VARIANT> argsInOrder, UINT* argErr = nullptr) {
        std::vector<VARIANT> reversed(argsInOrder.rbegin(), argsInOrder.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        UINT err = 0;
        const HRESULT hr = dispatch->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &err);
        if (argErr) *argErr = err;
        return hr;
    };
    VARIANT application{};
    application.vt = VT_DISPATCH;
    application.pdispVal = app.GetInterfacePtr();
    VARIANT mode{};
    mode.vt = VT_I4;
    mode.lVal = ext_cm_AfterStartup;
    VARIANT none{};

    // A wrong argument is named and nothing is done.
    VARIANT text{};
    text.vt = VT_BSTR;
    CComBSTR word(u"Word");
    text.bstrVal = word;
    UINT argErr = 99;
    // The arguments are reversed, so the text in the application's place sits at rgvarg index 3,
    // which is what argErr must name.
    EXPECT_HR(DISP_E_TYPEMISMATCH, invoke(1, {text, mode, none, customArg}, &argErr));
    EXPECT_EQ(3u, argErr);
    // Three arguments where OnConnection takes four are refused before any work is done.
    EXPECT_HR(DISP_E_BADPARAMCOUNT, invoke(1, {application, mode, none}));
    // Neither failed call connected the object.
    EXPECT_FALSE(object->IsRegisteredActive());

    // The call that succeeds passes the application as VT_DISPATCH, which is what sets
    // Application() and subscribes the events.
    ASSERT_HR(S_OK, invoke(1, {application, mode, none, customArg}));
    EXPECT_TRUE(object->IsRegisteredActive());
    EXPECT_TRUE(object->AppEventsSubscribed());
    EXPECT_EQ(app.GetInterfacePtr(), object->Application());
    EXPECT_HR(S_OK, invoke(3, {customArg}));
    EXPECT_HR(S_OK, invoke(4, {none}));
    // Id 5, OnBeginShutdown, drops the subscription; id 2, OnDisconnection, then takes the running
    // entry away.
    EXPECT_HR(S_OK, invoke(5, {customArg}));
    EXPECT_FALSE(object->AppEventsSubscribed());
    VARIANT userClosed{};
    userClosed.vt = VT_I4;
    userClosed.lVal = ext_dm_UserClosed;
    EXPECT_HR(S_OK, invoke(2, {userClosed, customArg}));
    EXPECT_FALSE(object->IsRegisteredActive());
    EXPECT_HR(DISP_E_MEMBERNOTFOUND, invoke(6, {}));

    // The platform keeps no type information at run time.
    ITypeInfo* info = nullptr;
    EXPECT_HR(E_NOTIMPL, dispatch->GetTypeInfo(0, 0, &info));
}

TEST_F(AddInObject, AConnectionWithoutTheApplicationInterfaceStillEntersTheTable)
{
    // Handed something that is not the word processor's application: no events, no folders.
    app = StartWord();
    doc = app.GetDocuments().Add();
    Custom custom;
    // A document is handed over where the application is expected.
    ASSERT_HR(S_OK, object->OnConnection(doc.GetInterfacePtr(), ext_cm_AfterStartup, nullptr, custom.get()));
    EXPECT_TRUE(object->IsRegisteredActive());
    EXPECT_FALSE(object->AppEventsSubscribed());
    // Application() stays null because a document does not answer the application interface.
    EXPECT_EQ(nullptr, object->Application());
    ASSERT_HR(S_OK, object->OnDisconnection(ext_dm_UserClosed, custom.get()));
    EXPECT_FALSE(object->IsRegisteredActive());
}

TEST_F(AddInObject, TheUnitsStartFromTheUsersDefaults)
{
    // The object made in SetUp is released because the units are read when an object is created;
    // the user's settings are written first and a new object is made.
    addIn.Release();
    SetText(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", u"TUnit", u"K");
    SetText(HKEY_CURRENT_USER, u"SOFTWARE\\Zeltrava\\Dovrant7.0\\Settings", u"DUnit", u"F");
    ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                      reinterpret_cast<void**>(&addIn)));
    object = static_cast<CTavWordAddinObject*>(addIn.p);
    EXPECT_EQ(2, object->Units().m_tempUnit);
    EXPECT_EQ(1, object->Units().m_distUnit);
}

}  // namespace

namespace {

// The demo as `make demo` runs it, in the test's registry: the first start fills the
// user's folders, the second copies nothing (the program fails otherwise).
TEST(AddInDemo, TheFirstStartFillsTheUsersFoldersAndTheSecondCopiesNothing)
{
    qeltest::TempDir dir;
    // The demo program takes the folder it works in as its only argument; an exit code of 0 means
    // its own second start copied nothing.
    ASSERT_EQ(0, qeltest::RunProgram("addindemo", {dir.path().string()}));
    const std::filesystem::path user = dir / "addin" / "user";
    for (const char* file : {"Documents/Zeltrava Dovrant 7.0/Images/warm-spot.img",
                             "Documents/Zeltrava Dovrant 7.0/Images/three-frames.seq",
                             "Documents/Zeltrava Dovrant 7.0/Palette/glow.pal", "Templates/IR/Report.dot"})
        EXPECT_TRUE(std::filesystem::exists(user / file)) << file;
    // Only some files are copied: the text file that sits among the demo's images is not.
    EXPECT_FALSE(std::filesystem::exists(user / "Documents/Zeltrava Dovrant 7.0/Images/notes.txt"));
}

}  // namespace
