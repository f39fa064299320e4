// The dialog manager's type library: the ids its clients are built on and the dispatch
// table that IDispatch::Invoke answers from.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "QelIRDlgMgr.h"

namespace {

// Formats a GUID in braced form, narrowing each UTF-16 unit to a char; a result other than 39 (38
// characters plus terminator) yields "?", so a formatting failure shows up as a failed comparison
// rather than a crash.
std::string Text(const GUID& g)
{
    OLECHAR buf[40] = {};
    if (StringFromGUID2(g, buf, 40) != 39) return "?";
    return std::string(buf, buf + 38);
}

TEST(TypeLibraryTest, IdsAndDispatchTable)
{
    EXPECT_EQ("{B916EF49-2339-49E9-8C56-0677B58C3B29}", Text(LIBID_QELIRDLGMGRLib));
    EXPECT_EQ("{558CFE1A-0739-40D8-8828-9E5F193D61EF}", Text(CLSID_QelIRDlg));
    EXPECT_EQ("{B86166F9-6DCF-487B-A048-81D0D3630659}", Text(IID_IQelIRDlg));
    EXPECT_EQ("{7D9FB9A6-E7F8-4A17-9B46-EC4D86C83048}", Text(IID__IQelIRDlgEvents));
    // Checked at compile time, so an interface that stops deriving from IDispatch breaks the
    // build.
    static_assert(std::is_base_of_v<IDispatch, IQelIRDlg>);

    const com::DispTable& table = com::disp_table_of<IQelIRDlg>::value;
    // A property's get and put share one DISPID, so an entry is matched on id, kind and name
    // together; DlgPackage and FileFilterImg each appear twice.
    const struct {
        DISPID id;
        WORD kind;
        const char16_t* name;
    } members[] = {
        {1, DISPATCH_PROPERTYPUT, u"IRSDK"},         {2, DISPATCH_METHOD, u"SetHwnd"},
        {3, DISPATCH_PROPERTYGET, u"DlgPackage"},    {3, DISPATCH_PROPERTYPUT, u"DlgPackage"},
        {4, DISPATCH_PROPERTYGET, u"FileFilterImg"}, {4, DISPATCH_PROPERTYPUT, u"FileFilterImg"},
        {5, DISPATCH_METHOD, u"ShowOpenFileDlg"},    {6, DISPATCH_METHOD, u"ShowAddFormulaDlg"},
    };
    // The count is checked first, so any extra table entry fails; the loop below then only
    // requires each expected entry to be present somewhere, in any order.
    ASSERT_EQ(std::size(members), table.count);
    for (const auto& m : members) {
        bool found = false;
        for (UINT i = 0; i < table.count; ++i)
            found |= table.members[i].dispid == m.id && table.members[i].kind == m.kind &&
                     std::u16string(table.members[i].name) == m.name;
        // The DISPID is streamed so a failure names the missing member.
        EXPECT_TRUE(found) << m.id;
    }
}

}  // namespace
