// The report wizard object as its client meets it: QelWizards.so registered into the test's
// registry and created through CoCreateInstance, reached by vtable and by IDispatch::Invoke;
// and made in this process from the wizard's library where a test fills the sheet by hand to
// reach answers that no template gives (a page whose number of places disagrees with its
// items, say).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "QelWizards.h"
#include "QelWordWizard.h"
#include "RegistryTree.h"
#include "TemplateBuilder.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "TemplateReader.h"
#include "WizardPages.h"
#include "WizardSheet.h"
#include "com/atl.h"
#include "testing/support.h"
#include "testing/uitest.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/text.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

const std::u16string kClsid = u"{6F93FA84-1C91-4E15-A140-F7161C37B860}";
const std::u16string kLibid = u"{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}";
// Resource id of the text GetVersion must answer.
constexpr UINT kVersionString = 5095;

using DllEntry = HRESULT (*)();

// Loads a module from the test binaries' folder and answers null when it cannot. The caller frees
// the handle.
HMODULE LoadModule(const char* name)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / name).string());
    return LoadLibraryW(path.c_str());
}

// Calls a parameterless export such as DllRegisterServer and frees the module afterwards. A
// missing module or missing export answers E_FAIL.
HRESULT CallEntry(const char* module, const char* entry)
{
    HMODULE handle = LoadModule(module);
    if (!handle) return E_FAIL;
    auto fn = reinterpret_cast<DllEntry>(GetProcAddress(handle, entry));
    const HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(handle);
    return hr;
}

// The server's path as registry values hold it. RegistryTree replaces it with "<module>".
std::string ModulePath() { return (qeltest::BinDir() / "QelWizards.so").string(); }

// A null BSTR reads as "(null)", so it never equals an empty answer.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(u"(null)"); }

// A text of the resource library as the build holds it.
std::u16string ResourceText(UINT id)
{
    // Without the library the answer is a marker text, so a comparison fails visibly. Texts longer
    // than the 1023 units the buffer takes are cut short.
    HMODULE resources = LoadModule("TavResources.so");
    if (!resources) return u"<no resource library>";
    WCHAR text[1024] = {};
    const int length = LoadStringW(resources, id, text, 1024);
    FreeLibrary(resources);
    // LoadStringW gives 0 for an unknown id, which yields an empty text.
    return std::u16string(text, static_cast<size_t>(std::max(length, 0)));
}

// ---------------------------------------------------------------------------------------
// Registration

TEST(WizardRegistration, RegisteringTwiceLeavesExactlyTheClassTree)
{
    // Registering twice must still leave each line below exactly once.
    ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllRegisterServer"));
    ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllRegisterServer"));

    // Each line is a key path under HKEY_CLASSES_ROOT or "key|name=value", with @ for the default
    // value.
    const std::vector<std::string> tree = comtest::RegistryTree(HKEY_CLASSES_ROOT, u"", ModulePath(), "<module>");
    const std::vector<std::string> expected = [] {
        std::vector<std::string> lines = {
            "",
            ".irw",
            ".irw|@=CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}",
            "CLSID",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}|@=QelWordWizard Class",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\DefaultIcon",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\DefaultIcon|@=<module>,0",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\InprocServer32",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\InprocServer32|@=<module>",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\InprocServer32|ThreadingModel=Apartment",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\ProgID",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\ProgID|@=QelWizards.QelWordWizard.1",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\Programmable",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\TypeLib",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\TypeLib|@={1BA7C6A3-8432-47CE-8D39-37AA4116B48F}",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\VersionIndependentProgID",
            "CLSID\\{6F93FA84-1C91-4E15-A140-F7161C37B860}\\VersionIndependentProgID|@=QelWizards.QelWordWizard",
            "QelWizards.QelWordWizard",
            "QelWizards.QelWordWizard|@=QelWordWizard Class",
            "QelWizards.QelWordWizard\\CLSID",
            "QelWizards.QelWordWizard\\CLSID|@={6F93FA84-1C91-4E15-A140-F7161C37B860}",
            "QelWizards.QelWordWizard\\CurVer",
            "QelWizards.QelWordWizard\\CurVer|@=QelWizards.QelWordWizard.1",
            "QelWizards.QelWordWizard.1",
            "QelWizards.QelWordWizard.1|@=QelWordWizard Class",
            "QelWizards.QelWordWizard.1\\CLSID",
            "QelWizards.QelWordWizard.1\\CLSID|@={6F93FA84-1C91-4E15-A140-F7161C37B860}",
            // The type library and its interfaces, as every server of the system registers
            // them.
            "TypeLib",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}\\1.0",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}\\1.0|@=QelWizards 1.0 Type Library",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}\\1.0\\0",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}\\1.0\\0\\win32",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}\\1.0\\0\\win32|@=<module>",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}\\1.0\\FLAGS",
            "TypeLib\\{1BA7C6A3-8432-47CE-8D39-37AA4116B48F}\\1.0\\FLAGS|@=0",
            "Interface",
        };
        // Each of the three interfaces adds its key, its name, and its TypeLib key with the
        // library id and version.
        for (const auto& [iid, name] : {std::pair{"{E6BA0A87-9FB1-45B7-856D-002AE581A20A}", "IQelWordWizard"},
                                        std::pair{"{59926241-E7D1-4D4C-82FF-3D5029F556F9}", "IQelWordWizard2"},
                                        std::pair{"{395D2A0B-3671-4DE6-A0BE-2A5862E12AAF}", "_IQelWordWizardEvents"}}) {
            const std::string key = std::string("Interface\\") + iid;
            lines.push_back(key);
            lines.push_back(key + "|@=" + name);
            lines.push_back(key + "\\TypeLib");
            lines.push_back(key + "\\TypeLib|@={1BA7C6A3-8432-47CE-8D39-37AA4116B48F}");
            lines.push_back(key + "\\TypeLib|Version=1.0");
        }
        // Sorted, since the comparison expects the tree's lines in sorted order.
        std::sort(lines.begin(), lines.end());
        return lines;
    }();
    EXPECT_EQ(expected, tree);
}

TEST(WizardRegistration, UnregisteringKeepsTheClassesKeyAndRemovesTheRest)
{
    ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllRegisterServer"));
    ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllUnregisterServer"));
    const std::vector<std::string> tree = comtest::RegistryTree(HKEY_CLASSES_ROOT, u"");
    // The CLSID key itself stays after unregistering.
    EXPECT_NE(tree.end(), std::find(tree.begin(), tree.end(), "CLSID"));
    for (const std::string& line : tree) {
        // No line may still mention the class id, the ProgID, the extension or the library id.
        EXPECT_EQ(std::string::npos, line.find("6F93FA84")) << line;
        EXPECT_EQ(std::string::npos, line.find("QelWizards")) << line;
        EXPECT_EQ(std::string::npos, line.find(".irw")) << line;
        EXPECT_EQ(std::string::npos, line.find("1BA7C6A3")) << line;
    }
    // A second unregistration finds nothing to remove and still succeeds.
    EXPECT_HR(S_OK, CallEntry("QelWizards.so", "DllUnregisterServer"));
}

// A wizard file's extension names the class, whose icon is the module's first icon group.
TEST(WizardRegistration, WizardFilesShowTheServersIcon)
{
    ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllRegisterServer"));
    const std::u16string classKey = qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u".irw");
    EXPECT_EQ(u"CLSID\\" + kClsid, classKey);
    EXPECT_EQ(win::Utf8ToWide(ModulePath()) + u",0",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, classKey + u"\\DefaultIcon"));
    // The ",0" of DefaultIcon refers to the module's first icon group, which the module must have.
    EXPECT_TRUE(qeltest::ModuleHasFirstIconGroup(ModulePath()));
}

// ---------------------------------------------------------------------------------------
// Calls by vtable and by Invoke

// An argument list in declared order; Invoke takes it reversed.
HRESULT Invoke(IDispatch* dispatch, DISPID id, WORD flags, std::vector<CComVariant> args, VARIANT* result)
{
    // DISPPARAMS takes arguments last first. The copies are bitwise, so args owns their contents
    // and keeps them alive until Invoke returns.
    std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{};
    params.rgvarg = reversed.empty() ? nullptr : reversed.data();
    params.cArgs = static_cast<UINT>(reversed.size());
    // A property put needs exactly one named argument, DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    UINT argErr = 0;
    return dispatch->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, &argErr);
}

using AccessorFn = std::function<HRESULT(IQelWordWizard2*, const std::vector<LONG>&, std::u16string&)>;

// One accessor, called both ways; the answer as text ("7", "-1" or the string itself).
struct Accessor {
    // dispid and kind drive the Invoke call. vtable calls the same member directly.
    const char* name;
    DISPID dispid;
    WORD kind;
    AccessorFn vtable;
};

// The answer as text; a number's out variable starts at a value no accessor gives, so an
// answer left unwritten shows.
HRESULT Answer(HRESULT hr, LONG value, std::u16string& out)
{
    out = win::Utf8ToWide(std::to_string(value));
    return hr;
}

HRESULT Answer(HRESULT hr, BSTR value, std::u16string& out)
{
    out = Text(value);
    // The BSTR is freed once copied; the caller owns it.
    SysFreeString(value);
    return hr;
}

template <class Out>
Out Sentinel()
{
    // 0x55AA is 21930, which no accessor answers. A BSTR starts null and reads as "(null)".
    if constexpr (std::is_same_v<Out, LONG>) return 0x55AA;
    return Out{};
}

template <class I, class Out>
AccessorFn Call(HRESULT (STDMETHODCALLTYPE I::*member)(Out*))
{
    // One overload per arity. Arguments are taken with at(), so a case with too few arguments
    // throws std::out_of_range instead of reading past the vector.
    return [member](IQelWordWizard2* w, const std::vector<LONG>&, std::u16string& out) {
        Out v = Sentinel<Out>();
        const HRESULT hr = (w->*member)(&v);
        return Answer(hr, v, out);
    };
}

template <class I, class Out>
AccessorFn Call(HRESULT (STDMETHODCALLTYPE I::*member)(LONG, Out*))
{
    return [member](IQelWordWizard2* w, const std::vector<LONG>& a, std::u16string& out) {
        Out v = Sentinel<Out>();
        const HRESULT hr = (w->*member)(a.at(0), &v);
        return Answer(hr, v, out);
    };
}

template <class I, class Out>
AccessorFn Call(HRESULT (STDMETHODCALLTYPE I::*member)(LONG, LONG, Out*))
{
    return [member](IQelWordWizard2* w, const std::vector<LONG>& a, std::u16string& out) {
        Out v = Sentinel<Out>();
        const HRESULT hr = (w->*member)(a.at(0), a.at(1), &v);
        return Answer(hr, v, out);
    };
}

template <class I, class Out>
AccessorFn Call(HRESULT (STDMETHODCALLTYPE I::*member)(LONG, LONG, LONG, Out*))
{
    return [member](IQelWordWizard2* w, const std::vector<LONG>& a, std::u16string& out) {
        Out v = Sentinel<Out>();
        const HRESULT hr = (w->*member)(a.at(0), a.at(1), a.at(2), &v);
        return Answer(hr, v, out);
    };
}

const std::vector<Accessor>& Accessors()
{
    // The dispids must match the type library. Some are checked through GetIDsOfNames below.
    static const std::vector<Accessor> table = {
        {"NumOfReportPages", 4, DISPATCH_PROPERTYGET, Call(&IQelWordWizard::get_NumOfReportPages)},
        {"NumOfTemplatePages", 5, DISPATCH_PROPERTYGET, Call(&IQelWordWizard::get_NumOfTemplatePages)},
        {"GetStartOfPage", 6, DISPATCH_METHOD, Call(&IQelWordWizard::GetStartOfPage)},
        {"GetEndOfPage", 7, DISPATCH_METHOD, Call(&IQelWordWizard::GetEndOfPage)},
        {"GetReportPageOrigin", 8, DISPATCH_METHOD, Call(&IQelWordWizard::GetReportPageOrigin)},
        {"GetNumOfIROnPage", 9, DISPATCH_METHOD, Call(&IQelWordWizard::GetNumOfIROnPage)},
        {"GetIRPath", 10, DISPATCH_METHOD, Call(&IQelWordWizard::GetIRPath)},
        {"GetNumOfPhotosOnPage", 11, DISPATCH_METHOD, Call(&IQelWordWizard::GetNumOfPhotosOnPage)},
        {"GetPhotoPath", 12, DISPATCH_METHOD, Call(&IQelWordWizard::GetPhotoPath)},
        {"GetNumberOfBuiltInDocProps", 14, DISPATCH_METHOD, Call(&IQelWordWizard::GetNumberOfBuiltInDocProps)},
        {"GetBuiltInDocPropType", 15, DISPATCH_METHOD, Call(&IQelWordWizard::GetBuiltInDocPropType)},
        {"GetBuiltInDocPropValue", 16, DISPATCH_METHOD, Call(&IQelWordWizard::GetBuiltInDocPropValue)},
        {"GetNumberOfCustomDocProps", 17, DISPATCH_METHOD, Call(&IQelWordWizard::GetNumberOfCustomDocProps)},
        {"GetCustomDocPropName", 18, DISPATCH_METHOD, Call(&IQelWordWizard::GetCustomDocPropName)},
        {"GetCustomDocPropValue", 19, DISPATCH_METHOD, Call(&IQelWordWizard::GetCustomDocPropValue)},
        {"GetNumberOfTextComments", 20, DISPATCH_METHOD, Call(&IQelWordWizard::GetNumberOfTextComments)},
        {"GetTextCommentLabel", 21, DISPATCH_METHOD, Call(&IQelWordWizard::GetTextCommentLabel)},
        {"GetTextCommentValue", 22, DISPATCH_METHOD, Call(&IQelWordWizard::GetTextCommentValue)},
        {"GetNumOfIROnTemplatePage", 23, DISPATCH_METHOD, Call(&IQelWordWizard::GetNumOfIROnTemplatePage)},
        {"GetNumOfPhotosOnTemplatePage", 24, DISPATCH_METHOD, Call(&IQelWordWizard::GetNumOfPhotosOnTemplatePage)},
        {"TemplateName", 28, DISPATCH_PROPERTYGET, Call(&IQelWordWizard2::get_TemplateName)},
    };
    return table;
}

const Accessor& Find(const std::string& name)
{
    for (const Accessor& a : Accessors()) {
        if (name == a.name) return a;
    }
    // An unknown name throws, so a misspelt case fails the test.
    throw std::logic_error("no accessor " + name);
}

// A row of the accessor table: a call and the answer both ways must give.
struct Case {
    const char* accessor;
    std::vector<LONG> args;
    std::u16string expected;
};

std::u16string VariantText(const VARIANT& v)
{
    // A result of any other type shows as "<vt N>" and so never equals an expected text.
    if (v.vt == VT_BSTR) return Text(v.bstrVal);
    if (v.vt == VT_I4) return win::Utf8ToWide(std::to_string(v.lVal));
    return u"<vt " + win::Utf8ToWide(std::to_string(v.vt)) + u">";
}

void CheckCases(IQelWordWizard2* wizard, const std::vector<Case>& cases)
{
    CComQIPtr<IDispatch> dispatch(wizard);
    // An ASSERT here only returns from CheckCases; the calling test goes on.
    ASSERT_TRUE(dispatch);
    for (const Case& c : cases) {
        const Accessor& a = Find(c.accessor);
        std::string call = std::string(c.accessor) + "(";
        // Builds a trace such as "GetIRPath(1, 2)".
        for (size_t i = 0; i < c.args.size(); ++i) call += (i ? ", " : "") + std::to_string(c.args[i]);
        call += ")";
        SCOPED_TRACE(call);
        std::u16string answer;
        EXPECT_HR(S_OK, a.vtable(wizard, c.args, answer));
        EXPECT_EQ(win::WideToUtf8(c.expected), win::WideToUtf8(answer)) << call << " by vtable";

        std::vector<CComVariant> args;
        // The int constructor makes each argument a VT_I4.
        for (LONG v : c.args) args.emplace_back(static_cast<int>(v));
        CComVariant result;
        EXPECT_HR(S_OK, Invoke(dispatch, a.dispid, a.kind, args, &result));
        EXPECT_EQ(win::WideToUtf8(c.expected), win::WideToUtf8(VariantText(result))) << call << " by Invoke";
    }
}

// Every accessor of a wizard with nothing loaded answers "nothing there".
const std::vector<Case> kEmptyWizard = {
    {"NumOfReportPages", {}, u"0"},
    {"NumOfTemplatePages", {}, u"0"},
    {"GetStartOfPage", {1}, u"-1"},
    {"GetEndOfPage", {1}, u"-1"},
    {"GetReportPageOrigin", {1}, u"0"},
    {"GetNumOfIROnPage", {1}, u"-1"},
    {"GetIRPath", {1, 1}, u""},
    {"GetNumOfPhotosOnPage", {1}, u"0"},
    {"GetPhotoPath", {1, 1}, u""},
    {"GetNumberOfBuiltInDocProps", {}, u"0"},
    {"GetBuiltInDocPropType", {1}, u"-1"},
    {"GetBuiltInDocPropValue", {1}, u""},
    {"GetNumberOfCustomDocProps", {}, u"0"},
    {"GetCustomDocPropName", {1}, u""},
    {"GetCustomDocPropValue", {1}, u""},
    {"GetNumberOfTextComments", {1, 1}, u"0"},
    {"GetTextCommentLabel", {1, 1, 1}, u""},
    {"GetTextCommentValue", {1, 1, 1}, u""},
    {"GetNumOfIROnTemplatePage", {1}, u"0"},
    {"GetNumOfPhotosOnTemplatePage", {1}, u"0"},
    {"TemplateName", {}, u""},
};

class WizardObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both servers are registered before every test, since Create goes through the registry.
        ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllRegisterServer"));
        ASSERT_HR(S_OK, CallEntry("QELSDK.so", "DllRegisterServer"));
    }

    CComPtr<IQelWordWizard2> Create()
    {
        CLSID clsid{};
        // The ProgID must resolve to the class id of the header.
        EXPECT_HR(S_OK, CLSIDFromProgID(u"QelWizards.QelWordWizard", &clsid));
        EXPECT_TRUE(clsid == CLSID_QelWordWizard);
        CComPtr<IUnknown> unknown;
        EXPECT_HR(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
        CComPtr<IQelWordWizard2> wizard;
        // The query runs only if creation succeeded. Otherwise null is returned and the test's
        // ASSERT stops it.
        if (unknown) EXPECT_HR(S_OK, unknown->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)));
        return wizard;
    }

    qeltest::StrictScript script;
};

TEST_F(WizardObjectTest, OneObjectAnswersBothInterfacesAndDispatch)
{
    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    CComPtr<IUnknown> identity;
    // By COM's identity rule, IUnknown queried from any interface of one object must give the same
    // pointer.
    ASSERT_HR(S_OK, wizard->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    for (const IID* iid : {&IID_IQelWordWizard, &IID_IQelWordWizard2, &IID_IDispatch}) {
        CComPtr<IUnknown> answered;
        ASSERT_HR(S_OK, wizard->QueryInterface(*iid, reinterpret_cast<void**>(&answered)));
        CComPtr<IUnknown> again;
        ASSERT_HR(S_OK, answered->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
        EXPECT_EQ(identity.p, again.p);
    }
    // The declared source has no events: the container offers no connection point.
    CComQIPtr<IConnectionPointContainer> container(wizard.p);
    ASSERT_TRUE(container);
    CComPtr<IConnectionPoint> point;
    // The declared event interface has no connection point, and point stays null.
    EXPECT_HR(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID__IQelWordWizardEvents, &point));
    EXPECT_FALSE(point);
    CComPtr<IEnumConnectionPoints> points;
    ASSERT_HR(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* first = nullptr;
    // fetched starts at 7, so a Next that does not write it fails the check.
    ULONG fetched = 7;
    EXPECT_HR(S_FALSE, points->Next(1, &first, &fetched));
    EXPECT_EQ(0u, fetched);
}

TEST_F(WizardObjectTest, DispatchNamesAreTheInterfacesMembers)
{
    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    const std::vector<std::pair<const char16_t*, DISPID>> names = {
        {u"ShowWizard", 1},       {u"WordApplication", 2},  {u"LoadTemplate", 3},     {u"NumOfReportPages", 4},
        {u"GetVersion", 13},      {u"ImportEnabled", 25},   {u"AddQRImage", 26},      {u"CreateQuickReport", 27},
        {u"TemplateName", 28},    {u"GetNumOfPhotosOnTemplatePage", 24},
    };
    for (const auto& [name, expected] : names) {
        LPOLESTR text = const_cast<LPOLESTR>(name);
        DISPID id = 0;
        SCOPED_TRACE(win::WideToUtf8(name));
        EXPECT_HR(S_OK, wizard->GetIDsOfNames(IID_NULL, &text, 1, 0, &id));
        EXPECT_EQ(expected, id) << win::WideToUtf8(name);
    }
}

TEST_F(WizardObjectTest, EveryAccessorOfAnEmptyWizardAnswersNothingThere)
{
    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    CheckCases(wizard, kEmptyWizard);
}

// ShowWizard before a template was loaded answers false at once and shows nothing (the
// strict script has no step for a sheet); only the low 16 bits of the variable change.
TEST_F(WizardObjectTest, ShowWizardBeforeALoadAnswersFalseInTheLow16BitsAndShowsNothing)
{
    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    // 0x1234FFFF becomes 0x12340000: false is written into the low 16 bits, and the high ones
    // stay.
    BOOL result = static_cast<BOOL>(0x1234FFFF);
    EXPECT_HR(S_OK, wizard->ShowWizard(&result));
    EXPECT_EQ(static_cast<BOOL>(0x12340000), result);

    // By Invoke, the variable is the caller's, by reference.
    CComQIPtr<IDispatch> dispatch(wizard.p);
    LONG byRef = static_cast<LONG>(0x7FFFFFFF);
    CComVariant arg;
    arg.vt = VT_BYREF | VT_I4;
    arg.plVal = &byRef;
    EXPECT_HR(S_OK, Invoke(dispatch, 1, DISPATCH_METHOD, {arg}, nullptr));
    // 0x7FFFFFFF becomes 0x7FFF0000 through the reference, the same low-16-bit write.
    EXPECT_EQ(0x7FFF0000, byRef);
    // Emptied so the variant no longer refers to byRef when it is destroyed.
    arg.vt = VT_EMPTY;

    // A name the wizard cannot read leaves it unloaded: still false, still no window.
    CComBSTR missing(u"/no/such/template.dot");
    // A template that cannot be read still answers S_OK.
    EXPECT_HR(S_OK, wizard->LoadTemplate(missing, 0));
    result = -1;
    EXPECT_HR(S_OK, wizard->ShowWizard(&result));
    // -1 becomes 0xFFFF0000.
    EXPECT_EQ(static_cast<BOOL>(0xFFFF0000), result);
}

// Out pointers: only GetVersion, TemplateName and CreateQuickReport refuse a null one; every
// other method returns S_OK without doing anything.
TEST_F(WizardObjectTest, NullOutPointers)
{
    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    EXPECT_HR(E_POINTER, wizard->GetVersion(nullptr));
    EXPECT_HR(E_POINTER, wizard->get_TemplateName(nullptr));
    EXPECT_HR(E_POINTER, wizard->CreateQuickReport(nullptr));
    EXPECT_HR(S_OK, wizard->ShowWizard(nullptr));
    EXPECT_HR(S_OK, wizard->get_NumOfReportPages(nullptr));
    EXPECT_HR(S_OK, wizard->get_NumOfTemplatePages(nullptr));
    EXPECT_HR(S_OK, wizard->GetStartOfPage(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetEndOfPage(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetReportPageOrigin(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetNumOfIROnPage(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetIRPath(1, 1, nullptr));
    EXPECT_HR(S_OK, wizard->GetNumOfPhotosOnPage(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetPhotoPath(1, 1, nullptr));
    EXPECT_HR(S_OK, wizard->GetNumberOfBuiltInDocProps(nullptr));
    EXPECT_HR(S_OK, wizard->GetBuiltInDocPropType(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetBuiltInDocPropValue(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetNumberOfCustomDocProps(nullptr));
    EXPECT_HR(S_OK, wizard->GetCustomDocPropName(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetCustomDocPropValue(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetNumberOfTextComments(1, 1, nullptr));
    EXPECT_HR(S_OK, wizard->GetTextCommentLabel(1, 1, 1, nullptr));
    EXPECT_HR(S_OK, wizard->GetTextCommentValue(1, 1, 1, nullptr));
    EXPECT_HR(S_OK, wizard->GetNumOfIROnTemplatePage(1, nullptr));
    EXPECT_HR(S_OK, wizard->GetNumOfPhotosOnTemplatePage(1, nullptr));

    // By Invoke without a result variant the answer is dropped, not refused.
    CComQIPtr<IDispatch> dispatch(wizard.p);
    // GetIRPath (10) and GetVersion (13) by Invoke with no result variant both answer S_OK.
    EXPECT_HR(S_OK, Invoke(dispatch, 10, DISPATCH_METHOD, {CComVariant(1), CComVariant(1)}, nullptr));
    EXPECT_HR(S_OK, Invoke(dispatch, 13, DISPATCH_METHOD, {}, nullptr));
}

TEST_F(WizardObjectTest, VersionIsTheResourceLibrarysText)
{
    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    BSTR version = nullptr;
    ASSERT_HR(S_OK, wizard->GetVersion(&version));
    EXPECT_EQ(ResourceText(kVersionString), Text(version));
    EXPECT_FALSE(Text(version).empty());
    SysFreeString(version);
}

TEST_F(WizardObjectTest, AQuickReportWithoutImagesAnswersCode35)
{
    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    // 77 is set first so an answer left unwritten shows.
    LONG error = 77;
    EXPECT_HR(S_OK, wizard->CreateQuickReport(&error));
    EXPECT_EQ(35, error);
}

// ---------------------------------------------------------------------------------------
// The word processor handed over

TEST_F(WizardObjectTest, WordApplicationShowsAndActivatesTheWordProcessor)
{
    // Registers the word processor's server so that the Word.Application ProgID resolves.
    ASSERT_HR(S_OK, CallEntry("QelWord.so", "DllRegisterServer"));
    CLSID wordClsid{};
    ASSERT_HR(S_OK, CLSIDFromProgID(u"Word.Application", &wordClsid));
    CComPtr<IUnknown> word;
    ASSERT_HR(S_OK, CoCreateInstance(wordClsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&word)));
    Word::_ApplicationPtr app(word.p);
    // Starts hidden so that put_WordApplication making it visible shows.
    app.PutVisible(VARIANT_FALSE);

    CComPtr<IQelWordWizard2> wizard = Create();
    ASSERT_TRUE(wizard);
    // Null and an object that is no word processor change nothing.
    EXPECT_HR(S_OK, wizard->put_WordApplication(nullptr));
    // The wizard itself serves as an object that is no word processor.
    EXPECT_HR(S_OK, wizard->put_WordApplication(wizard));
    EXPECT_FALSE(app.GetVisible());

    EXPECT_HR(S_OK, wizard->put_WordApplication(word));
    EXPECT_TRUE(app.GetVisible());
    CComQIPtr<Word::IWordStandInTest> test(word.p);
    ASSERT_TRUE(test);
    BSTR trace = nullptr;
    ASSERT_HR(S_OK, test->Trace(&trace));
    // The test interface's trace must record that the application was activated.
    EXPECT_NE(std::u16string::npos, Text(trace).find(u"activate app"));
    SysFreeString(trace);
    CComVariant save(0);
    // Quits without saving, so the word processor does not stay open.
    EXPECT_HR(S_OK, app->Quit(&save, nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------
// On a template made by the template builder, read through the word processor

// Two cover pages, a page with two viewers (one holding a commented image), a photo and a
// result table, a page with a viewer and two photos, a closing page; two custom properties
// and a title.
class WizardOnATemplate : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // && stops at the first failure, so the wizard is not registered when the template servers
        // could not be.
        registered_ = wizardtest::RegisterTemplateServers() &&
                      SUCCEEDED(CallEntry("QelWizards.so", "DllRegisterServer"));
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "the servers could not be registered";
        // An image file carrying two comments; a later test stores it as an IR path.
        image = wizardtest::WriteCommentedImage(dir.path(), {{"Location", "Roof"}, {"Object", "Pump 4"}});
        b.text(u"Cover").pageBreak().text(u"Contents").pageBreak();
        // Third page: two viewers, a photo and a result table. The fourth page has a viewer and
        // two photos.
        b.viewer({{"Location", "Roof"}, {"Object", "Pump 4"}}).viewer({}, false).photo().resultTable().pageBreak();
        b.viewer({{"Location", "Hall"}}).photo().photo().pageBreak();
        b.text(u"Closing");
        b.customProperty(u"Customer", CComVariant(u"Acme"))
            .customProperty(u"Inspector", CComVariant(u"J. Vale"))
            .builtInProperty(u"Title", u"Survey");
        path = b.save("survey.dot");
        // Counted after the save, so TearDown catches only documents the test itself left open.
        documentsBefore = b.app().GetDocuments().GetCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(documentsBefore, b.app().GetDocuments().GetCount()) << "a template was left open";
    }

    CComPtr<IQelWordWizard2> Loaded(const std::u16string& file)
    {
        CComPtr<IUnknown> unknown;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_QelWordWizard, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&unknown)));
        CComPtr<IQelWordWizard2> wizard;
        if (!unknown) return wizard;
        EXPECT_HR(S_OK, unknown->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)));
        EXPECT_HR(S_OK, wizard->put_WordApplication(b.app().GetInterfacePtr()));
        // Import is turned off before every load.
        EXPECT_HR(S_OK, wizard->put_ImportEnabled(0));
        CComBSTR name(file);
        // Flag 0 reads the name as a template or, as a later test shows, as a wizard file.
        EXPECT_HR(S_OK, wizard->LoadTemplate(name, 0));
        return wizard;
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    wizardtest::TemplateBuilder b{dir.path()};
    std::u16string image;
    std::u16string path;
    long documentsBefore = 0;
    qeltest::StrictScript script;
};

TEST_F(WizardOnATemplate, TheTemplatesPagesPlacesAndPropertiesAnswerInRangeAndOutOfRange)
{
    CComPtr<IQelWordWizard2> wizard = Loaded(path);
    ASSERT_TRUE(wizard);

    // The page ranges as the template reader finds them in the same template.
    CTemplateReader reader;
    reader.wordApp = b.app().GetInterfacePtr();
    // The reader reads the same template independently; its page ranges become the expected start
    // and end answers.
    reader.ReadTemplate(path, false);
    ASSERT_EQ(5u, reader.allPages.size());
    auto number = [](LONG v) { return win::Utf8ToWide(std::to_string(v)); };

    std::vector<Case> cases = {
        {"TemplateName", {}, reader.templateName},
        {"NumOfTemplatePages", {}, u"5"},
        {"GetStartOfPage", {0}, u"-1"},
        {"GetStartOfPage", {6}, u"-1"},
        {"GetEndOfPage", {0}, u"-1"},
        {"GetEndOfPage", {6}, u"-1"},
        {"GetNumOfIROnTemplatePage", {1}, u"0"},
        {"GetNumOfIROnTemplatePage", {3}, u"2"},
        {"GetNumOfIROnTemplatePage", {4}, u"1"},
        {"GetNumOfIROnTemplatePage", {0}, u"0"},
        {"GetNumOfIROnTemplatePage", {6}, u"0"},
        {"GetNumOfPhotosOnTemplatePage", {3}, u"1"},
        {"GetNumOfPhotosOnTemplatePage", {4}, u"2"},
        {"GetNumOfPhotosOnTemplatePage", {5}, u"0"},
        {"GetNumOfPhotosOnTemplatePage", {6}, u"0"},
        {"GetNumberOfCustomDocProps", {}, u"2"},
        {"GetCustomDocPropName", {1}, u"Customer"},
        {"GetCustomDocPropValue", {1}, u"Acme"},
        {"GetCustomDocPropName", {2}, u"Inspector"},
        {"GetCustomDocPropValue", {2}, u"J. Vale"},
        {"GetCustomDocPropName", {3}, u""},
        {"GetNumberOfBuiltInDocProps", {}, u"6"},
        {"GetBuiltInDocPropType", {1}, u"1"},
        {"GetBuiltInDocPropValue", {1}, u"Survey"},
        {"GetBuiltInDocPropType", {6}, u"21"},
        {"GetBuiltInDocPropType", {7}, u"-1"},
        {"GetBuiltInDocPropType", {0}, u"-1"},
        // No report page before the wizard ran.
        {"NumOfReportPages", {}, u"0"},
        {"GetReportPageOrigin", {1}, u"0"},
        {"GetNumOfIROnPage", {1}, u"-1"},
        {"GetNumOfPhotosOnPage", {1}, u"0"},
    };
    for (LONG n = 1; n <= 5; ++n) {
        // Page numbers are 1-based: page n is allPages[n - 1].
        cases.push_back({"GetStartOfPage", {n}, number(reader.allPages[static_cast<size_t>(n - 1)]->start)});
        cases.push_back({"GetEndOfPage", {n}, number(reader.allPages[static_cast<size_t>(n - 1)]->end)});
    }
    CheckCases(wizard, cases);
    EXPECT_FALSE(reader.templateName.empty());
    // The first page starts at 0, and page 4 starts after page 3, so the ranges are not all equal.
    EXPECT_EQ(0, reader.allPages[0]->start);
    EXPECT_LT(reader.allPages[2]->start, reader.allPages[3]->start);
}

// The user walks the wizard: no Back and a greyed Finish on the welcome page, a property
// edited in place, Finish. The client then reads the edited value, and the report holds the
// template's two leading header pages and its trailing one.
TEST_F(WizardOnATemplate, APropertyEditedInTheScriptedWizardReachesTheClient)
{
    CComPtr<IQelWordWizard2> wizard = Loaded(path);
    ASSERT_TRUE(wizard);
    // OpusApp is the class name of the word processor's main window, which must own the sheet.
    HWND word = FindWindowW(u"OpusApp", nullptr);
    ASSERT_TRUE(word);
    std::vector<WORD> pages;
    script.sheet([&](win::ui::Sheet& s) {
        // Pending messages are handled before the sheet is read.
        win::ui::PumpMessages();
        EXPECT_EQ(word, GetWindow(s.hwnd(), GW_OWNER));
        pages.push_back(s.page().templateId());
        EXPECT_EQ(static_cast<UINT>(PSWIZB_NEXT | PSWIZB_DISABLEDFINISH), s.wizardButtons());
        s.next();
        win::ui::Dialog d = s.page();
        pages.push_back(d.templateId());
        // The server finds the resource library through its own registration.
        EXPECT_EQ(ResourceText(5389), d.text(IDC_WIZ_SAVE));
        EXPECT_EQ(u"Inspector", d.cell(IDC_PROPS_LIST, 1, 0));
        // Row 1 is Inspector: F2 opens the cell for editing, and Return commits the typed value.
        d.select(IDC_PROPS_LIST, 1);
        d.key(IDC_PROPS_LIST, VK_F2);
        d.typeFocused(u"K. Orr");
        d.keyFocused(VK_RETURN);
        EXPECT_EQ(u"K. Orr", d.cell(IDC_PROPS_LIST, 1, 1));
        s.next();
        pages.push_back(s.page().templateId());
        s.finish();
    });
    BOOL result = static_cast<BOOL>(0x5A5A0000);
    // 0x5A5A0000 becomes 0x5A5AFFFF: true is -1 in the low 16 bits.
    ASSERT_HR(S_OK, wizard->ShowWizard(&result));
    // Every scripted step was used, so the sheet really ran through to Finish.
    EXPECT_EQ(0u, script.stepsLeft());
    // The images are put in on the page after the properties.
    EXPECT_EQ((std::vector<WORD>{IDD_WIZ_WELCOME, IDD_WIZ_DOCPROPS, 106}), pages);
    // True is -1 in the low 16 bits; the high ones stay the caller's.
    EXPECT_EQ(static_cast<BOOL>(0x5A5AFFFF), result);

    // The three report pages come from template pages 1, 2 and 5, the pages without places. Page 1
    // therefore has 0 IR places, and origin 4 is out of range.
    CheckCases(wizard, {
        {"GetCustomDocPropValue", {2}, u"K. Orr"},
        {"GetCustomDocPropValue", {1}, u"Acme"},
        {"NumOfReportPages", {}, u"3"},
        {"GetReportPageOrigin", {1}, u"1"},
        {"GetReportPageOrigin", {2}, u"2"},
        {"GetReportPageOrigin", {3}, u"5"},
        {"GetReportPageOrigin", {4}, u"0"},
        {"GetNumOfIROnPage", {1}, u"0"},
        {"GetNumOfIROnPage", {4}, u"-1"},
        {"GetIRPath", {1, 1}, u""},
    });
}

// A load with an empty name loads nothing, even after a template was loaded: the wizard
// then answers false at once and shows nothing (the strict script has no step for it).
TEST_F(WizardOnATemplate, AnEmptyNameLeavesTheWizardUnloaded)
{
    CComPtr<IQelWordWizard2> wizard = Loaded(path);
    ASSERT_TRUE(wizard);
    ASSERT_HR(S_OK, wizard->LoadTemplate(nullptr, 0));
    BOOL result = -1;
    ASSERT_HR(S_OK, wizard->ShowWizard(&result));
    EXPECT_EQ(static_cast<BOOL>(0xFFFF0000), result);
}

// Cancel closes the unchanged wizard at once: false, nothing added to the report.
TEST_F(WizardOnATemplate, ACancelledWizardAnswersFalse)
{
    CComPtr<IQelWordWizard2> wizard = Loaded(path);
    ASSERT_TRUE(wizard);
    script.sheet([](win::ui::Sheet& s) { s.cancel(); });
    BOOL result = -1;
    ASSERT_HR(S_OK, wizard->ShowWizard(&result));
    EXPECT_EQ(static_cast<BOOL>(0xFFFF0000), result);
    LONG pages = -1;
    ASSERT_HR(S_OK, wizard->get_NumOfReportPages(&pages));
    EXPECT_EQ(0, pages);
}

// Report pages with images, photos and comments, as a saved wizard file brings them back
// through LoadTemplate: the accessors of the report pages in range and out of it.
TEST_F(WizardOnATemplate, AWizardFilesReportPagesAnswerThroughTheAccessors)
{
    const std::u16string wizardFile = dir.wide("survey.irw");
    {
        CWizardSheet sheet;
        sheet.SetWordApplication(b.app().GetInterfacePtr());
        sheet.LoadFile(path, false);
        ASSERT_EQ(2u, sheet.imagePages.size());
        // AddPage answers the new row's index. imagePages[1] (template page 4) becomes row 0, and
        // imagePages[0] (template page 3) becomes row 1, which gives origins 4 and 3.
        ASSERT_EQ(0, sheet.ReportList().AddPage(*sheet.imagePages[1], true, false, false));
        ASSERT_EQ(1, sheet.ReportList().AddPage(*sheet.imagePages[0], true, false, false));
        CReportPage& second = *sheet.ReportList().Row(1);
        // The second row's first IR item gets the commented image, two shown comments and a photo.
        second.irImages.at(0)->path = image;
        second.irImages.at(0)->shownCmts = {{-1, u"Location", u"Roof"}, {-1, u"Object", u"Pump 5"}};
        second.photoPaths.at(0) = u"/photos/roof.jpg";
        ASSERT_EQ(1, sheet.WriteWizardFile(wizardFile));
    }

    // LoadTemplate on the wizard file reads the file, then reads the template again.
    CComPtr<IQelWordWizard2> wizard = Loaded(wizardFile);
    ASSERT_TRUE(wizard);
    // Report page 1 has one IR place and two photos (template page 4). Report page 2 has two IR
    // places and one photo (template page 3). Indexes outside a page answer empty texts or 0.
    CheckCases(wizard, {
        {"TemplateName", {}, path},
        {"NumOfReportPages", {}, u"2"},
        {"GetReportPageOrigin", {1}, u"4"},
        {"GetReportPageOrigin", {2}, u"3"},
        {"GetNumOfIROnPage", {1}, u"1"},
        {"GetNumOfIROnPage", {2}, u"2"},
        {"GetIRPath", {2, 1}, image},
        {"GetIRPath", {2, 2}, u""},
        {"GetIRPath", {2, 3}, u""},
        {"GetIRPath", {1, 1}, u""},
        {"GetNumOfPhotosOnPage", {1}, u"2"},
        {"GetNumOfPhotosOnPage", {2}, u"1"},
        {"GetPhotoPath", {2, 1}, u"/photos/roof.jpg"},
        {"GetPhotoPath", {2, 2}, u""},
        {"GetPhotoPath", {1, 2}, u""},
        {"GetPhotoPath", {1, 3}, u""},
        {"GetNumberOfTextComments", {2, 1}, u"2"},
        {"GetTextCommentLabel", {2, 1, 1}, u"Location"},
        {"GetTextCommentValue", {2, 1, 2}, u"Pump 5"},
        {"GetTextCommentValue", {2, 1, 3}, u""},
        {"GetTextCommentLabel", {2, 1, 0}, u""},
        {"GetNumberOfTextComments", {2, 3}, u"0"},
        {"GetNumberOfTextComments", {3, 1}, u"0"},
    });

    // The file was read, the template read again and closed; ShowWizard runs on it.
    script.sheet([](win::ui::Sheet& s) {
        s.next();
        s.next();
        s.finish();
    });
    BOOL result = 0;
    ASSERT_HR(S_OK, wizard->ShowWizard(&result));
    EXPECT_EQ(0xFFFF, result & 0xFFFF);
    LONG pages = 0;
    ASSERT_HR(S_OK, wizard->get_NumOfReportPages(&pages));
    EXPECT_EQ(5, pages) << "the two pages of the file between two leading and one trailing header page";
}

// Only an automation true selects quick-report mode: with 1 a wizard file is read as one,
// with -1 its name is handed to the word processor as a template, which it is not.
TEST_F(WizardOnATemplate, OnlyMinusOneSelectsQuickReportMode)
{
    const std::u16string wizardFile = dir.wide("survey.irw");
    {
        CWizardSheet sheet;
        sheet.SetWordApplication(b.app().GetInterfacePtr());
        sheet.LoadFile(path, false);
        ASSERT_EQ(1, sheet.WriteWizardFile(wizardFile));
    }
    // An empty name leaves this wizard unloaded before the two loads below.
    CComPtr<IQelWordWizard2> wizard = Loaded(u"");
    ASSERT_TRUE(wizard);
    CComBSTR name(wizardFile);
    // Flag 1 is not quick-report mode, so the file is read as a wizard file and names its
    // template.
    ASSERT_HR(S_OK, wizard->LoadTemplate(name, 1));
    BSTR read = nullptr;
    ASSERT_HR(S_OK, wizard->get_TemplateName(&read));
    EXPECT_EQ(path, Text(read));
    SysFreeString(read);

    // With -1 the wizard file's name goes to the word processor as a template. It loads nothing,
    // and ShowWizard answers false.
    ASSERT_HR(S_OK, wizard->LoadTemplate(name, -1));
    ASSERT_HR(S_OK, wizard->get_TemplateName(&read));
    EXPECT_EQ(u"", Text(read));
    SysFreeString(read);
    BOOL result = 0;
    ASSERT_HR(S_OK, wizard->ShowWizard(&result));
    EXPECT_EQ(0, result);
}

// Without the word processor's main window the wizard runs without owner, and a finished
// run still puts the template's header pages into the report.
TEST(WizardWithoutWordWindow, FinishAddsTheHeaderPagesAlsoWithoutOwner)
{
    ASSERT_TRUE(wizardtest::RegisterTemplateServers());
    ASSERT_HR(S_OK, CallEntry("QelWizards.so", "DllRegisterServer"));
    qeltest::TempDir dir;
    CComPtr<IQelWordWizard2> wizard;
    {
        wizardtest::TemplateBuilder b(dir.path());
        // Three pages with one image page in the middle, so template pages 1 and 3 are the header
        // pages.
        b.text(u"Cover").pageBreak().viewer({}, false).pageBreak().text(u"Closing");
        const std::u16string path = b.save("plain.dot");
        CComPtr<IUnknown> unknown;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_QelWordWizard, nullptr, CLSCTX_ALL, IID_IUnknown,
                                         reinterpret_cast<void**>(&unknown)));
        ASSERT_HR(S_OK, unknown->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)));
        ASSERT_HR(S_OK, wizard->put_WordApplication(b.app().GetInterfacePtr()));
        CComBSTR name(path);
        ASSERT_HR(S_OK, wizard->LoadTemplate(name, 0));
        CComVariant save(0);
        // Quits the word processor inside the block so its main window is closed before the sheet
        // is shown.
        ASSERT_HR(S_OK, b.app()->Quit(&save, nullptr, nullptr));
    }
    // ctest runs each suite in a process of its own; a whole run of the program may come
    // here with the window of an earlier test's word processor still open.
    if (FindWindowW(u"OpusApp", nullptr)) GTEST_SKIP() << "a word processor's window of an earlier test is open";

    qeltest::StrictScript script;
    script.sheet([](win::ui::Sheet& s) {
        EXPECT_EQ(nullptr, GetWindow(s.hwnd(), GW_OWNER));
        s.next();
        s.next();
        s.finish();
    });
    BOOL result = 0;
    ASSERT_HR(S_OK, wizard->ShowWizard(&result));
    // Exactly 0xFFFF, since result started at 0 and only the low 16 bits are written.
    EXPECT_EQ(0xFFFF, result);
    CheckCases(wizard, {
        {"NumOfReportPages", {}, u"2"},
        {"GetReportPageOrigin", {1}, u"1"},
        {"GetReportPageOrigin", {2}, u"3"},
    });
}

// ---------------------------------------------------------------------------------------
// In this process: the flags and a sheet filled by hand

class WizardInProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made directly in this process, without the registry. The object must already hold a
        // sheet.
        ASSERT_HR(S_OK, com::Object<CQelWordWizard>::CreateInstance(&object));
        ASSERT_TRUE(object->Sheet());
        ASSERT_HR(S_OK, object->QueryInterface(IID_IQelWordWizard2, reinterpret_cast<void**>(&wizard)));
    }
    void TearDown() override
    {
        // The interface pointer is released before the object's own pointer.
        wizard.Release();
        if (object) object->Release();
    }

    CWizardSheet& sheet() { return *object->Sheet(); }

    com::Object<CQelWordWizard>* object = nullptr;
    CComPtr<IQelWordWizard2> wizard;
    qeltest::StrictScript script;
};

// Only an automation true, the low 16 bits all set, counts as true: 1 is false.
TEST_F(WizardInProcessTest, BooleansAreTrueOnlyWithTheLow16BitsSet)
{
    struct Row {
        BOOL value;
        bool expected;
    };
    // Only the low 16 bits count. 0x1FFFF has 0xFFFF there and is true, while 0x10000 (0), 0x7FFF
    // and 0xFFFF7FFF (0x7FFF) are false.
    const Row rows[] = {{-1, true}, {1, false}, {0, false}, {0xFFFF, true}, {0x1FFFF, true}, {0x10000, false},
                        {0x7FFF, false}, {static_cast<BOOL>(0xFFFF7FFF), false}};
    for (const Row& row : rows) {
        EXPECT_HR(S_OK, wizard->put_ImportEnabled(row.value));
        EXPECT_EQ(row.expected ? 1 : 0, sheet().importEnabled) << "ImportEnabled " << row.value;

        CComBSTR image(u"/images/a.irx");
        // Entering quick-report mode starts an empty list, and one image is added, so the next
        // load shows whether it clears the list.
        ASSERT_HR(S_OK, wizard->LoadTemplate(nullptr, -1));
        ASSERT_HR(S_OK, wizard->AddQRImage(image));
        EXPECT_HR(S_OK, wizard->LoadTemplate(nullptr, row.value));
        EXPECT_EQ(row.expected, object->QuickReport()) << "LoadTemplate " << row.value;
        // Quick-report mode starts an empty image list; the other mode keeps it.
        EXPECT_EQ(row.expected ? 0u : 1u, object->QuickReportImages().size()) << "LoadTemplate " << row.value;
    }
}

TEST_F(WizardInProcessTest, QuickReportImagesAreKeptInOrderEmptyOnesToo)
{
    ASSERT_HR(S_OK, wizard->LoadTemplate(nullptr, -1));
    CComBSTR a(u"/images/IR_0001.irx"), b(u"/images/DC_0001.jpg");
    EXPECT_HR(S_OK, wizard->AddQRImage(a));
    // A null name is kept as an empty entry in its place.
    EXPECT_HR(S_OK, wizard->AddQRImage(nullptr));
    EXPECT_HR(S_OK, wizard->AddQRImage(b));
    EXPECT_EQ((std::vector<std::u16string>{u"/images/IR_0001.irx", u"", u"/images/DC_0001.jpg"}),
              object->QuickReportImages());
}

// A template page and a report page made by hand, the way reading and the wizard leave them.
std::unique_ptr<CTemplatePage> MakeTemplatePage(LONG id, LONG start, LONG end, int ir, int photos)
{
    auto page = std::make_unique<CTemplatePage>();
    page->id = id;
    page->start = start;
    page->end = end;
    page->irPlaces.resize(static_cast<size_t>(ir));
    page->photoPaths.resize(static_cast<size_t>(photos));
    // A page with no places is marked as a header page.
    page->isHeader = ir == 0 && photos == 0 ? 1 : 0;
    return page;
}

std::unique_ptr<CReportPage> MakeReportPage(LONG templateId, std::vector<std::u16string> irPaths, LONG numIR,
                                            std::vector<std::u16string> photos)
{
    auto page = std::make_unique<CReportPage>();
    page->templateId = templateId;
    // numIR is set apart from the items, so a test can make the two disagree.
    page->numIR = numIR;
    for (const std::u16string& path : irPaths) {
        auto item = std::make_unique<CIRImageItem>();
        item->path = path;
        page->irImages.push_back(std::move(item));
    }
    // numPhotos always matches the photo paths given.
    page->numPhotos = static_cast<LONG>(photos.size());
    page->photoPaths = std::move(photos);
    page->created = true;
    return page;
}

TEST_F(WizardInProcessTest, AccessorsAnswerInRangeAndOutOfRange)
{
    CWizardSheet& s = sheet();
    s.allPages.push_back(MakeTemplatePage(0, 0, 120, 0, 0));
    s.allPages.push_back(MakeTemplatePage(1, 120, 480, 2, 1));
    s.allPages.push_back(MakeTemplatePage(2, 480, 500, 0, 0));
    // Properties live on the first template page. Entries with -1 are custom; the others are
    // built-in with their types 1, 3 and 21, answered in order within each kind.
    s.allPages[0]->docProps = {{-1, u"Inspector", u"J. Vale"}, {-1, u"Site", u"Hall 3"}, {1, u"Title", u"Survey"},
                               {3, u"Author", u"QA"}, {21, u"Company", u""}};
    s.templateName = u"/templates/IR/Survey.dot";

    // Report page 1 keeps one image more than its template page has places (a wizard file
    // that lies, say); report page 2 has fewer items than places.
    s.ReportList().rows.push_back(MakeReportPage(1, {u"/img/a.irx", u"", u"/img/extra.irx"}, 2, {u"/img/p.jpg"}));
    s.ReportList().rows.push_back(MakeReportPage(1, {u"/img/b.irx"}, 2, {u""}));
    // A report page on template page 0, a header page, with no items.
    s.ReportList().rows.push_back(MakeReportPage(0, {}, 0, {}));
    CIRImageItem& commented = *s.ReportList().rows[0]->irImages[0];
    commented.shownCmts = {{-1, u"Object", u"Pump 4"}, {-1, u"Note", u"hot bearing"}};

    // The extremes of LONG, which range checks must reject without wrapping into a valid index.
    const LONG big = 0x7FFFFFFF;
    const LONG small = static_cast<LONG>(0x80000000);
    // The origin is templateId + 1: templateId 1 answers "2", and templateId 0 answers "1".
    CheckCases(wizard, {
        {"NumOfReportPages", {}, u"3"},
        {"NumOfTemplatePages", {}, u"3"},
        {"GetStartOfPage", {1}, u"0"},
        {"GetStartOfPage", {2}, u"120"},
        {"GetEndOfPage", {2}, u"480"},
        {"GetEndOfPage", {3}, u"500"},
        {"GetStartOfPage", {0}, u"-1"},
        {"GetStartOfPage", {4}, u"-1"},
        {"GetEndOfPage", {0}, u"-1"},
        {"GetEndOfPage", {4}, u"-1"},
        {"GetStartOfPage", {small}, u"-1"},
        {"GetEndOfPage", {big}, u"-1"},
        {"GetReportPageOrigin", {1}, u"2"},
        {"GetReportPageOrigin", {3}, u"1"},
        {"GetReportPageOrigin", {0}, u"0"},
        {"GetReportPageOrigin", {4}, u"0"},
        {"GetNumOfIROnPage", {1}, u"2"},
        {"GetNumOfIROnPage", {3}, u"0"},
        {"GetNumOfIROnPage", {0}, u"-1"},
        {"GetNumOfIROnPage", {4}, u"-1"},
        {"GetIRPath", {1, 1}, u"/img/a.irx"},
        {"GetIRPath", {1, 2}, u""},
        {"GetIRPath", {1, 3}, u""},  // beyond the places, though the page holds a third item
        {"GetIRPath", {2, 1}, u"/img/b.irx"},
        {"GetIRPath", {2, 2}, u""},  // a place without an item
        {"GetIRPath", {1, 0}, u""},
        {"GetIRPath", {0, 1}, u""},
        {"GetIRPath", {4, 1}, u""},
        {"GetIRPath", {1, small}, u""},
        {"GetNumOfPhotosOnPage", {1}, u"1"},
        {"GetNumOfPhotosOnPage", {0}, u"0"},
        {"GetNumOfPhotosOnPage", {4}, u"0"},
        {"GetPhotoPath", {1, 1}, u"/img/p.jpg"},
        {"GetPhotoPath", {2, 1}, u""},
        {"GetPhotoPath", {1, 2}, u""},
        {"GetPhotoPath", {1, 0}, u""},
        {"GetPhotoPath", {3, 1}, u""},
        {"GetNumberOfBuiltInDocProps", {}, u"3"},
        {"GetBuiltInDocPropType", {1}, u"1"},
        {"GetBuiltInDocPropType", {2}, u"3"},
        {"GetBuiltInDocPropType", {3}, u"21"},
        {"GetBuiltInDocPropType", {0}, u"-1"},
        {"GetBuiltInDocPropType", {4}, u"-1"},
        {"GetBuiltInDocPropValue", {1}, u"Survey"},
        {"GetBuiltInDocPropValue", {3}, u""},
        {"GetBuiltInDocPropValue", {4}, u""},
        {"GetNumberOfCustomDocProps", {}, u"2"},
        {"GetCustomDocPropName", {1}, u"Inspector"},
        {"GetCustomDocPropName", {2}, u"Site"},
        {"GetCustomDocPropName", {3}, u""},
        {"GetCustomDocPropName", {0}, u""},
        {"GetCustomDocPropValue", {1}, u"J. Vale"},
        {"GetCustomDocPropValue", {2}, u"Hall 3"},
        {"GetCustomDocPropValue", {3}, u""},
        {"GetNumberOfTextComments", {1, 1}, u"2"},
        {"GetNumberOfTextComments", {1, 2}, u"0"},
        {"GetNumberOfTextComments", {1, 3}, u"0"},
        {"GetNumberOfTextComments", {0, 1}, u"0"},
        {"GetNumberOfTextComments", {4, 1}, u"0"},
        {"GetTextCommentLabel", {1, 1, 1}, u"Object"},
        {"GetTextCommentLabel", {1, 1, 2}, u"Note"},
        {"GetTextCommentLabel", {1, 1, 3}, u""},
        {"GetTextCommentLabel", {1, 1, 0}, u""},
        {"GetTextCommentValue", {1, 1, 1}, u"Pump 4"},
        {"GetTextCommentValue", {1, 1, 2}, u"hot bearing"},
        {"GetTextCommentValue", {1, 1, 3}, u""},
        {"GetTextCommentValue", {2, 1, 1}, u""},
        {"GetNumOfIROnTemplatePage", {1}, u"0"},
        {"GetNumOfIROnTemplatePage", {2}, u"2"},
        {"GetNumOfIROnTemplatePage", {0}, u"0"},
        {"GetNumOfIROnTemplatePage", {4}, u"0"},
        {"GetNumOfPhotosOnTemplatePage", {2}, u"1"},
        {"GetNumOfPhotosOnTemplatePage", {0}, u"0"},
        {"GetNumOfPhotosOnTemplatePage", {4}, u"0"},
        {"TemplateName", {}, u"/templates/IR/Survey.dot"},
    });
}

// Without template pages there are no properties, whatever the report list holds.
TEST_F(WizardInProcessTest, PropertiesComeFromTheFirstTemplatePageOnly)
{
    CWizardSheet& s = sheet();
    // The first template page carries no properties. The second page's properties are ignored, so
    // every count answers 0.
    s.allPages.push_back(MakeTemplatePage(0, 0, 10, 1, 0));
    s.allPages.push_back(MakeTemplatePage(1, 10, 20, 0, 0));
    s.allPages[1]->docProps = {{-1, u"Stray", u"x"}, {2, u"Subject", u"y"}};
    CheckCases(wizard, {
        {"GetNumberOfBuiltInDocProps", {}, u"0"},
        {"GetNumberOfCustomDocProps", {}, u"0"},
        {"GetCustomDocPropName", {1}, u""},
        {"GetBuiltInDocPropType", {1}, u"-1"},
    });
}

}  // namespace
