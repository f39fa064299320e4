// The test interface's armed failures: every member it names fails exactly once, at the
// call it was armed for, without doing anything, and then works again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RegisterFakeControl.h"
#include "WordSession.h"
#include "WordTestSupport.h"
#include "om/Objects.h"
#include "testing/support.h"
#include "win/text.h"

using namespace Word;
using wordtest::WordSession;

namespace {

// A failure HRESULT other than E_FAIL, so a call that returns it can only have failed because it
// was armed; the replacement test arms E_FAIL over it to tell the two armings apart.
constexpr HRESULT kArmed = static_cast<HRESULT>(0x800A1234);

// Wraps a long as an int CComVariant, which ATL stores as VT_I4; Range positions and
// DocumentProperties indexes are passed this way, e.g. ArmI4(3) is a variant holding 3.
CComVariant ArmI4(long n) { return CComVariant(static_cast<int>(n)); }

}  // namespace

// Each test gets its own registry scope, temporary directory and Word session; SetUp leaves doc
// open on a saved file so the cases below can close and reopen it.
class FailNextCall : public ::testing::Test {
public:
    void SetUp() override
    {
        // Registered before anything else, because the inline and floating controls added below
        // are created by this fake control's ProgID.
        ASSERT_HR(S_OK, faketest::RegisterFakeControl());
        // A saved file with a page break, a bookmark, an inline and a floating control
        // and a custom property; the session's document is that file, opened.
        w.paragraph(u"first").pageBreak().paragraph(u"second");
        w.control(faketest::kFakeControlProgId).floatingControl(faketest::kFakeControlProgId, 10, 10);
        w.bookmark(u"mark", 0, 5).property(u"Customer", CComVariant(u"Acme"));
        // The file is saved, closed without saving again, and opened through Documents.Open, so
        // doc is a document opened from path; the Documents.Open and Document.Close cases reopen
        // that same path.
        path = dir.wide("fixture.doc");
        w.doc().SaveAs(path);
        w.doc().Close(CComVariant(false));
        doc = w.app().GetDocuments().Open(path);
    }

    // Converts the member name to a BSTR and forwards it to the test interface, returning its
    // HRESULT so tests can check whether the arming was accepted; after is the number of calls
    // that still succeed first, e.g. after 2 lets two calls through and fails the third.
    HRESULT Arm(const std::u16string& member, long after, HRESULT hr)
    {
        CComBSTR name(member);
        return w.test()->FailNextCall(name, after, hr);
    }

    // Each call asks the document again for its custom properties and views the returned pointer
    // through the DocumentProperties interface.
    Office::DocumentPropertiesPtr Custom() const
    {
        return Office::DocumentPropertiesPtr(doc.GetCustomDocumentProperties().p);
    }

    // Members are built in declaration order and destroyed in reverse, so the session is torn down
    // before the temporary directory and the registry scope.
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    WordSession w;
    std::u16string path;
    // Replaced in the Document.Close case, which really closes the document on its second, unarmed
    // call.
    _DocumentPtr doc;
};

namespace {

// member is the exact name passed to Arm; call reaches that member once through the object model.
struct MemberCall {
    const char* member;
    std::function<void(FailNextCall&)> call;
};

// One call of every member the hook reaches, each through the object model as a caller
// makes it.
std::vector<MemberCall> EveryMember()
{
    // The helpers reach an object through other members, which are not armed, so in each case only
    // the named member can return the armed failure.
    auto sel = [](FailNextCall& t) { return t.w.app().GetSelection(); };
    // Characters 0 to 3 of the first paragraph, "first".
    auto range = [](FailNextCall& t) { return t.doc.Range(ArmI4(0), ArmI4(3)); };
    auto mark = [](FailNextCall& t) { return t.doc.GetBookmarks().Item(CComVariant(u"mark")); };
    // The inline control is the first inline shape and the floating control the first shape in the
    // content's shape range, both created in SetUp.
    auto inlineShape = [](FailNextCall& t) { return t.doc.GetContent().GetInlineShapes().Item(1); };
    auto floating = [](FailNextCall& t) { return t.doc.GetContent().GetShapeRange().Item(1); };
    // The list's size is checked against word::kFailPointCount, so a member the hook gains without
    // a case here fails the test before any case runs.
    return {
        {"Application.ActiveDocument", [](FailNextCall& t) { t.w.app().GetActiveDocument(); }},
        {"Application.Selection", [=](FailNextCall& t) { sel(t); }},
        {"Bookmark.Name", [=](FailNextCall& t) { mark(t).GetName(); }},
        {"Bookmark.Range", [=](FailNextCall& t) { mark(t).GetRange(); }},
        {"Bookmarks.Count", [](FailNextCall& t) { t.doc.GetBookmarks().GetCount(); }},
        {"Bookmarks.Item", [=](FailNextCall& t) { mark(t); }},
        {"Bookmarks.ShowHidden", [](FailNextCall& t) { t.doc.GetBookmarks().PutShowHidden(VARIANT_TRUE); }},
        {"Document.Activate", [](FailNextCall& t) { t.doc.Activate(); }},
        {"Document.BuiltInDocumentProperties", [](FailNextCall& t) { t.doc.GetBuiltInDocumentProperties(); }},
        {"Document.Bookmarks", [](FailNextCall& t) { t.doc.GetBookmarks(); }},
        {"Document.Close", [](FailNextCall& t) { t.doc.Close(CComVariant(false)); }},
        {"Document.CustomDocumentProperties", [](FailNextCall& t) { t.doc.GetCustomDocumentProperties(); }},
        {"Document.Name", [](FailNextCall& t) { t.doc.GetName(); }},
        {"Document.Path", [](FailNextCall& t) { t.doc.GetPath(); }},
        {"DocumentProperties.Count", [](FailNextCall& t) { t.Custom().GetCount(); }},
        {"DocumentProperties.Item", [](FailNextCall& t) { t.Custom().GetItem(ArmI4(1)); }},
        {"DocumentProperty.Name", [](FailNextCall& t) { t.Custom().GetItem(ArmI4(1)).GetName(); }},
        {"DocumentProperty.Value", [](FailNextCall& t) { t.Custom().GetItem(ArmI4(1)).GetValue(); }},
        {"Documents.Open", [](FailNextCall& t) { t.w.app().GetDocuments().Open(t.path); }},
        {"InlineShape.Activate", [=](FailNextCall& t) { inlineShape(t).Activate(); }},
        {"InlineShape.OLEFormat", [=](FailNextCall& t) { inlineShape(t).GetOLEFormat(); }},
        {"InlineShapes.Count", [](FailNextCall& t) { t.doc.GetContent().GetInlineShapes().GetCount(); }},
        {"InlineShapes.Item", [=](FailNextCall& t) { inlineShape(t); }},
        {"OLEFormat.Object", [=](FailNextCall& t) { inlineShape(t).GetOLEFormat().GetObject(); }},
        {"OLEFormat.ProgID", [=](FailNextCall& t) { floating(t).GetOLEFormat().GetProgID(); }},
        {"Range.Bookmarks", [=](FailNextCall& t) { range(t).GetBookmarks(); }},
        {"Range.End", [=](FailNextCall& t) { range(t).GetEnd(); }},
        {"Range.InlineShapes", [=](FailNextCall& t) { range(t).GetInlineShapes(); }},
        {"Range.Select", [=](FailNextCall& t) { range(t).Select(); }},
        {"Range.ShapeRange", [=](FailNextCall& t) { range(t).GetShapeRange(); }},
        {"Range.Start", [=](FailNextCall& t) { range(t).PutStart(1); }},
        {"Range.Text", [=](FailNextCall& t) { range(t).GetText(); }},
        {"Selection.End", [=](FailNextCall& t) { sel(t).GetEnd(); }},
        {"Selection.GoTo", [=](FailNextCall& t) { sel(t).GoTo(wdGoToPage, wdGoToAbsolute, 2); }},
        {"Selection.Information", [=](FailNextCall& t) { sel(t).Information(wdNumberOfPagesInDocument); }},
        {"Selection.Range", [=](FailNextCall& t) { sel(t).GetRange(); }},
        {"Selection.SetRange", [=](FailNextCall& t) { sel(t).SetRange(0, 2); }},
        {"Shape.OLEFormat", [=](FailNextCall& t) { floating(t).GetOLEFormat(); }},
        {"ShapeRange.Count", [](FailNextCall& t) { t.doc.GetContent().GetShapeRange().GetCount(); }},
        {"ShapeRange.Item", [=](FailNextCall& t) { floating(t); }},
    };
}

// A _com_error becomes its HRESULT and a call that returns normally gives S_OK; any other
// exception leaves the test.
HRESULT Outcome(const std::function<void(FailNextCall&)>& call, FailNextCall& t)
{
    try {
        call(t);
    } catch (const _com_error& e) {
        return e.Error();
    }
    return S_OK;
}

}  // namespace

TEST_F(FailNextCall, EveryMemberItNamesFailsOnceAtTheArmedCallAndThenWorks)
{
    const auto members = EveryMember();
    // ASSERT stops the test here, so a missing case is reported once rather than as failures
    // inside the loop.
    ASSERT_EQ(word::kFailPointCount, members.size()) << "every member the hook reaches has its case";
    for (const MemberCall& m : members) {
        SCOPED_TRACE(m.member);
        // after is 0, so the very next call of this member fails; the second call below shows the
        // failure was used up by it.
        ASSERT_HR(S_OK, Arm(win::Utf8ToWide(m.member), 0, kArmed));
        EXPECT_HR(kArmed, Outcome(m.call, *this));
        EXPECT_HR(S_OK, Outcome(m.call, *this));
        // Closing succeeded the second time: the next case needs the document again.
        if (std::string(m.member) == "Document.Close") doc = w.app().GetDocuments().Open(path);
    }
}

TEST_F(FailNextCall, TheCallsBeforeTheArmedOneSucceed)
{
    // Characters 0 to 5 are "first".
    RangePtr r = doc.Range(ArmI4(0), ArmI4(5));
    // after 2: the first and second GetText succeed, the third returns kArmed, and the fourth
    // works again.
    ASSERT_HR(S_OK, Arm(u"Range.Text", 2, kArmed));
    EXPECT_EQ(u"first", r.GetText());
    EXPECT_EQ(u"first", r.GetText());
    EXPECT_COM_ERROR(kArmed, r.GetText());
    EXPECT_EQ(u"first", r.GetText());
}

TEST_F(FailNextCall, AFailedCallDoesNothing)
{
    // The open document count is the evidence that neither the armed Close nor the armed Open
    // changed the document list.
    const long before = w.app().GetDocuments().GetCount();
    ASSERT_HR(S_OK, Arm(u"Document.Close", 0, kArmed));
    EXPECT_COM_ERROR(kArmed, doc.Close(CComVariant(false)));
    EXPECT_EQ(before, w.app().GetDocuments().GetCount());

    SelectionPtr sel = w.app().GetSelection();
    // Selection end is 2 before the armed SetRange(3, 4), and must still be 2 after it fails.
    sel.SetRange(1, 2);
    ASSERT_HR(S_OK, Arm(u"Selection.SetRange", 0, kArmed));
    EXPECT_COM_ERROR(kArmed, sel.SetRange(3, 4));
    EXPECT_EQ(2, sel.GetEnd());

    ASSERT_HR(S_OK, Arm(u"Documents.Open", 0, kArmed));
    // The file does not exist, yet the armed code is returned, so the armed failure comes before
    // the open is attempted.
    EXPECT_COM_ERROR(kArmed, w.app().GetDocuments().Open(dir.wide("missing.doc")));
    EXPECT_EQ(before, w.app().GetDocuments().GetCount());
}

TEST_F(FailNextCall, ArmingAgainReplacesAndSOkDisarms)
{
    RangePtr r = doc.Range(ArmI4(0), ArmI4(5));
    // The second arming replaces the first: kArmed on the next call becomes E_FAIL after one call,
    // so the first GetText succeeds and the second fails with E_FAIL.
    ASSERT_HR(S_OK, Arm(u"Range.Text", 0, kArmed));
    ASSERT_HR(S_OK, Arm(u"Range.Text", 1, E_FAIL));
    EXPECT_EQ(u"first", r.GetText());
    EXPECT_COM_ERROR(E_FAIL, r.GetText());

    ASSERT_HR(S_OK, Arm(u"Range.Text", 0, kArmed));
    // Arming S_OK disarms the member, so the kArmed armed just above never fires.
    ASSERT_HR(S_OK, Arm(u"Range.Text", 0, S_OK));
    EXPECT_EQ(u"first", r.GetText());
}

TEST_F(FailNextCall, AnUnknownMemberOrAFailureThatIsNoErrorIsRefused)
{
    const struct {
        const char16_t* member;
        long after;
        HRESULT hr;
    } cases[] = {
        {u"Range.Txt", 0, kArmed},        // no such member
        {u"range.text", 0, kArmed},       // names are exact
        {u"Table.Delete", 0, kArmed},     // a member the hook does not reach
        {u"", 0, kArmed},
        {u"Range.Text", 0, S_FALSE},      // a success is no failure
        {u"Range.Text", -1, kArmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(win::WideToUtf8(c.member));
        // Every one of these armings is refused with E_INVALIDARG.
        EXPECT_HR(E_INVALIDARG, Arm(c.member, c.after, c.hr));
    }
    // None of the refused armings took effect, so Range.Text still returns the text.
    EXPECT_EQ(u"first", doc.Range(ArmI4(0), ArmI4(5)).GetText());
}

TEST_F(FailNextCall, ArmedFailuresBelongToTheirApplication)
{
    WordSession other;
    // The failure is armed on w's application only, so the other session's GetName succeeds while
    // doc's still fails.
    ASSERT_HR(S_OK, Arm(u"Document.Name", 0, kArmed));
    EXPECT_NO_THROW(other.doc().GetName());
    EXPECT_COM_ERROR(kArmed, doc.GetName());
}
