// The image-database query's recording double, as its clients meet it: created through
// its registration by class id or program id, answering the query's interface by vtable
// and by dispatch id, with the query's rules for the default database and the accepted
// paths.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FendrelControl.h"
#include "FendrelQueryDouble.h"
#include "com/combase.h"
#include "com/ptr.h"
#include "com/variant.h"
#include "win/registry.h"

namespace {

using Calls = std::vector<std::string>;

// Copies the BSTR into a UTF-16 string using SysStringLen, so embedded nulls are kept, and then
// frees it, so each out-parameter is released once. A null BSTR gives an empty string.
std::u16string Take(BSTR b)
{
    std::u16string text(b ? b : u"", b ? SysStringLen(b) : 0);
    SysFreeString(b);
    return text;
}

// Writes the database program's "AccessDB" value under the current user. The query falls back to
// this value when its default database is empty. The length plus one stores the terminator along
// with the text.
void SetProgramDefault(const char* path)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VOKR Systems\\Zeltrava Database 99\\Connection",
                                             0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, "AccessDB", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   static_cast<DWORD>(std::char_traits<char>::length(path) + 1));
    RegCloseKey(key);
}

class FendrelQueryDoubleTest : public ::testing::Test {
protected:
    // The double must be registered before any test creates the query by class id, so a failed
    // registration stops the test here.
    void SetUp() override
    {
        ASSERT_TRUE(fendreltest::RegisterDouble());
        fendreltest::Reset();
    }
    // Uses EXPECT_HR rather than ASSERT_HR because gtest's fatal assertions only work in functions
    // that return void. Callers check the returned pointer for null themselves.
    CComPtr<_Fendrel> Make()
    {
        CComPtr<_Fendrel> query;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_Fendrel, nullptr, CLSCTX_INPROC_SERVER, IID__Fendrel,
                                         reinterpret_cast<void**>(&query)));
        return query;
    }
    // As a member it lives across SetUp and the test body, and it is destroyed after the test.
    qeltest::ScopedRegistry registry;
};

TEST_F(FendrelQueryDoubleTest, RegisteredUnderTheQuerysClassAndProgramIds)
{
    EXPECT_EQ(u"{AD695448-BEB8-45DE-BD07-42F6F69608CA}",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"FendrelControl.Fendrel\\CLSID"));
    EXPECT_EQ(u"FendrelControl.Fendrel.1",
              qeltest::ReadRegistryDefault(HKEY_CLASSES_ROOT, u"FendrelControl.Fendrel\\CurVer"));
    // Looking the program id up through CLSIDFromProgID checks the path clients take, not just the
    // raw keys read above.
    CLSID byName{};
    ASSERT_HR(S_OK, CLSIDFromProgID(u"FendrelControl.Fendrel", &byName));
    EXPECT_TRUE(byName == CLSID_Fendrel);
}

TEST_F(FendrelQueryDoubleTest, AnEmptyDefaultDatabaseFallsBackToTheDatabaseProgramsSetting)
{
    SetProgramDefault("D:\\Db\\images.mdb");
    CComPtr<_Fendrel> query = Make();
    ASSERT_TRUE(query);
    BSTR value = nullptr;
    ASSERT_HR(S_OK, query->get_DefaultDatabase(&value));
    EXPECT_EQ(u"D:\\Db\\images.mdb", Take(value));

    // A path that does not exist is kept as given.
    ASSERT_HR(S_OK, query->put_DefaultDatabase(CComBSTR(u"/nowhere/survey.mdb")));
    ASSERT_HR(S_OK, query->get_DefaultDatabase(&value));
    EXPECT_EQ(u"/nowhere/survey.mdb", Take(value));

    // An empty path is not stored as empty: the getter goes back to the program's setting, so
    // empty means "use the setting".
    ASSERT_HR(S_OK, query->put_DefaultDatabase(CComBSTR(u"")));
    ASSERT_HR(S_OK, query->get_DefaultDatabase(&value));
    EXPECT_EQ(u"D:\\Db\\images.mdb", Take(value));
    // A null out-pointer gives E_FAIL rather than a crash.
    EXPECT_HR(E_FAIL, query->get_DefaultDatabase(nullptr));
}

TEST_F(FendrelQueryDoubleTest, AcceptedPathsGrowOverDialogsAndAreReadFromOne)
{
    CComPtr<_Fendrel> query = Make();
    ASSERT_TRUE(query);
    // The three dialogs are answered in order. The first accepts nothing, yet QueryDatabase still
    // reports 1 and the count stays 0. The next two append, giving 2 + 1 = 3 paths.
    fendreltest::QueueAccepted({});  // cancelled
    fendreltest::QueueAccepted({u"/img/IR_0001.jpg", u"/img/IR_0002.jpg"});
    fendreltest::QueueAccepted({u"/img/IR_0009.jpg -Image not found"});

    LONG result = 0;
    LONG count = -1;
    ASSERT_HR(S_OK, query->QueryDatabase(&result));
    EXPECT_EQ(1, result);
    ASSERT_HR(S_OK, query->GetImageCount(&count));
    EXPECT_EQ(0, count);
    // Resetting to 0 shows that the later calls set the result again rather than leaving the
    // earlier 1.
    result = 0;
    ASSERT_HR(S_OK, query->QueryDatabase(&result));
    ASSERT_HR(S_OK, query->QueryDatabase(&result));
    EXPECT_EQ(1, result);
    ASSERT_HR(S_OK, query->GetImageCount(&count));
    ASSERT_EQ(3, count);

    std::vector<std::u16string> paths;
    // Image numbers run from 1 to count. GetImage takes the number by pointer and must leave it as
    // passed.
    for (LONG n = 1; n <= count; ++n) {
        BSTR path = nullptr;
        LONG number = n;
        ASSERT_HR(S_OK, query->GetImage(&number, &path));
        EXPECT_EQ(n, number);
        paths.push_back(Take(path));
    }
    // The marked text with " -Image not found" comes back exactly as it was accepted.
    EXPECT_EQ((std::vector<std::u16string>{u"/img/IR_0001.jpg", u"/img/IR_0002.jpg", u"/img/IR_0009.jpg -Image not found"}),
              paths);

    struct Bad {
        LONG number;
        bool nullResult;
    };
    // The cases are 0, below the 1-based range; 4, one past the count of 3; and a valid 1 with a
    // null result pointer. Each must give E_FAIL, keep the number and leave the result unwritten.
    for (const Bad& bad : {Bad{0, false}, Bad{4, false}, Bad{1, true}}) {
        LONG number = bad.number;
        // A recognisable pointer value that is never dereferenced or freed. Finding it unchanged
        // proves GetImage wrote nothing on failure.
        BSTR untouched = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x1));
        SCOPED_TRACE(bad.number);
        EXPECT_HR(E_FAIL, query->GetImage(&number, bad.nullResult ? nullptr : &untouched));
        EXPECT_EQ(bad.number, number);
        if (!bad.nullResult) {
            EXPECT_EQ(reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x1)), untouched);
        }
    }
    EXPECT_HR(E_FAIL, query->GetImageCount(nullptr));
    EXPECT_HR(E_FAIL, query->QueryDatabase(nullptr));
}

TEST_F(FendrelQueryDoubleTest, AClientHoldingOnlyItsDispatchReachesEveryMemberByDispatchId)
{
    CComPtr<IDispatch> dispatch;
    ASSERT_HR(S_OK, CoCreateInstance(CLSID_Fendrel, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&dispatch)));
    // Draining the call log here means the final check sees only the calls made through Invoke.
    fendreltest::QueueAccepted({u"/img/a.jpg"});
    (void)fendreltest::TakeCalls();

    // Arguments are taken by value so their storage stays valid during Invoke. A property put must
    // name its single argument DISPID_PROPERTYPUT, as IDispatch requires, while methods pass no
    // named arguments.
    auto invoke = [&](DISPID id, WORD kind, std::vector<VARIANTARG> args, VARIANT* result) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.data(), kind == DISPATCH_PROPERTYPUT ? &named : nullptr, static_cast<UINT>(args.size()),
                          kind == DISPATCH_PROPERTYPUT ? 1u : 0u};
        UINT argErr = 0;
        return dispatch->Invoke(id, IID_NULL, 0, kind, &params, result, nullptr, &argErr);
    };
    CComVariant result;
    CComVariant db(u"/db/survey.mdb");
    // The dispatch ids are 1 for DefaultDatabase, 4 for QueryDatabase, 3 for GetImageCount and 2
    // for GetImage, as the call log below confirms.
    EXPECT_HR(S_OK, invoke(1, DISPATCH_PROPERTYPUT, {db}, nullptr));
    EXPECT_HR(S_OK, invoke(4, DISPATCH_METHOD, {}, &result));
    EXPECT_EQ(1, result.lVal);
    // Clearing releases the previous value so the next call writes into an empty variant.
    result.Clear();
    EXPECT_HR(S_OK, invoke(3, DISPATCH_METHOD, {}, &result));
    EXPECT_EQ(1, result.lVal);
    LONG number = 1;
    // GetImage's number goes by reference, as its vtable form takes a LONG pointer.
    VARIANTARG byRef{};
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &number;
    result.Clear();
    EXPECT_HR(S_OK, invoke(2, DISPATCH_METHOD, {byRef}, &result));
    ASSERT_EQ(VT_BSTR, result.vt);
    EXPECT_EQ(u"/img/a.jpg", std::u16string(result.bstrVal));

    // The log holds one entry per member in call order, with a string argument quoted and a number
    // appended.
    EXPECT_EQ((Calls{"put DefaultDatabase \"/db/survey.mdb\"", "QueryDatabase", "GetImageCount", "GetImage 1"}),
              fendreltest::TakeCalls());
}

}  // namespace
