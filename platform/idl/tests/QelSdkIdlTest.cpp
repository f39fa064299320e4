// The SDK's type library: the generated header carries the ids and dispatch ids clients
// and the SDK object are built on.
#include <string>

#include <gtest/gtest.h>

#include "QELSDK.h"
#include "testing/support.h"

namespace {

// StringFromGUID2 returns the number of characters it wrote including the terminator, which is 39
// for the braced 38-character form; any other result gives "?". Narrowing each OLECHAR to a char
// keeps the hex digits, braces and dashes as they are.
std::string Text(const GUID& g)
{
    OLECHAR buf[40] = {};
    if (StringFromGUID2(g, buf, 40) != 39) return "?";
    return std::string(buf, buf + 38);
}

// A linear scan over the table; a member matches only when both its dispid and its invoke kind
// agree, and nullptr means that none does.
const com::DispMember* Find(const com::DispTable& table, DISPID id, WORD kind)
{
    for (UINT i = 0; i < table.count; ++i) {
        if (table.members[i].dispid == id && table.members[i].kind == kind) return &table.members[i];
    }
    return nullptr;
}

// A missed lookup shows up as "(none)" in the failure message instead of dereferencing null.
std::u16string Name(const com::DispMember* m) { return m ? std::u16string(m->name) : u"(none)"; }

TEST(QelSdkIdlTest, ClassLibraryAndInterfaceIds)
{
    struct Case {
        const GUID& id;
        const char* text;
    };
    // Each id is paired with its expected registry text form, so a mismatch prints both strings.
    const Case cases[] = {
        {LIBID_QELSDKLib, "{BF5DF38B-D5AB-4883-87B1-13C734C2460B}"},
        {CLSID_QelIRSDK, "{3A98C988-7C3B-4153-8739-93E74838ABA9}"},
        {IID_IQelIRSDK, "{B0EFF0E9-5B17-46F1-A3D0-EF386178C44E}"},
        {IID_IQelEventMgr, "{21F25BA2-09B0-45B9-8C91-22836F1849AB}"},
        {IID_IQelImage, "{195B9E14-C049-4766-B2B8-8D90B1B5168C}"},
        {IID_IQelImage2, "{0C3BE305-434A-4D47-82AA-2881739937D9}"},
        {IID_IQelImage3, "{FE8B92C4-325B-4770-BD4C-19C68A74AAC8}"},
        {IID_IQelImage4, "{C51632E3-55B5-48A2-8A67-53A173192473}"},
        {IID_IQelImage5, "{C2FB215F-E294-4247-906E-A5C86FACF888}"},
        {IID_IQelImage6, "{31BF2D23-0183-42D8-9146-565078A945B1}"},
        {IID_IQelSound, "{7C737864-95C6-49FE-93D6-5ECCB454A29D}"},
        {IID_IQelSound2, "{13417022-92B3-47ED-9A66-3B56209BFF10}"},
        {IID_IQelAnalysis, "{D055CCAD-2CD1-4C7F-8B51-15ADC7C750B9}"},
        {IID_IQelAnalysis2, "{D16D05DC-178F-4AC7-ABAA-36FDC4AFED96}"},
        {IID_IQelAnalysis3, "{21E2C50F-CBF8-4E84-9800-77199257FE44}"},
        {IID_IQelAnalysis4, "{B06BC880-4758-4A16-BB4E-D13010BEF0B6}"},
        {IID_IQelDib, "{AFE0CFFB-58CA-40D8-BBE6-8318551F6103}"},
        {IID_IQelDib2, "{DF673FF0-DBE5-44D6-8F63-9F917F745DF7}"},
        {IID_IQelDib3, "{F72EB3BD-17B1-49A5-BA8E-8BD03EA9D2F9}"},
        {IID_IQelDib4, "{2294257B-CA2B-4BCC-828B-927326FFC8C0}"},
        {IID_IQelPalette, "{002CCD31-BAA9-487B-93B4-6C00DF30708E}"},
        {IID_IQelIsotherm, "{EE1CEA88-BD5F-4A3F-9DF9-9F4794112C89}"},
        {IID_IQelGUI, "{350B3827-C024-4C09-841A-EB29388862EB}"},
        {IID_IQelGUI2, "{34806D90-EF6A-43F9-9A61-4FE4A2A76C13}"},
        {IID_IQelGUI3, "{4417501D-128F-4959-811C-401D30C2F63A}"},
        {IID__IQelMgrEvents, "{0FDE2B64-2FF4-4F0F-9507-914C8079BE9D}"},
        {IID__IQelGUIEvents, "{B3D182FB-F726-4C4E-A1C7-BCDA5374413B}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Text(c.id));
    // The addresses are compared: iid_of must refer to the IID_IQelImage6 object itself, not to a
    // copy with the same value.
    EXPECT_EQ(&IID_IQelImage6, &com::iid_of<IQelImage6>::value);
}

TEST(QelSdkIdlTest, FamiliesDeriveTheirPredecessors)
{
    // These checks fail at compile time; SUCCEED only makes the test show up as run.
    static_assert(std::is_base_of_v<IQelImage, IQelImage6>);
    static_assert(std::is_base_of_v<IQelImage5, IQelImage6>);
    static_assert(std::is_base_of_v<IQelSound, IQelSound2>);
    static_assert(std::is_base_of_v<IQelAnalysis3, IQelAnalysis4>);
    static_assert(std::is_base_of_v<IQelDib2, IQelDib3>);
    static_assert(std::is_base_of_v<IQelGUI2, IQelGUI3>);
    static_assert(std::is_base_of_v<IDispatch, IQelIRSDK>);
    static_assert(std::is_base_of_v<IDispatch, IQelEventMgr>);
    // The palette and the isotherm list are reached through their vtables only.
    static_assert(!std::is_base_of_v<IDispatch, IQelPalette>);
    static_assert(!std::is_base_of_v<IDispatch, IQelIsotherm>);
    static_assert(std::is_base_of_v<IUnknown, IQelIsotherm>);
    SUCCEED();
}

TEST(QelSdkIdlTest, DispatchIdsOfTheTables)
{
    // The constants on each interface hold the dispatch ids, so they must match the dispids in the
    // tables below.
    EXPECT_EQ(5, IQelIRSDK::DISPID_GetVersion);
    EXPECT_EQ(3, IQelIRSDK::DISPID_HWNDForUpdates);
    EXPECT_EQ(2, IQelEventMgr::DISPID_AdviseClients);
    EXPECT_EQ(1, _IQelMgrEvents::DISPID_Updated);
    EXPECT_EQ(5, _IQelGUIEvents::DISPID_QelIRSDKHint);
    EXPECT_EQ(17, IQelGUI3::DISPID_WindowDestroyed);
    EXPECT_EQ(81, IQelImage6::DISPID_Turn);
    EXPECT_EQ(53, IQelImage6::DISPID_GetRefValue);
    EXPECT_EQ(51, IQelAnalysis4::DISPID_GetValueAt);
    EXPECT_EQ(36, IQelDib4::DISPID_ShowCommentIcon);
    EXPECT_EQ(6, IQelSound2::DISPID_SetOwnerHwnd);

    struct Case {
        const com::DispTable& table;
        DISPID id;
        WORD kind;
        const char16_t* name;
    };
    // Each case names a table, a dispid, an invoke kind and the member name expected there.
    const Case cases[] = {
        {com::disp_table_of<IQelIRSDK>::value, 5, DISPATCH_METHOD, u"GetVersion"},
        {com::disp_table_of<IQelIRSDK>::value, 3, DISPATCH_PROPERTYPUT, u"HWNDForUpdates"},
        {com::disp_table_of<IQelImage6>::value, 81, DISPATCH_METHOD, u"Turn"},
        {com::disp_table_of<IQelImage6>::value, 1, DISPATCH_METHOD, u"OpenImgFile"},
        {com::disp_table_of<IQelImage6>::value, 50, DISPATCH_PROPERTYGET, u"CurOutputTypeAndTUnit"},
        {com::disp_table_of<IQelImage6>::value, 76, DISPATCH_PROPERTYPUT, u"DisableItems"},
        {com::disp_table_of<IQelImage6>::value, 82, DISPATCH_PROPERTYPUT, u"UserComment"},
        {com::disp_table_of<IQelAnalysis4>::value, 30, DISPATCH_METHOD, u"SubscribeAnaData"},
        {com::disp_table_of<IQelAnalysis4>::value, 25, DISPATCH_PROPERTYGET, u"FreqTableMinResolution"},
        {com::disp_table_of<IQelDib4>::value, 35, DISPATCH_METHOD, u"GetBitmap"},
        {com::disp_table_of<IQelGUI3>::value, 13, DISPATCH_PROPERTYPUT, u"EnablePerformanceCounter"},
        {com::disp_table_of<IQelSound2>::value, 1, DISPATCH_METHOD, u"Play"},
        {com::disp_table_of<IQelEventMgr>::value, 1, DISPATCH_PROPERTYGET, u"AsynchronouslyEvents"},
    };
    // Find and Name together turn a missing entry into "(none)", which then fails the comparison.
    for (const Case& c : cases) EXPECT_EQ(std::u16string(c.name), Name(Find(c.table, c.id, c.kind)));
    // The image family's table holds the 104 members of all six interfaces; 51 and 52 are
    // not used.
    EXPECT_EQ(104u, com::disp_table_of<IQelImage6>::value.count);
    EXPECT_EQ(nullptr, Find(com::disp_table_of<IQelImage6>::value, 51, DISPATCH_METHOD));
    // The base interface's table has 68 members, so IQelImage2 to IQelImage6 add 104 - 68 = 36.
    EXPECT_EQ(68u, com::disp_table_of<IQelImage>::value.count);
}

// An object that implements only Turn of the image family and GetVersion of the SDK
// interface; the rest answers E_NOTIMPL through the generated stubs.
class TurnOnly final : public com::DualImpl<IQelImage6, IQelImage6NotImpl> {
public:
    // Holds the argument of the last Turn call that succeeded.
    LONG lastTurn = 0;
    // QueryInterface always fails and the counts are constants: the object lives on the stack and
    // is reached only through direct pointer casts.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Turn(LONG lTurn, LONG* plError) override
    {
        // A null out pointer is rejected before anything is recorded, so lastTurn keeps its old
        // value.
        if (!plError) return E_POINTER;
        lastTurn = lTurn;
        *plError = 0;
        return S_OK;
    }
};

TEST(QelSdkIdlTest, AStubbedImageAnswersTurnByName)
{
    TurnOnly image;
    IDispatch* d = &image;
    // The lookup ignores case, so the lowercase name also resolves to Turn's dispid 81.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"turn")};
    DISPID id = 0;
    ASSERT_HR(S_OK, d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(81, id);

    LONG error = -1;
    // The VARIANTs are in rgvarg order: args[0] is the last declared parameter plError, as a
    // reference to error, and args[1] is lTurn, given as a VT_I2 that is widened to the LONG.
    VARIANT args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BYREF | VT_I4;
    args[0].plVal = &error;
    VariantInit(&args[1]);
    args[1].vt = VT_I2;
    args[1].iVal = -3;
    DISPPARAMS params{args, nullptr, 2, 0};
    EXPECT_HR(S_OK, d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    EXPECT_EQ(-3, image.lastTurn);
    // The stub wrote 0 through the by-reference pointer, replacing the -1 set earlier.
    EXPECT_EQ(0, error);

    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // UserComment is not overridden, so the generated stub answers E_NOTIMPL and leaves the result
    // empty.
    EXPECT_HR(E_NOTIMPL, d->Invoke(IQelImage6::DISPID_UserComment, IID_NULL, LOCALE_USER_DEFAULT,
                                   DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr));
    EXPECT_EQ(VT_EMPTY, result.vt);
    LONG err = 0;
    // The same stubs also serve the vtable: MoveFirst through the IQelImage base answers E_NOTIMPL
    // as well.
    EXPECT_HR(E_NOTIMPL, static_cast<IQelImage*>(&image)->MoveFirst(&err));
}

}  // namespace
