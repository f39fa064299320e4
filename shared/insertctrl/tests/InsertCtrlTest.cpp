// A control put into a document at the selection on the word processor's stand-in, with
// the platform's fake control standing in for the display controls (registered under
// their program ids): where the paragraphs go around it, its size, what comes back.
#include <gtest/gtest.h>

#include <string>

#include "FakeDisplayControls.h"
#include "InsertCtrl.h"
#include "RegisterFakeControl.h"
#include "WordSession.h"
#include "testing/support.h"
#include "word/wrappers.h"

using namespace Word;
using wordtest::WordSession;

namespace {

constexpr const char16_t* kViewer = u"QelGraphics.QelIRViewer.1";

class InsertControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HR(S_OK, faketest::RegisterFakeControl());
        ASSERT_HR(S_OK, embeddedtest::MapProgIdsToFakeControl({kViewer}));
    }

    SelectionPtr selection() const { return w.app().GetSelection(); }
    void caretAt(long position) const { selection().SetRange(position, position); }
    CComPtr<IUnknown> insert(bool addParagraph, float width = 0, float height = 0) const
    {
        return InsertControl(w.app().GetInterfacePtr(), kViewer, addParagraph, width, height);
    }
    long shapeStart(long index) const { return w.doc().GetInlineShapes().Item(index).GetRange().GetStart(); }

    WordSession w;
};

TEST_F(InsertControlTest, ParagraphsAroundTheControlFollowWhereTheCaretIs)
{
    struct Case {
        const char* name;
        const char16_t* before;  // the document's text first
        long caret;
        bool addParagraph;
        const char16_t* after;
        long shapeAt;
        long caretAfter;
    };
    const Case cases[] = {
        // At the very start a paragraph goes first: the control sits in the second one.
        {"at the document's start", u"", 0, true, u"\r\x01\r\r", 1, 3},
        {"at the start, no paragraph after", u"", 0, false, u"\r\x01\r", 1, 1},
        {"at a later paragraph's start", u"Report\r", 7, true, u"Report\r\x01\r\r", 7, 9},
        {"inside a paragraph, no paragraph after", u"Report\r", 3, false, u"Rep\x01ort\r\r", 3, 3},
        {"inside a paragraph", u"Report\r", 3, true, u"Rep\x01\rort\r\r", 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const _DocumentPtr doc = w.newDocument();
        if (*c.before) doc.Range(CComVariant(0), CComVariant(0)).PutText(c.before);
        caretAt(c.caret);
        const CComPtr<IUnknown> control = insert(c.addParagraph);
        ASSERT_NE(nullptr, control.p);
        EXPECT_EQ(std::u16string(c.after), doc.GetContent().GetText());
        ASSERT_EQ(1, doc.GetInlineShapes().GetCount());
        EXPECT_EQ(c.shapeAt, doc.GetInlineShapes().Item(1).GetRange().GetStart());
        EXPECT_EQ(c.caretAfter, selection().GetStart());
        EXPECT_EQ(c.caretAfter, selection().GetEnd());
    }
    EXPECT_EQ("", w.invariants());
}

TEST_F(InsertControlTest, InATableCellNoParagraphIsTypedAfterTheControl)
{
    w.paragraph(u"Report").table(2, 2);
    const long cell = w.doc().GetTables().Item(1).Cell(1, 2).GetRange().GetStart();
    const long length = w.length();
    caretAt(cell);
    ASSERT_NE(nullptr, insert(true).p);
    // Only the shape's own unit came in; it sits in the cell, and so does the caret.
    EXPECT_EQ(length + 1, w.length());
    EXPECT_EQ(cell, shapeStart(1));
    EXPECT_EQ(u"\x01\r\a", w.doc().GetTables().Item(1).Cell(1, 2).GetRange().GetText());
    EXPECT_EQ(cell, selection().GetStart());
    EXPECT_EQ("", w.invariants());
}

TEST_F(InsertControlTest, TheControlReturnedIsTheShapesObject)
{
    w.paragraph(u"Report");
    caretAt(7);
    const CComPtr<IUnknown> control = insert(true);
    ASSERT_NE(nullptr, control.p);
    const CComPtr<IDispatch> object = w.doc().GetInlineShapes().Item(1).GetOLEFormat().GetObject();
    CComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(identity.p, control.p);
}

TEST_F(InsertControlTest, ASizeIsAppliedOnlyWhenBothSidesAreGiven)
{
    // The size the word processor gives a control of its own accord.
    caretAt(0);
    ASSERT_NE(nullptr, insert(false).p);
    const InlineShapePtr natural = w.doc().GetInlineShapes().Item(1);
    const float naturalWidth = natural.GetWidth();
    const float naturalHeight = natural.GetHeight();
    ASSERT_NE(120.0f, naturalWidth);
    ASSERT_NE(90.0f, naturalHeight);

    struct Case {
        float width, height, expectWidth, expectHeight;
    };
    const Case cases[] = {
        {120, 90, 120, 90},
        {120, 0, naturalWidth, naturalHeight},
        {0, 90, naturalWidth, naturalHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const _DocumentPtr doc = w.newDocument();
        ASSERT_NE(nullptr, insert(false, c.width, c.height).p);
        const InlineShapePtr shape = doc.GetInlineShapes().Item(1);
        EXPECT_FLOAT_EQ(c.expectWidth, shape.GetWidth());
        EXPECT_FLOAT_EQ(c.expectHeight, shape.GetHeight());
    }
}

TEST_F(InsertControlTest, AClassThatCannotBeMadeGivesNothing)
{
    w.paragraph(u"Report");
    caretAt(7);
    EXPECT_EQ(nullptr, InsertControl(w.app().GetInterfacePtr(), u"QelTest.Missing.1", true, 0, 0).p);
    EXPECT_EQ(0, w.doc().GetInlineShapes().GetCount());
    EXPECT_EQ(u"Report\r\r", w.doc().GetContent().GetText());
    // Without a word processor, or without a document in it, nothing happens either.
    EXPECT_EQ(nullptr, InsertControl(nullptr, kViewer, true, 0, 0).p);
    w.doc().Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    EXPECT_EQ(nullptr, insert(true).p);
}

}  // namespace
