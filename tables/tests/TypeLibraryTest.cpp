// The table manager's type library: the ids the viewer and the add-in are built on, the
// members and their dispids over the three interfaces, and calls through IDispatch that
// reach the methods with their arguments in declared order.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "QelTables.h"

namespace {

// StringFromGUID2 returns 39 for 38 characters plus the terminator; any other result gives "?" so
// the comparison fails visibly. Each OLECHAR narrows to char, which holds for hex digits, braces
// and dashes.
std::string Text(const GUID& g)
{
    OLECHAR buf[40] = {};
    if (StringFromGUID2(g, buf, 40) != 39) return "?";
    return std::string(buf, buf + 38);
}

TEST(TypeLibraryTest, Ids)
{
    EXPECT_EQ("{7F247822-DEB5-487B-8627-4E18C1EB472E}", Text(LIBID_QELTABLESLib));
    EXPECT_EQ("{4C592B9F-AE6F-4B5D-8FBC-054D3AB2907A}", Text(CLSID_QelTableManager));
    EXPECT_EQ("{8219AEA8-3E2D-4CD7-9BF1-CE00C8AA3FBC}", Text(IID_IQelTableManager));
    EXPECT_EQ("{E67AB89D-A8C1-4AFC-8D97-BD2732823645}", Text(IID_IQelTableManager2));
    EXPECT_EQ("{E1FDF1C3-EEC5-4437-A90B-9BD3B5668C91}", Text(IID_IQelTableManager3));
    EXPECT_EQ("{9D0C10D7-7B9A-4F7B-BC1C-D2E0298C1186}", Text(IID__IQelTableManagerEvents));
    // ReConnect must keep dispid 1 on the events interface.
    EXPECT_EQ(1, _IQelTableManagerEvents::DISPID_ReConnect);
}

// Each later interface repeats the earlier one's members.
static_assert(std::is_base_of_v<IDispatch, IQelTableManager>);
static_assert(std::is_base_of_v<IQelTableManager, IQelTableManager2>);
static_assert(std::is_base_of_v<IQelTableManager2, IQelTableManager3>);

// Argument types as the callers pass them: the streams as long*, the field code as BSTR,
// the update's five longs.
static_assert(std::is_same_v<decltype(&IQelTableManager::PersistLoad),
                             HRESULT (STDMETHODCALLTYPE IQelTableManager::*)(LONG*, LONG*)>);
static_assert(std::is_same_v<decltype(&IQelTableManager::PersistSave),
                             HRESULT (STDMETHODCALLTYPE IQelTableManager::*)(LONG*, LONG*)>);
static_assert(std::is_same_v<decltype(&IQelTableManager::ReplaceTable),
                             HRESULT (STDMETHODCALLTYPE IQelTableManager::*)(LONG, IUnknown*, LONG*)>);
static_assert(std::is_same_v<decltype(&IQelTableManager::GetVersion),
                             HRESULT (STDMETHODCALLTYPE IQelTableManager::*)(BSTR*)>);
static_assert(std::is_same_v<decltype(&IQelTableManager2::UpdateTableMgr),
                             HRESULT (STDMETHODCALLTYPE IQelTableManager2::*)(LONG, LONG, LONG, LONG, LONG)>);
static_assert(std::is_same_v<decltype(&IQelTableManager2::ShowFieldPopUp),
                             HRESULT (STDMETHODCALLTYPE IQelTableManager2::*)(BSTR, LONG*)>);
static_assert(std::is_same_v<decltype(&IQelTableManager2::SetIRSDK),
                             HRESULT (STDMETHODCALLTYPE IQelTableManager2::*)(IUnknown*, LONG)>);

// One expected dispatch entry: dispid, invoke kind, name and positional argument count.
struct Member {
    DISPID id;
    WORD kind;
    const char16_t* name;
    UINT args;  // positional, the returned value not counted
};

// Dispids 1 to 22 in order: the first 16 belong to IQelTableManager, 17 to 21 come with
// IQelTableManager2, and 22, Reset, comes with IQelTableManager3.
const Member kMembers[] = {
    {1, DISPATCH_METHOD, u"AddWordTable", 1},
    {2, DISPATCH_METHOD, u"DeleteWordTable", 1},
    {3, DISPATCH_METHOD, u"ConnectTableToViewer", 2},
    {4, DISPATCH_PROPERTYPUT, u"WordApplication", 1},
    {5, DISPATCH_METHOD, u"GetNumOfTables", 0},
    {6, DISPATCH_METHOD, u"GetTableID", 1},
    {7, DISPATCH_METHOD, u"GetViewerID", 1},
    {8, DISPATCH_METHOD, u"AddWordField", 1},
    {9, DISPATCH_METHOD, u"GetVersion", 0},
    {10, DISPATCH_METHOD, u"ReplaceTable", 2},
    {11, DISPATCH_PROPERTYPUT, u"IRViewer", 1},
    {12, DISPATCH_METHOD, u"PersistLoad", 2},
    {13, DISPATCH_METHOD, u"PersistSave", 2},
    {14, DISPATCH_METHOD, u"AddExcelTable", 0},
    {15, DISPATCH_PROPERTYPUT, u"ExcelApplication", 1},
    {16, DISPATCH_METHOD, u"ShowExcelTableInfo", 0},
    {17, DISPATCH_METHOD, u"UpdateTableMgr", 5},
    {18, DISPATCH_METHOD, u"ShowTablePopUp", 1},
    {19, DISPATCH_METHOD, u"ShowFieldPopUp", 1},
    {20, DISPATCH_METHOD, u"Reload", 0},
    {21, DISPATCH_METHOD, u"SetIRSDK", 2},
    {22, DISPATCH_METHOD, u"Reset", 0},
};

// The first `count` members of the list, exactly, in the interface's table.
void ExpectTable(const com::DispTable& table, UINT count)
{
    // The count must match exactly, so an extra member also fails.
    ASSERT_EQ(count, table.count);
    for (UINT k = 0; k < count; ++k) {
        const Member& m = kMembers[k];
        bool found = false;
        // Table order is free: each expected member is searched over all entries, and one entry
        // must match all four attributes.
        for (UINT i = 0; i < table.count; ++i)
            found |= table.members[i].dispid == m.id && table.members[i].kind == m.kind &&
                     std::u16string(table.members[i].name) == m.name && table.members[i].cArgs == m.args;
        EXPECT_TRUE(found) << m.id;
    }
}

TEST(TypeLibraryTest, DispatchTablesOfTheThreeInterfaces)
{
    // Counts 16, 21 and 22 take growing prefixes of kMembers, so each table holds the previous
    // one's members plus its own.
    ExpectTable(com::disp_table_of<IQelTableManager>::value, 16);
    ExpectTable(com::disp_table_of<IQelTableManager2>::value, 21);
    ExpectTable(com::disp_table_of<IQelTableManager3>::value, 22);
}

// Records the calls that reach it.
class Recorder final : public com::DualImpl<IQelTableManager3, IQelTableManager3NotImpl> {
public:
    // Arguments of the last UpdateTableMgr call, in declared order.
    std::vector<LONG> update;
    // Pointer received by PersistSave, compared by address.
    LONG* stream = nullptr;
    std::u16string code;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        // Every query fails and the counts stay at 1: the object lives on the test's stack and is
        // reached only through the IDispatch cast.
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE UpdateTableMgr(LONG nID, LONG lParam, LONG wParam, LONG nEvents, LONG nMsg) override
    {
        update = {nID, lParam, wParam, nEvents, nMsg};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PersistSave(LONG* pStm, LONG*) override
    {
        stream = pStm;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ShowFieldPopUp(BSTR bsFieldCode, LONG* pbResult) override
    {
        // SysStringLen bounds the copy, so the text's length does not depend on a terminator.
        code.assign(bsFieldCode, SysStringLen(bsFieldCode));
        *pbResult = 2;
        return S_OK;
    }
};

TEST(TypeLibraryTest, CallsThroughDispatchKeepTheDeclaredOrder)
{
    Recorder manager;
    IDispatch* dispatch = static_cast<IQelTableManager3*>(&manager);

    // The caller's array is reversed: the first declared argument is the last element.
    VARIANT args[5];
    for (int i = 0; i < 5; ++i) {
        VariantInit(&args[i]);
        args[i].vt = VT_I4;
        args[i].lVal = 5 - i;  // nID 1, lParam 2, wParam 3, nEvents 4, nMsg 5
    }
    // Five positional arguments, none named.
    DISPPARAMS params{args, nullptr, 5, 0};
    // Dispid 17 is UpdateTableMgr.
    ASSERT_EQ(S_OK, dispatch->Invoke(17, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                     nullptr));
    EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4, 5}), manager.update);

    // The stream argument arrives as a long by reference.
    LONG word = 0;
    VARIANT streamArgs[2];
    VariantInit(&streamArgs[0]);
    VariantInit(&streamArgs[1]);
    // Both by-reference slots point at the same word; only the stream pointer is recorded.
    streamArgs[1].vt = VT_I4 | VT_BYREF;
    streamArgs[1].plVal = &word;
    streamArgs[0].vt = VT_I4 | VT_BYREF;
    streamArgs[0].plVal = &word;
    DISPPARAMS streamParams{streamArgs, nullptr, 2, 0};
    LPOLESTR name = const_cast<LPOLESTR>(u"PersistSave");
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(13, id);
    ASSERT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &streamParams, nullptr,
                                     nullptr, nullptr));
    // The address arrives as passed, not a copy of the word.
    EXPECT_EQ(&word, manager.stream);

    // The popup result comes back as the call's value.
    VARIANT codeArg;
    VariantInit(&codeArg);
    codeArg.vt = VT_BSTR;
    codeArg.bstrVal = SysAllocString(u" DOCVARIABLE _Tb123 \\* MERGEFORMAT ");
    // One BSTR argument; the LONG* out parameter is not counted, matching ShowFieldPopUp's 1 in
    // kMembers.
    DISPPARAMS codeParams{&codeArg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    // Dispid 19 is ShowFieldPopUp; its out parameter fills `result`.
    ASSERT_EQ(S_OK, dispatch->Invoke(19, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &codeParams, &result, nullptr,
                                     nullptr));
    EXPECT_EQ(u" DOCVARIABLE _Tb123 \\* MERGEFORMAT ", manager.code);
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(2, result.lVal);
    // Frees the BSTR allocated above.
    VariantClear(&codeArg);
    VariantClear(&result);
}

}  // namespace
