// The walk over a document's controls on the word processor's stand-in, with the
// platform's fake control standing in for the four display controls (registered under
// their program ids). Each control gets a tag, so a walk reads as a list of tags: "i:"
// for an inline shape, "f:" for a floating one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EmbeddedCtrl.h"
#include "FakeDisplayControls.h"
#include "RegisterFakeControl.h"
#include "WordSession.h"
#include "WordTestSupport.h"
#include "testing/support.h"
#include "win/registry.h"
#include "win/text.h"

using namespace Word;
using faketest::IFakeControl;
using wordtest::WordSession;

namespace {

constexpr const char16_t* kForeign = u"QelTest.FakeControl.1";

CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }

std::u16string TagOf(IUnknown* control)
{
    // A control object that is not the fake one reads as "?", so a foreign object that slipped
    // through the walk shows up in the tag list.
    CComQIPtr<IFakeControl> fake{control};
    if (!fake) return u"?";
    CComBSTR tag;
    fake->get_Tag(&tag.m_str);
    return tag.m_str ? std::u16string(tag.m_str, tag.Length()) : std::u16string();
}

void SetTag(IDispatch* object, std::u16string_view tag)
{
    // ASSERT macros need a void function; a failure stops only this helper, not the test that
    // called it.
    CComQIPtr<IFakeControl> fake{static_cast<IUnknown*>(object)};
    ASSERT_TRUE(fake);
    CComBSTR text(tag);
    ASSERT_HR(S_OK, fake->put_Tag(text));
}

std::u16string Describe(const CEmbeddedCtrl* ctrl)
{
    const bool isInline = ctrl->inlineShape != nullptr;
    const bool isFloating = ctrl->shape != nullptr;
    // Both set or neither set is flagged, because the enumerator's control must come from exactly
    // one kind of shape.
    if (isInline == isFloating) return u"<not exactly one shape>";
    return (isInline ? u"i:" : u"f:") + TagOf(ctrl->control);
}

class EmbeddedCtrlEnumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mapping must follow the registration, because it deletes the ProgID subkey that the
        // registration writes under the fake control's class key.
        ASSERT_HR(S_OK, faketest::RegisterFakeControl());
        ASSERT_HR(S_OK, embeddedtest::MapProgIdsToFakeControl(
                            {kViewerProgId, kProfileProgId, kHistogramProgId, kPhotoProgId}));
        w.paragraph(u"Report");
    }

    // A control of that program id at the end of the document, tagged.
    void Inline(const char16_t* progId, std::u16string_view tag)
    {
        w.control(progId);
        InlineShapesPtr shapes = w.doc().GetInlineShapes();
        // The control just added is the last inline shape, so its position is the collection's
        // count.
        SetTag(shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject(), tag);
    }
    void Floating(const char16_t* progId, std::u16string_view tag)
    {
        w.floatingControl(progId, 10, 10);
        ShapesPtr shapes = w.doc().GetShapes();
        SetTag(shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject(), tag);
    }
    void Picture()
    {
        // The file is written once per temporary directory and reused by every later picture in
        // the test.
        if (!std::filesystem::exists(dir / "p.bmp")) {
            std::vector<char> bmp(54 + 8, 0);
            bmp[0] = 'B';
            bmp[1] = 'M';
            bmp[18] = 2;
            bmp[22] = 1;
            bmp[10] = 54;  // a whole 2 x 1 24-bit BMP: the picture is read to size it
            bmp[14] = 40;
            bmp[26] = 1;
            bmp[28] = 24;
            std::ofstream(dir / "p.bmp", std::ios::binary).write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
        }
        // A collapsed range one before w.length() is where AddPicture puts the new inline picture.
        RangePtr end = w.doc().Range(I4(w.length() - 1), I4(w.length() - 1));
        w.doc().GetInlineShapes().AddPicture(dir.wide("p.bmp"), CComVariant(static_cast<IDispatch*>(end.GetInterfacePtr())));
    }

    std::vector<std::u16string> Walk(Word::_Document* doc, Word::Range* range, LONG mask)
    {
        CEmbeddedCtrlEnum walk;
        std::vector<std::u16string> out;
        for (CEmbeddedCtrl* c = walk.First(doc, range, mask); c; c = walk.Next()) out.push_back(Describe(c));
        // The end stays the end.
        EXPECT_EQ(nullptr, walk.Next());
        return out;
    }
    std::vector<std::u16string> Walk(LONG mask) { return Walk(w.doc().GetInterfacePtr(), nullptr, mask); }

    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    WordSession w;
};

using Tags = std::vector<std::u16string>;

TEST_F(EmbeddedCtrlEnumTest, ADocumentWithoutShapesHasNoControls)
{
    CEmbeddedCtrlEnum walk;
    // With no shapes both counts are 0: the inline phase ends at once and NextShape returns at its
    // guard.
    EXPECT_EQ(nullptr, walk.First(w.doc().GetInterfacePtr(), nullptr, kAllCtlKinds));
    EXPECT_EQ(nullptr, walk.Next());
    // A fresh enumerator has nothing to give either.
    CEmbeddedCtrlEnum fresh;
    // A fresh enumerator has index_ -1 and both counts 0, which Next follows to null without
    // touching any collection.
    EXPECT_EQ(nullptr, fresh.Next());
}

TEST_F(EmbeddedCtrlEnumTest, NoDocumentAndNoRangeGiveNothing)
{
    Inline(kViewerProgId, u"v");
    Floating(kPhotoProgId, u"p");
    // With neither a range nor a document, First gets E_POINTER for the inline shapes and skips
    // the floating ones.
    EXPECT_EQ(Tags{}, Walk(nullptr, nullptr, kAllCtlKinds));
}

TEST_F(EmbeddedCtrlEnumTest, PicturesAndForeignObjectsBetweenTwoViewersArePassedOver)
{
    Inline(kViewerProgId, u"v1");
    Picture();
    // The fake control under its own program id reports a class type outside the four, so its kind
    // is 0.
    Inline(kForeign, u"foreign");
    w.control(faketest::kFakeStorageControlProgId);
    Picture();
    Inline(kViewerProgId, u"v2");
    EXPECT_EQ((Tags{u"i:v1", u"i:v2"}), Walk(kAllCtlKinds));
    // The control handed out is the shape's own object.
    CEmbeddedCtrlEnum walk;
    CEmbeddedCtrl* first = walk.First(w.doc().GetInterfacePtr(), nullptr, CTL_VIEWER);
    ASSERT_NE(nullptr, first);
    CComPtr<IDispatch> object = w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject();
    CComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    // Both sides are IUnknown identity pointers, so equal pointers mean the same COM object.
    EXPECT_EQ(identity.p, first->control.p);
    EXPECT_EQ(CTL_VIEWER, first->kind);
}

TEST_F(EmbeddedCtrlEnumTest, TheMaskChoosesTheKinds)
{
    Inline(kViewerProgId, u"viewer");
    Inline(kProfileProgId, u"profile");
    Inline(kHistogramProgId, u"histogram");
    Inline(kPhotoProgId, u"photo");
    Floating(kPhotoProgId, u"photo2");
    Floating(kForeign, u"foreign");
    Floating(kViewerProgId, u"viewer2");
    const struct {
        LONG mask;
        Tags expected;
    } cases[] = {
        {0, {}},
        {CTL_VIEWER, {u"i:viewer", u"f:viewer2"}},
        {CTL_PROFILE, {u"i:profile"}},
        {CTL_HISTOGRAM, {u"i:histogram"}},
        {CTL_PHOTO, {u"i:photo", u"f:photo2"}},
        {CTL_VIEWER | CTL_HISTOGRAM, {u"i:viewer", u"i:histogram", u"f:viewer2"}},
        {kAllCtlKinds, {u"i:viewer", u"i:profile", u"i:histogram", u"i:photo", u"f:photo2", u"f:viewer2"}},
        {16, {}},
        {-1, {u"i:viewer", u"i:profile", u"i:histogram", u"i:photo", u"f:photo2", u"f:viewer2"}},
    };
    // Each walk starts from First, so the order is always the inline shapes in document order and
    // then the floating ones in collection order.
    for (const auto& c : cases) EXPECT_EQ(c.expected, Walk(c.mask)) << "mask " << c.mask;
}

TEST_F(EmbeddedCtrlEnumTest, AClassTypeDifferingOnlyInCaseIsNotRecognised)
{
    Inline(u"qelgraphics.qelirviewer.1", u"lower");
    Inline(u"QELGRAPHICS.QELPHOTO.1", u"upper");
    Inline(kProfileProgId, u"profile");
    // The word processor keeps the class type as the control was made by.
    ASSERT_EQ(u"qelgraphics.qelirviewer.1", w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetClassType());
    EXPECT_EQ((Tags{u"i:profile"}), Walk(kAllCtlKinds));
}

TEST_F(EmbeddedCtrlEnumTest, AfterTheLastInlineShapeTheWalkGoesOnWithTheFirstFloatingOne)
{
    // The picture takes inline position 1 and is passed over with kind 0, so the viewer comes from
    // position 2.
    Picture();
    Inline(kViewerProgId, u"v");
    Floating(kProfileProgId, u"profile");
    Floating(kForeign, u"foreign");
    Floating(kHistogramProgId, u"histogram");

    CEmbeddedCtrlEnum walk;
    CEmbeddedCtrl* c = walk.First(w.doc().GetInterfacePtr(), nullptr, kAllCtlKinds);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"i:v", Describe(c));
    c = walk.Next();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"f:profile", Describe(c));
    // The foreign floating shape between profile and histogram is attached and dropped within one
    // Next.
    EXPECT_EQ(CTL_PROFILE, c->kind);
    c = walk.Next();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"f:histogram", Describe(c));
    EXPECT_EQ(nullptr, walk.Next());
    EXPECT_EQ(nullptr, walk.Next());
}

TEST_F(EmbeddedCtrlEnumTest, ARangeTakesItsOwnInlineShapesAndAllOfTheDocumentsFloatingOnes)
{
    Inline(kViewerProgId, u"v1");
    Inline(kViewerProgId, u"v2");
    Floating(kPhotoProgId, u"photo");
    const long v2 = w.doc().GetInlineShapes().Item(2).GetRange().GetStart();
    const struct {
        long start, end;
        Tags expected;
    } cases[] = {
        // "Report" holds no inline shape; the floating photo still comes.
        {0, 6, {u"f:photo"}},
        {v2, v2 + 1, {u"i:v2", u"f:photo"}},
        {0, w.length(), {u"i:v1", u"i:v2", u"f:photo"}},
    };
    for (const auto& c : cases) {
        RangePtr range = w.doc().Range(I4(c.start), I4(c.end));
        EXPECT_EQ(c.expected, Walk(w.doc().GetInterfacePtr(), range.GetInterfacePtr(), kAllCtlKinds))
            << c.start << ".." << c.end;
    }
    // A range without its document: its inline shapes, no floating ones.
    RangePtr all = w.doc().GetContent();
    // Floating shapes are read only from a document, so a range alone yields only its own inline
    // shapes.
    EXPECT_EQ((Tags{u"i:v1", u"i:v2"}), Walk(nullptr, all.GetInterfacePtr(), kAllCtlKinds));
}

TEST_F(EmbeddedCtrlEnumTest, AnInlineShapeDeletedMidWalkShiftsTheRestAndTheWalkGoesOn)
{
    Inline(kViewerProgId, u"v1");
    Inline(kViewerProgId, u"v2");
    Inline(kViewerProgId, u"v3");
    Inline(kViewerProgId, u"v4");
    Floating(kViewerProgId, u"f1");

    CEmbeddedCtrlEnum walk;
    CEmbeddedCtrl* c = walk.First(w.doc().GetInterfacePtr(), nullptr, kAllCtlKinds);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(u"i:v1", Describe(c));
    // Deleting v1 moves v2 into position 1, which the walk has passed; index_ is already 2.
    ASSERT_HR(S_OK, c->inlineShape->Delete());
    // v2 moved into the place already visited; the last place is now past the end.
    Tags rest;
    for (c = walk.Next(); c; c = walk.Next()) rest.push_back(Describe(c));
    // Position 4 now fails, is skipped, and the walk goes on with the floating shape.
    EXPECT_EQ((Tags{u"i:v3", u"i:v4", u"f:f1"}), rest);
}

TEST_F(EmbeddedCtrlEnumTest, AFloatingShapeDeletedMidWalkShiftsTheRest)
{
    Floating(kViewerProgId, u"f1");
    Floating(kProfileProgId, u"f2");
    Floating(kPhotoProgId, u"f3");

    CEmbeddedCtrlEnum walk;
    CEmbeddedCtrl* c = walk.First(w.doc().GetInterfacePtr(), nullptr, kAllCtlKinds);
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(u"f:f1", Describe(c));
    // f2 moves to position 1 and f3 to position 2, which is the next index, so f2 is never
    // visited.
    ASSERT_HR(S_OK, c->shape->Delete());
    c = walk.Next();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"f:f3", Describe(c));
    // Position 3 now fails, index_ passes the count, and the walk ends.
    EXPECT_EQ(nullptr, walk.Next());
}

TEST_F(EmbeddedCtrlEnumTest, TheCountsAreTakenWhenTheWalkStartsAndFirstStartsAgain)
{
    Inline(kViewerProgId, u"v1");
    Inline(kViewerProgId, u"v2");

    CEmbeddedCtrlEnum walk;
    CEmbeddedCtrl* c = walk.First(w.doc().GetInterfacePtr(), nullptr, kAllCtlKinds);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"i:v1", Describe(c));
    EXPECT_EQ(2, walk.InlineCount());
    EXPECT_EQ(0, walk.FloatingCount());
    // These are added after First took the counts of 2 and 0, so this walk never reaches them.
    Inline(kViewerProgId, u"v3");
    Floating(kPhotoProgId, u"photo");
    c = walk.Next();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(u"i:v2", Describe(c));
    EXPECT_EQ(nullptr, walk.Next());

    Tags again;
    // First reads the collections again, so the new shapes appear and the counts become 3 and 1.
    for (c = walk.First(w.doc().GetInterfacePtr(), nullptr, kAllCtlKinds); c; c = walk.Next())
        again.push_back(Describe(c));
    EXPECT_EQ((Tags{u"i:v1", u"i:v2", u"i:v3", u"f:photo"}), again);
    EXPECT_EQ(3, walk.InlineCount());
    EXPECT_EQ(1, walk.FloatingCount());
}

TEST_F(EmbeddedCtrlEnumTest, TheCountsAreTheShapesTheWalkVisitsControlsOrNot)
{
    Inline(kViewerProgId, u"v1");
    Picture();
    Inline(kForeign, u"foreign");
    Floating(kPhotoProgId, u"photo");
    Floating(kForeign, u"other");
    const long v1 = w.doc().GetInlineShapes().Item(1).GetRange().GetStart();
    RangePtr justV1 = w.doc().Range(I4(v1), I4(v1 + 1));
    RangePtr all = w.doc().GetContent();
    Word::_Document* doc = w.doc().GetInterfacePtr();
    const struct {
        const char* what;
        Word::_Document* doc;
        Word::Range* range;
        LONG mask;
        const char* failing;  // a call that fails once, or none
        LONG inlines, floating;
    } cases[] = {
        {"the document, viewers only", doc, nullptr, CTL_VIEWER, nullptr, 3, 2},
        {"mask 0", doc, nullptr, 0, nullptr, 3, 2},
        {"a range of one inline shape", doc, justV1.GetInterfacePtr(), kAllCtlKinds, nullptr, 1, 2},
        {"a range without its document", nullptr, all.GetInterfacePtr(), kAllCtlKinds, nullptr, 3, 0},
        {"neither", nullptr, nullptr, kAllCtlKinds, nullptr, 0, 0},
        {"inline count unreadable", doc, nullptr, kAllCtlKinds, "InlineShapes.Count", 0, 2},
        {"range's inline shapes unreadable", doc, all.GetInterfacePtr(), kAllCtlKinds, "Range.InlineShapes", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.failing) ASSERT_HR(S_OK, w.test()->FailNextCall(CComBSTR(win::Utf8ToWide(c.failing).c_str()), 0, E_FAIL));
        CEmbeddedCtrlEnum walk;
        EXPECT_EQ(0, walk.InlineCount());
        EXPECT_EQ(0, walk.FloatingCount());
        walk.First(c.doc, c.range, c.mask);
        EXPECT_EQ(c.inlines, walk.InlineCount());
        EXPECT_EQ(c.floating, walk.FloatingCount());
        // Walking on changes neither.
        while (walk.Next()) {
        }
        EXPECT_EQ(c.inlines, walk.InlineCount());
        EXPECT_EQ(c.floating, walk.FloatingCount());
    }
}

TEST_F(EmbeddedCtrlEnumTest, AControlWhoseObjectCannotBeMadeIsNotOneOfTheKinds)
{
    Inline(kViewerProgId, u"v");
    Floating(kPhotoProgId, u"p");
    const std::u16string path = dir.wide("report.doc");
    w.doc().SaveAs(path);

    // The class leaves the registry: the shapes keep their class types, their objects
    // cannot be read.
    OLECHAR clsid[40] = {};
    ASSERT_NE(0, StringFromGUID2(faketest::CLSID_FakeControl, clsid, 40));
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + std::u16string(clsid)).c_str()));
    WordSession other;
    _DocumentPtr back = other.app().GetDocuments().Open(path);
    ASSERT_EQ(kViewerProgId, back.GetInlineShapes().Item(1).GetOLEFormat().GetClassType());
    // The object read fails, so AttachOLEFormat resets each shape and neither counts as a control
    // despite the matching class type.
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, back.GetInlineShapes().Item(1).GetOLEFormat().GetObject());
    EXPECT_EQ(Tags{}, Walk(back.GetInterfacePtr(), nullptr, kAllCtlKinds));
}

TEST_F(EmbeddedCtrlEnumTest, AClosedDocumentGivesNothing)
{
    Inline(kViewerProgId, u"v");
    _DocumentPtr doc = w.newDocument();
    // The smart pointer keeps a reference to the document object past Close, so the walk is given
    // a live pointer to a closed document and must find nothing through it.
    CComPtr<Word::_Document> closed = w.doc().GetInterfacePtr();
    CComVariant save(0);
    w.doc()->Close(&save, nullptr, nullptr);
    EXPECT_EQ(Tags{}, Walk(closed, nullptr, kAllCtlKinds));
}

}  // namespace
