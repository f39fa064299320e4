// The query object through its registration: the keys it writes, creation alone and
// inside another object, the database program's setting as the default, and the answers
// of its methods at their edges.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FendrelTestSupport.h"
#include "QueryDlg.h"
#include "com/oleauto.h"
#include "com/variant.h"
#include "testing/uitest.h"
#include "testing/outer.h"

using win::ui::Dialog;

namespace {

// The class's key under HKEY_CLASSES_ROOT. Its GUID is the one the program id's CLSID entry names.
constexpr const char16_t* kClsidKey = u"CLSID\\{AD695448-BEB8-45DE-BD07-42F6F69608CA}";
// The same GUID serves as both the application id and the type library id, as the test below
// checks both.
constexpr const char16_t* kAppId = u"{DAF35AC4-1509-4BA3-95C8-03AD7AB81DD5}";

// A null name reads the key's default value. The distinct "<no key>" and "<no value>" results let
// tests tell a missing key from a missing value by plain string comparison.
std::u16string RegistryValue(HKEY root, const std::u16string& key, const char16_t* name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return u"<no key>";
    char16_t buffer[512] = {};
    // One char16_t is held back and the buffer starts zeroed, so a value of up to 511 characters
    // is always terminated before the string is built from it.
    DWORD size = sizeof buffer - sizeof(char16_t);
    const LONG rc = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::u16string(buffer) : u"<no value>";
}

class FendrelTest : public ::testing::Test {
protected:
    // Registers the query, data access, SDK and dialog servers. Any failure stops the test before
    // it creates anything.
    void SetUp() override { ASSERT_TRUE(fendreltest::RegisterServers()); }

    // Uses EXPECT_HR because a fatal assertion cannot be used in a function that returns a value.
    // Take frees the BSTR.
    std::u16string Default(_Fendrel* query)
    {
        BSTR value = nullptr;
        EXPECT_HR(S_OK, query->get_DefaultDatabase(&value));
        return fendreltest::Take(value);
    }

    // Members are destroyed in reverse order, so the temporary folder goes before the registry
    // scope.
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
};

TEST_F(FendrelTest, RegistersItsClassTypeLibraryAndApplicationId)
{
    EXPECT_EQ(u"Fendrel Object", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, kClsidKey));
    EXPECT_EQ(u"FendrelControl.Fendrel.1", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, std::u16string(kClsidKey) + u"\\ProgID"));
    EXPECT_EQ(u"FendrelControl.Fendrel",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, std::u16string(kClsidKey) + u"\\VersionIndependentProgID"));
    EXPECT_EQ(u"Apartment", RegistryValue(HKEY_CLASSES_ROOT, std::u16string(kClsidKey) + u"\\InprocServer32", u"ThreadingModel"));
    EXPECT_NE(std::u16string::npos,
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, std::u16string(kClsidKey) + u"\\InprocServer32")
                  .find(u"FendrelControl.so"));
    // The class's TypeLib entry and its AppID value hold the same GUID.
    EXPECT_EQ(kAppId, qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, std::u16string(kClsidKey) + u"\\TypeLib"));
    EXPECT_EQ(kAppId, RegistryValue(HKEY_CLASSES_ROOT, kClsidKey, u"AppID"));
    EXPECT_EQ(u"FendrelControl.Fendrel.1", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"FendrelControl.Fendrel\\CurVer"));
    EXPECT_EQ(u"FendrelControl 1.0 Type Library",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, std::u16string(u"TypeLib\\") + kAppId + u"\\1.0"));
    EXPECT_EQ(u"_Fendrel", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT,
                                                        u"Interface\\{6D97A72C-7D48-41C7-A580-ED5A708B8B3F}"));
    EXPECT_EQ(u"Fendrel2", qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, std::u16string(u"AppID\\") + kAppId));
    EXPECT_EQ(kAppId, RegistryValue(HKEY_CLASSES_ROOT, u"AppID\\Fendrel2.DLL", u"AppID"));

    // Unregistering takes every one of them away.
    HMODULE module = LoadLibraryW(win::Utf8ToWide((qeltest::BinDir() / "FendrelControl.so").string()).c_str());
    // Unregistering goes through the module's own export. The ASSERT stops the test before a null
    // function pointer could be called.
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_TRUE(unreg);
    ASSERT_HR(S_OK, unreg());
    // Once unregistered, both AppID keys are gone and the program id no longer resolves to a
    // class.
    EXPECT_EQ(u"<no key>", RegistryValue(HKEY_CLASSES_ROOT, u"AppID\\Fendrel2.DLL", u"AppID"));
    EXPECT_EQ(u"<no key>", RegistryValue(HKEY_CLASSES_ROOT, std::u16string(u"AppID\\") + kAppId, nullptr));
    CLSID byName{};
    EXPECT_FALSE(SUCCEEDED(CLSIDFromProgID(u"FendrelControl.Fendrel", &byName)));
}

TEST_F(FendrelTest, MadeInsideAnotherObjectItReadsTheDefaultAndAnswersThroughTheOuter)
{
    fendreltest::SetProgramDefault("D:\\Db\\inside.mdb");
    qeltest::OuterUnknown outer;
    // With an outer object, COM only allows IID_IUnknown to be asked for. The inner object's own
    // unknown lands in outer.inner.
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_Fendrel, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    ASSERT_TRUE(outer.inner);
    _Fendrel* query = nullptr;
    // The interface's reference is counted on the outer, as aggregation requires, which takes its
    // count to 2.
    ASSERT_HR(S_OK, outer.QueryInterface(IID__Fendrel, reinterpret_cast<void**>(&query)));
    EXPECT_EQ(2u, outer.refs);
    // One identity: the query's IUnknown is the outer object.
    IUnknown* identity = nullptr;
    // Asking the aggregated interface for IUnknown must give back the outer object, so the pair
    // has one identity.
    ASSERT_HR(S_OK, query->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    // The program setting was written before creation, so the aggregated object reads it just as a
    // standalone one would.
    EXPECT_EQ(u"D:\\Db\\inside.mdb", Default(query));
    query->Release();
    EXPECT_EQ(1u, outer.refs);

    // Only the inner IUnknown may be asked for when made inside another.
    IUnknown* wrong = nullptr;
    // Asking for anything but IUnknown while aggregated fails with CLASS_E_NOAGGREGATION,
    // following the COM rule.
    EXPECT_HR(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_Fendrel, &outer, CLSCTX_INPROC_SERVER, IID__Fendrel,
                                                      reinterpret_cast<void**>(&wrong)));
    // outer.inner held the inner object's only reference, so this Release reaches 0.
    EXPECT_EQ(0u, outer.inner->Release());
}

TEST_F(FendrelTest, TheDatabaseProgramsSettingIsReadAsEightBitTextOfFewerThan1024Bytes)
{
    struct Row {
        const char* name;
        DWORD type;
        std::string bytes;
        std::u16string expected;
    };
    // 1023 bytes plus the terminator fill exactly 1024 bytes, the most that is still read.
    const std::string longest(1023, 'a');
    // The rows trace the limits. 1024 bytes without a terminator are read in full, while 1025
    // bytes with one give an empty path, as does a 5000-byte binary value. The type is never
    // checked, so a number's bytes are read as text up to the first zero byte. Each 8-bit byte
    // becomes the code unit of the same value.
    const Row rows[] = {
        {"a path", REG_SZ, std::string("C:\\Db\\images.mdb\0", 17), u"C:\\Db\\images.mdb"},
        {"8-bit text", REG_SZ, std::string("C:\\Db\\\xE9t\xE9.mdb\0", 15), u"C:\\Db\\\u00E9t\u00E9.mdb"},
        {"1023 bytes and the terminator", REG_SZ, longest + std::string(1, '\0'), std::u16string(1023, u'a')},
        {"1024 bytes without a terminator", REG_SZ, longest + "b", std::u16string(1023, u'a') + u"b"},
        {"too long", REG_SZ, std::string(1024, 'a') + std::string(1, '\0'), u""},
        {"far too long", REG_BINARY, std::string(5000, 'x'), u""},
        {"empty", REG_SZ, std::string(), u""},
        {"text up to its first terminator", REG_SZ, std::string("a.mdb\0b.mdb\0", 12), u"a.mdb"},
        {"a number", REG_DWORD, std::string("\x41\x42\x00\x00", 4), u"AB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The setting is read when the object is made, so it is rewritten before a fresh query is
        // created for each row.
        fendreltest::SetProgramDefault(row.type, row.bytes);
        CComPtr<_Fendrel> query = fendreltest::MakeQuery();
        ASSERT_TRUE(query);
        EXPECT_EQ(row.expected, Default(query));
    }
}

TEST_F(FendrelTest, AnEmptyPathLoadsTheSettingAndAnyOtherIsKeptAsGiven)
{
    CComPtr<_Fendrel> query = fendreltest::MakeQuery();
    ASSERT_TRUE(query);
    // Neither key nor value: no path.
    EXPECT_EQ(u"", Default(query));
    // Written after creation, so the query does not see it until an empty path makes it reload.
    fendreltest::SetProgramDefault("/db/program.mdb");
    EXPECT_EQ(u"", Default(query));  // read when the object was made
    ASSERT_HR(S_OK, query->put_DefaultDatabase(CComBSTR(u"/nowhere/survey.mdb")));
    EXPECT_EQ(u"/nowhere/survey.mdb", Default(query));
    // An empty put rereads the registry now and picks up the setting written after creation.
    ASSERT_HR(S_OK, query->put_DefaultDatabase(CComBSTR(u"")));
    EXPECT_EQ(u"/db/program.mdb", Default(query));
    // A null BSTR is treated like an empty one.
    ASSERT_HR(S_OK, query->put_DefaultDatabase(nullptr));
    EXPECT_EQ(u"/db/program.mdb", Default(query));
}

TEST_F(FendrelTest, NullPointersAndNumbersOutsideTheListGiveEFail)
{
    const fendreltest::Database db = fendreltest::MakeDatabase(dir.path());
    CComPtr<_Fendrel> query = fendreltest::MakeQuery();
    ASSERT_TRUE(query);
    EXPECT_HR(E_FAIL, query->get_DefaultDatabase(nullptr));
    EXPECT_HR(E_FAIL, query->GetImageCount(nullptr));
    EXPECT_HR(E_FAIL, query->QueryDatabase(nullptr));
    LONG one = 1;
    BSTR path = nullptr;
    // Before any dialog has run, even number 1 is outside the list.
    EXPECT_HR(E_FAIL, query->GetImage(&one, &path));  // nothing accepted yet

    ASSERT_HR(S_OK, query->put_DefaultDatabase(CComBSTR(win::Utf8ToWide(db.file.string()))));
    qeltest::StrictScript script;
    // The first listed query is "Lens 12", which accepts images 1, 2 and 3, the missing file
    // included, giving the count of 3 checked below.
    script.dialog(IDD_QUERY, [](Dialog& d) {
        d.select(IDC_QUERY_LIST, 0);
        d.click(IDC_QUERY_SEARCH);
        d.click(IDC_QUERY_OK);
    });
    LONG ran = 0;
    ASSERT_HR(S_OK, query->QueryDatabase(&ran));
    LONG count = 0;
    ASSERT_HR(S_OK, query->GetImageCount(&count));
    ASSERT_EQ(3, count);
    // 0, -1 and count + 1 each lie just outside the range 1 to count.
    for (LONG n : {LONG{0}, LONG{-1}, LONG(count + 1)}) {
        LONG asked = n;
        path = reinterpret_cast<BSTR>(this);  // left as it is
        EXPECT_HR(E_FAIL, query->GetImage(&asked, &path));
        EXPECT_EQ(n, asked);
        EXPECT_EQ(reinterpret_cast<BSTR>(this), path);
    }
    LONG last = count;
    // A valid number with a null result pointer still fails, and the number is kept for the next
    // call.
    EXPECT_HR(E_FAIL, query->GetImage(&last, nullptr));
    ASSERT_HR(S_OK, query->GetImage(&last, &path));
    EXPECT_EQ(3, last);
    // Number 3 maps to the third image, index 2 of the database's list.
    EXPECT_EQ(db.images[2], fendreltest::Take(path));
}

TEST_F(FendrelTest, ByDispatchIdAsTheWizardCallsIt)
{
    const fendreltest::Database db = fendreltest::MakeDatabase(dir.path());
    CComPtr<IDispatch> query;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_Fendrel, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&query)));
    CComVariant path(win::Utf8ToWide(db.file.string()).c_str());
    DISPID named = DISPID_PROPERTYPUT;
    // A property put must name its one argument DISPID_PROPERTYPUT. Id 1 is DefaultDatabase.
    DISPPARAMS put{&path, &named, 1, 1};
    ASSERT_HR(S_OK, query->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));

    qeltest::StrictScript script;
    script.dialog(IDD_QUERY, [](Dialog& d) {
        // Only type-2 queries are listed, with ids 1, 2, 3, 5 and 6, so index 4 is "Lens 24",
        // which finds only image 4.
        d.select(IDC_QUERY_LIST, 4);
        d.click(IDC_QUERY_SEARCH);
        d.click(IDC_QUERY_OK);
    });
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    CComVariant ran;
    ASSERT_HR(S_OK, query->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none, &ran, nullptr, nullptr));
    EXPECT_EQ(VT_I4, ran.vt);
    EXPECT_EQ(1, ran.lVal);
    CComVariant count;
    ASSERT_HR(S_OK, query->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, &count, nullptr, nullptr));
    EXPECT_EQ(1, count.lVal);
    LONG number = 1;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BYREF | VT_I4;
    arg.plVal = &number;
    // GetImage's number is passed by reference, matching its LONG pointer parameter.
    DISPPARAMS one{&arg, nullptr, 1, 0};
    CComVariant image;
    ASSERT_HR(S_OK, query->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &one, &image, nullptr, nullptr));
    ASSERT_EQ(VT_BSTR, image.vt);
    // The length comes from SysStringLen rather than the first null.
    EXPECT_EQ(db.images[3], std::u16string(image.bstrVal, SysStringLen(image.bstrVal)));
}

}  // namespace
