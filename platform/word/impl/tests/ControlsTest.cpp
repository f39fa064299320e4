// Controls in documents, driven through the object model against the fake control: the
// hosting sequence inside AddOLEControl, shapes and their formats, the display step,
// storages in the document file, copy and paste, and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "PictureFiles.h"
#include "RegisterFakeControl.h"
#include "WordSession.h"
#include "WordTestSupport.h"
#include "com/storage.h"
#include "model/Content.h"
#include "om/Objects.h"
#include "ole/oleidl.h"
#include "testing/support.h"
#include "win/clipboard.h"
#include "win/memory.h"
#include "win/registry.h"
#include "win/text.h"

using namespace Word;
using wordtest::WordSession;
using faketest::IFakeControl;
namespace model = word::model;

namespace {

// Wraps a position as an integer variant for the Range and Close arguments that take VARIANTs.
CComVariant I4(long n) { return CComVariant(static_cast<int>(n)); }

// The object behind the shape's OLEFormat is queried for IFakeControl. The result is null when
// that object does not answer to the interface, and GetObject itself raises a COM error when the
// shape has no live object.
CComPtr<IFakeControl> FakeOf(const InlineShapePtr& shape)
{
    CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
    CComQIPtr<IFakeControl> fake{static_cast<IUnknown*>(object.p)};
    return CComPtr<IFakeControl>(fake.p);
}

long SerialOf(IFakeControl* fake)
{
    // Stays 0 if get_Serial fails, so a failed read never matches a real serial by accident.
    long s = 0;
    fake->get_Serial(&s);
    return s;
}

// The journal lines of one control, without their serial.
std::vector<std::string> Calls(IFakeControl* fake, long serial)
{
    // The journal is shared by every fake control, and a line of another control's serial can
    // appear in this one's journal (the display-step and close tests rely on that). So lines are
    // kept only when they start with "#<serial> ", and the prefix is stripped.
    CComBSTR text;
    fake->get_Journal(&text);
    std::istringstream in(win::WideToUtf8(std::u16string(text.m_str, text.Length())));
    const std::string prefix = "#" + std::to_string(serial) + " ";
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The trace's copy and paste lines, in their order.
std::string CopyPasteLines(const std::string& trace)
{
    // The trace holds other lines too; only lines starting with "copy " or "paste " are kept, in
    // order, each ending in a newline.
    std::istringstream in(trace);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("copy ", 0) == 0 || line.rfind("paste ", 0) == 0) out += line + "\n";
    return out;
}

// Reaches the implementation object behind the document interface, so that tests can call
// displayControls and window, which the object model does not offer.
word::DocObj* Doc(const _DocumentPtr& d) { return static_cast<word::DocObj*>(d.GetInterfacePtr()); }

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Walks root, then "Objects", then the named object storage, and reads the class stored there. If
// any open fails, the CLSID keeps its value-initialised content and the comparison in the test
// fails.
CLSID StorageClass(const std::u16string& file, const std::u16string& object)
{
    CComPtr<IStorage> root, objects, inner;
    CLSID clsid{};
    if (SUCCEEDED(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root)) &&
        SUCCEEDED(root->OpenStorage(u"Objects", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &objects)) &&
        SUCCEEDED(objects->OpenStorage(object.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &inner)))
        ReadClassStg(inner, &clsid);
    return clsid;
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake control classes are registered inside the scoped registry for each test. The
        // clock is pinned so that any time-dependent values are fixed.
        ASSERT_HR(S_OK, faketest::RegisterFakeControl());
        CheckHr(w.test()->SetClock(45000.5));
    }
    // Every test ends by checking that the session reports no broken invariants.
    void TearDown() override { EXPECT_EQ("", w.invariants()); }

    // Members are destroyed in reverse order, so the session closes first, then the temporary
    // directory goes, then the registry scope ends while nothing still uses the registered
    // classes.
    qeltest::ScopedRegistry registry;
    qeltest::TempDir dir;
    WordSession w;
};

// ---------------------------------------------------------------------------------------
// Hosting

TEST_F(Controls, AddOLEControlHostsTheControlInsideTheCallInADisplayedDocument)
{
    // The document is displayed first; only then does AddOLEControl carry the control all the way
    // to in-place activation with a window inside the call.
    ASSERT_HR(S_OK, Doc(w.doc())->displayControls());
    w.paragraph(u"ab");
    w.app().GetSelection().SetRange(1, 1);
    InlineShapePtr shape = w.app().GetSelection().GetInlineShapes().AddOLEControl(u"QelTest.FakeControl");
    CComPtr<IFakeControl> fake = FakeOf(shape);
    // DoVerb -5 is OLEIVERB_INPLACEACTIVATE, and the window is created and sized to 330 x 208
    // before AddOLEControl returns.
    const std::vector<std::string> expected = {"created",   "SetClientSite",    "InitNew",   "SetAdvise", "DAdvise",
                                               "DoVerb -5", "GetWindowContext", "WM_CREATE", "WM_SIZE 330 208"};
    EXPECT_EQ(expected, Calls(fake, SerialOf(fake)));
    // The caret stays in front of the shape; the shape is one unit.
    EXPECT_EQ(1, w.app().GetSelection().GetStart());
    EXPECT_EQ(1, w.app().GetSelection().GetEnd());
    EXPECT_EQ(1, shape.GetRange().GetStart());
    // The shape occupies the single unit \x01 between "a" and "b".
    EXPECT_EQ(u"a\x01" u"b\r\r", w.text());
    // The versioned program id of the registered class, whatever name it was asked by.
    EXPECT_EQ(u"QelTest.FakeControl.1", shape.GetOLEFormat().GetClassType());
    EXPECT_EQ(u"QelTest.FakeControl.1", shape.GetOLEFormat().GetProgID());
    // 330 x 208 pixels as HIMETRIC, then as points.
    EXPECT_NEAR(247.5f, shape.GetWidth(), 0.01f);
    EXPECT_NEAR(156.0f, shape.GetHeight(), 0.01f);
    LONG_PTR hwnd = 0;
    fake->get_Window(&hwnd);
    // The control's window is a child of the document's window.
    EXPECT_EQ(Doc(w.doc())->window(), GetParent(reinterpret_cast<HWND>(hwnd)));
}

TEST_F(Controls, InADocumentNotDisplayedAControlStaysWindowlessUntilActivated)
{
    w.hiddenDocument().paragraph(u"x").control(u"QelTest.FakeControl.1");
    InlineShapePtr shape = w.doc().GetInlineShapes().Item(1);
    CComPtr<IFakeControl> fake = FakeOf(shape);
    const long serial = SerialOf(fake);
    // In a document that was never displayed, the control is created and initialised but never
    // activated.
    EXPECT_FALSE(Has(Calls(fake, serial), "DoVerb -5"));
    shape.Activate();
    EXPECT_TRUE(Has(Calls(fake, serial), "WM_CREATE"));
    fake->ClearJournal();
    // Activating a control that is already active must not repeat any hosting call, so the journal
    // stays empty.
    shape.Activate();  // already active: nothing
    EXPECT_TRUE(Calls(fake, serial).empty());
}

TEST_F(Controls, AnUnknownClassInsertsNothing)
{
    w.paragraph(u"abc");
    const std::u16string before = w.text();
    // A class that is not registered must leave no unit, shape or partial state behind.
    EXPECT_COM_ERROR(REGDB_E_CLASSNOTREG, w.doc().GetInlineShapes().AddOLEControl(u"No.Such.Control"));
    EXPECT_EQ(before, w.text());
    EXPECT_EQ(0, w.doc().GetInlineShapes().GetCount());
    EXPECT_COM_ERROR(WDE_NO_MEMBER, w.doc().GetInlineShapes().Item(1));
}

TEST_F(Controls, APictureHasNoOLEFormat)
{
    // A 3 x 2 white BMP: the picture read from it gives the natural size.
    std::vector<std::uint8_t> bmp(54 + 24, 0xFF);
    // A 54-byte header: a 14-byte file header and a 40-byte BITMAPINFOHEADER (size 40 at offset
    // 14), pixel data at offset 54, width 3 at 18, height 2 at 22, one plane, 24 bits per pixel.
    // Each 9-byte row is padded to 12 bytes, so the two rows take the 24 bytes of 0xFF.
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 3;
    bmp[22] = 2;
    bmp[26] = 1;
    bmp[28] = 24;
    const std::filesystem::path file = dir / "photo.bmp";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    w.paragraph(u"p");
    InlineShapePtr picture = w.doc().GetInlineShapes().AddPicture(win::Utf8ToWide(file.string()));
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, picture.GetOLEFormat());
    // 3 pixels at 0.75 points per pixel gives 2.25 points.
    EXPECT_FLOAT_EQ(2.25f, picture.GetWidth());
    EXPECT_COM_ERROR(WDE_NO_FILE, w.doc().GetInlineShapes().AddPicture(dir.wide("missing.bmp")));
}

// JPEG and GIF pictures take their size from the picture read, as BMP and PNG do; a file
// the picture loader cannot read is refused.
TEST_F(Controls, PicturesOfEveryFormatTakeTheirSizeFromThePictureRead)
{
    picturetest::GifImage gif;
    gif.width = 48;
    gif.height = 24;
    gif.palette = {RGB(10, 20, 30), RGB(200, 100, 0)};
    // Alternating palette indices per column, so the GIF holds real image data rather than a
    // single colour.
    gif.index = [](int x, int) { return x & 1; };
    const std::pair<const char*, std::vector<BYTE>> files[] = {
        {"p.jpg", picturetest::MakeJpeg(48, 24, [](int, int) { return RGB(200, 100, 0); })},
        {"p.gif", picturetest::MakeGif(gif)},
    };
    w.paragraph(u"p");
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        InlineShapePtr picture = w.doc().GetInlineShapes().AddPicture(dir.wide(name));
        // 48 x 24 pixels becomes 36 x 18 points at 0.75 points per pixel.
        EXPECT_FLOAT_EQ(36.0f, picture.GetWidth());
        EXPECT_FLOAT_EQ(18.0f, picture.GetHeight());
    }
    // A stub icon file that the picture loader cannot read, so AddPicture must fail with
    // WDE_BAD_FILE rather than insert a shape of no size.
    std::ofstream(dir / "icon.ico", std::ios::binary).write("\0\0\1\0\1\0\x10\x10", 8);
    EXPECT_COM_ERROR(WDE_BAD_FILE, w.doc().GetInlineShapes().AddPicture(dir.wide("icon.ico")));
}

// A photo placeholder selected and replaced by a picture: the control leaves as a deleted
// one does, the picture takes its unit with the JPEG's natural size, and one undo step
// brings the placeholder back.
TEST_F(Controls, AddPictureOnTheSelectionReplacesASelectedControl)
{
    Doc(w.doc())->displayControls();
    w.paragraph(u"ab").control(u"QelTest.FakeControl.1").control(u"QelTest.FakeControl.1").paragraph(u"cd");
    InlineShapesPtr all = w.doc().GetInlineShapes();
    CComPtr<IFakeControl> placeholder = FakeOf(all.Item(1));
    CComPtr<IFakeControl> neighbour = FakeOf(all.Item(2));
    // The placeholder's serial and position are kept, so that undo can be shown to return this
    // very control object to the same unit.
    const long serial = SerialOf(placeholder);
    const long at = all.Item(1).GetRange().GetStart();
    const std::u16string before = w.text();
    const std::vector<BYTE> jpeg = picturetest::MakeJpeg(64, 40, [](int x, int) { return RGB(x * 4, 90, 30); });
    std::ofstream(dir / "DC_0002.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));

    all.Item(1).Select();
    // The journal is cleared after the selection, so only what AddPicture does to the placeholder
    // is compared: it is deactivated and its window destroyed, as on a delete.
    placeholder->ClearJournal();
    InlineShapePtr picture = w.app().GetSelection().GetInlineShapes().AddPicture(dir.wide("DC_0002.jpg"));
    EXPECT_EQ((std::vector<std::string>{"InPlaceDeactivate", "WM_DESTROY"}), Calls(placeholder, serial));
    ASSERT_EQ(2, all.GetCount());
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, all.Item(1).GetOLEFormat());
    // The other control keeps its serial, so only the selected shape was replaced.
    EXPECT_EQ(SerialOf(neighbour), SerialOf(FakeOf(all.Item(2))));
    EXPECT_EQ(at, picture.GetRange().GetStart());
    EXPECT_EQ(at + 1, picture.GetRange().GetEnd());
    // The 64 x 40 pixel JPEG gives 48 x 30 points.
    EXPECT_FLOAT_EQ(48.0f, picture.GetWidth());
    EXPECT_FLOAT_EQ(30.0f, picture.GetHeight());
    // The picture takes over the control's one unit, so the text length does not change.
    EXPECT_EQ(before.size(), w.text().size());

    ASSERT_TRUE(w.doc().Undo(1));
    EXPECT_EQ(SerialOf(placeholder), SerialOf(FakeOf(all.Item(1))));
    EXPECT_EQ(2, all.GetCount());
}

// With nothing selected the picture goes in at the caret and replaces nothing; a file the
// picture loader cannot read leaves the selected control where it is.
TEST_F(Controls, AddPictureAtACaretInsertsAndABadFileKeepsTheSelectedControl)
{
    w.paragraph(u"ab").control(u"QelTest.FakeControl.1");
    const std::vector<BYTE> jpeg = picturetest::MakeJpeg(16, 8, [](int, int) { return RGB(1, 2, 3); });
    std::ofstream(dir / "p.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
    // Ten bytes that carry only the start of a JPEG header, too few for the loader to read a
    // picture from.
    std::ofstream(dir / "broken.jpg", std::ios::binary).write("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);

    w.app().GetSelection().SetRange(1, 1);
    w.app().GetSelection().GetInlineShapes().AddPicture(dir.wide("p.jpg"));
    InlineShapesPtr all = w.doc().GetInlineShapes();
    ASSERT_EQ(2, all.GetCount());
    // The picture goes in at the caret at 1, in front of the control, which becomes item 2.
    EXPECT_EQ(1, all.Item(1).GetRange().GetStart());
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, all.Item(1).GetOLEFormat());
    ASSERT_TRUE(FakeOf(all.Item(2)));

    const std::u16string before = w.text();
    all.Item(2).Select();
    // Neither a file that cannot be read nor one that is absent may remove the selected control or
    // change the text.
    EXPECT_COM_ERROR(WDE_BAD_FILE, w.app().GetSelection().GetInlineShapes().AddPicture(dir.wide("broken.jpg")));
    EXPECT_COM_ERROR(WDE_NO_FILE, w.app().GetSelection().GetInlineShapes().AddPicture(dir.wide("absent.jpg")));
    EXPECT_EQ(before, w.text());
    ASSERT_EQ(2, all.GetCount());
    EXPECT_TRUE(FakeOf(all.Item(2)));
}

TEST_F(Controls, ARangesInlineShapesAreThoseWhoseUnitsLieInsideItAndFollowEdits)
{
    // Two controls in the first paragraph and one in the second; their unit positions and serials
    // are recorded for the cases below.
    w.hiddenDocument().paragraph(u"ab").control(u"QelTest.FakeControl.1").control(u"QelTest.FakeControl.1");
    w.paragraph(u"cd").control(u"QelTest.FakeControl.1");
    InlineShapesPtr all = w.doc().GetInlineShapes();
    ASSERT_EQ(3, all.GetCount());
    long at[3];
    long serial[3];
    for (long k = 0; k < 3; ++k) {
        at[k] = all.Item(k + 1).GetRange().GetStart();
        serial[k] = SerialOf(FakeOf(all.Item(k + 1)));
    }
    const long end = w.length();
    // Collects the serials of a range's shapes and checks that indexes 0 and n+1 are rejected, so
    // that the collection is 1-based and has exactly n items.
    const auto serialsIn = [&](long start, long stop) {
        InlineShapesPtr shapes = w.doc().Range(I4(start), I4(stop)).GetInlineShapes();
        std::vector<long> out;
        const long n = shapes.GetCount();
        for (long k = 1; k <= n; ++k) out.push_back(SerialOf(FakeOf(shapes.Item(k))));
        EXPECT_COM_ERROR(WDE_NO_MEMBER, shapes.Item(n + 1));
        EXPECT_COM_ERROR(WDE_NO_MEMBER, shapes.Item(0));
        return out;
    };
    // A shape belongs to a range only when its whole unit [at, at+1) lies inside it. So an empty
    // range at a shape, or a range that ends where a shape starts, holds none.
    const struct {
        long start, stop;
        std::vector<long> expected;
    } cases[] = {
        {0, at[0], {}},
        {at[0], at[0], {}},
        {at[0], at[0] + 1, {serial[0]}},
        {at[0], at[1] + 1, {serial[0], serial[1]}},
        {at[0] + 1, end, {serial[1], serial[2]}},
        {at[1] + 1, at[2], {}},
        {0, end, {serial[0], serial[1], serial[2]}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, serialsIn(c.start, c.stop)) << c.start << ".." << c.stop;

    // The collection is live: a shape deleted inside its range leaves it, and the range's
    // end moves with the edit.
    InlineShapesPtr tail = w.doc().Range(I4(at[0] + 1), I4(end)).GetInlineShapes();
    w.doc().GetInlineShapes().Item(2).Delete();
    ASSERT_EQ(1, tail.GetCount());
    EXPECT_EQ(serial[2], SerialOf(FakeOf(tail.Item(1))));
    EXPECT_COM_ERROR(WDE_NO_MEMBER, tail.Item(2));
}

TEST_F(Controls, DeleteTakesTheWindowAwayAndCloseComesWhenNoUndoStepHoldsTheControl)
{
    Doc(w.doc())->displayControls();
    w.paragraph(u"x").control(u"QelTest.FakeControl.1");
    InlineShapePtr shape = w.doc().GetInlineShapes().Item(1);
    CComPtr<IFakeControl> fake = FakeOf(shape);
    const long serial = SerialOf(fake);
    fake->ClearJournal();
    shape.Delete();
    // A delete only takes the control out of place; it is not closed, because the delete's undo
    // step still holds it.
    EXPECT_EQ((std::vector<std::string>{"InPlaceDeactivate", "WM_DESTROY"}), Calls(fake, serial));
    // The shape object that remains refers to a deleted shape and fails with WDE_DELETED.
    EXPECT_COM_ERROR(WDE_DELETED, shape.GetWidth());
    EXPECT_EQ(0, w.doc().GetInlineShapes().GetCount());
    w.doc().UndoClear();
    // After UndoClear no undo step holds the control, so it is closed (Close 1 is OLECLOSE_NOSAVE)
    // and its advise sinks and client site are released. The journal was not cleared, so the
    // deactivation lines stay in front.
    EXPECT_EQ((std::vector<std::string>{"InPlaceDeactivate", "WM_DESTROY", "Close 1", "SetAdvise null", "DUnadvise",
                                        "SetClientSite null"}),
              Calls(fake, serial));
}

// Twenty undo steps are kept: the delete's step holds the control until twenty newer
// steps have pushed it off, and then it lets go of it at once.
TEST_F(Controls, ADeletedControlClosesWhenItsUndoStepIsDropped)
{
    Doc(w.doc())->displayControls();
    w.paragraph(u"x").control(u"QelTest.FakeControl.1");
    InlineShapePtr shape = w.doc().GetInlineShapes().Item(1);
    CComPtr<IFakeControl> fake = FakeOf(shape);
    const long serial = SerialOf(fake);
    shape.Delete();
    fake->ClearJournal();
    int closedAfter = 0;
    // One edit per round, checking after each; the cap of 30 stops the loop if the control never
    // closes. Closing at edit 20 means the undo list keeps twenty steps and the delete's step
    // drops off when the twentieth newer one arrives.
    for (int edit = 1; edit <= 30 && closedAfter == 0; ++edit) {
        w.doc().Range(I4(0), I4(0)).PutText(u"y");
        if (Has(Calls(fake, serial), "Close 1")) closedAfter = edit;
    }
    EXPECT_EQ(20, closedAfter);
}

TEST_F(Controls, AControlThatResizesItselfIsMovedBeforeItReadsItsSize)
{
    Doc(w.doc())->displayControls();
    w.control(u"QelTest.FakeControl.1");
    InlineShapePtr shape = w.doc().GetInlineShapes().Item(1);
    CComPtr<IFakeControl> fake = FakeOf(shape);
    // The control asks for 200 x 80 pixels. Its "client 200 80" journal line shows it was moved to
    // that size before its size was read back, giving 150 x 60 points.
    ASSERT_HR(S_OK, fake->RequestResize(200, 80));
    EXPECT_TRUE(Has(Calls(fake, SerialOf(fake)), "client 200 80"));
    EXPECT_FLOAT_EQ(150.0f, shape.GetWidth());
    EXPECT_FLOAT_EQ(60.0f, shape.GetHeight());
    // And a size put by the container reaches the control's window.
    shape.PutWidth(75.0f);
    EXPECT_TRUE(Has(Calls(fake, SerialOf(fake)), "SetObjectRects 100 80"));
}

TEST_F(Controls, TheDisplayStepActivatesEveryControlInDocumentOrder)
{
    w.hiddenDocument().paragraph(u"a").floatingControl(u"QelTest.FakeControl.1", 10, 20).control(u"QelTest.FakeStorageControl.1");
    w.paragraph(u"b").control(u"QelTest.FakeControl.1");
    CComPtr<IFakeControl> probe = FakeOf(w.doc().GetInlineShapes().Item(1));
    // The journal is cleared just before the display step, so only the WM_CREATE lines it causes
    // are collected.
    probe->ClearJournal();
    ASSERT_HR(S_OK, Doc(w.doc())->displayControls());
    CComBSTR text;
    probe->get_Journal(&text);
    std::vector<std::string> created;
    std::istringstream in(win::WideToUtf8(std::u16string(text.m_str, text.Length())));
    for (std::string line; std::getline(in, line);)
        if (line.find("WM_CREATE") != std::string::npos) created.push_back(line.substr(0, line.find(' ')));
    const long inline1 = SerialOf(probe);
    const long inline2 = SerialOf(FakeOf(w.doc().GetInlineShapes().Item(2)));
    CComPtr<IDispatch> floatingObject = w.doc().GetShapes().Item(1).GetOLEFormat().GetObject();
    CComQIPtr<IFakeControl> floating{static_cast<IUnknown*>(floatingObject.p)};
    const long floating1 = SerialOf(floating);
    // The expected order is the two inline controls first, then the floating one.
    EXPECT_EQ((std::vector<std::string>{"#" + std::to_string(inline1), "#" + std::to_string(inline2),
                                        "#" + std::to_string(floating1)}),
              created);
    // The floating shape hangs at the start of its paragraph.
    EXPECT_EQ(2, w.doc().GetShapes().Item(1).GetAnchor().GetStart());
}

TEST_F(Controls, AFloatingShapeBecomesInlineAtItsAnchor)
{
    w.paragraph(u"abc").floatingControl(u"QelTest.FakeControl.1", 0, 0);
    ShapePtr shape = w.doc().GetShapes().Item(1);
    shape.Select();
    ShapeRangePtr chosen = w.app().GetSelection().GetShapeRange();
    // Selecting the floating shape gives a ShapeRange of one item, which must also answer to the
    // Shapes interface.
    ASSERT_EQ(1, chosen.GetCount());
    CComQIPtr<Word::Shapes> asShapes{static_cast<IUnknown*>(chosen.GetInterfacePtr())};
    EXPECT_TRUE(asShapes);
    InlineShapePtr now = chosen.ConvertToInlineShape();
    EXPECT_EQ(0, w.doc().GetShapes().GetCount());
    EXPECT_EQ(u"QelTest.FakeControl.1", now.GetOLEFormat().GetClassType());
    // The paragraph "abc\r" takes units 0 to 3, so the anchor, and with it the new inline unit, is
    // at 4.
    EXPECT_EQ(4, now.GetRange().GetStart());
    // A range holding no floating shape has nothing to convert and fails with WDE_NOT_AVAIL.
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, w.doc().Range(I4(0), I4(0)).GetShapeRange().ConvertToInlineShape());
}

// ---------------------------------------------------------------------------------------
// Persistence

// The shapes' records against bytes written out by hand.
TEST(ShapeRecords, InlineAndFloatingShapesHaveTheirStoredLayout)
{
    model::DocumentContent c;
    c.builtIn = model::DefaultBuiltIns();
    model::StoredStory story;
    story.state.units = {u'a', model::kShapeUnit, model::kParagraph};
    story.state.runs = {model::Run{3, {}}};
    model::InlineShapeRec sh;
    sh.kind = model::kShapeControl;
    sh.width = 1.5f;
    sh.height = 2.0f;
    sh.number = 1;
    sh.clsid = com::MakeGuid("01020304-0506-0708-090A-0B0C0D0E0F10");
    sh.progId = u"A.B";
    story.state.shapes.push_back(sh);
    model::FloatingShapeRec f;
    f.anchor = 2;
    f.left = 1.0f;
    f.top = 0;
    f.width = 2.0f;
    f.height = 0.5f;
    f.number = 2;
    f.progId = u"C";
    story.state.floating.push_back(f);
    c.stories.push_back(story);
    const std::vector<std::uint8_t> bytes = model::WriteContent(c);
    // ISHP body: count 4 + kind and padding 4 + two floats 8 + object number 4 + class id 16 +
    // name length 4 + three UTF-16 units 6 = 46 bytes. The first three parts of the class id are
    // stored little-endian and the last eight bytes as written.
    const std::vector<std::uint8_t> ishp = {
        'I', 'S', 'H', 'P', 46, 0, 0, 0,                                  // tag, size
        1, 0, 0, 0,                                                        // one shape
        1, 0, 0, 0,                                                        // kind control, padding
        0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x40,                    // 1.5, 2.0
        1, 0, 0, 0,                                                        // object 1
        0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07,                    // the class id
        0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
        3, 0, 0, 0, 'A', 0, '.', 0, 'B', 0,                                // "A.B"
    };
    // FSHP body: count 4 + anchor 4 + four floats 16 + object number 4 + a 16-byte class id field
    // + name length 4 + one UTF-16 unit 2 = 50 bytes.
    const std::vector<std::uint8_t> fshp = {
        'F', 'S', 'H', 'P', 50, 0, 0, 0,
        1, 0, 0, 0,
        2, 0, 0, 0,                                                        // anchor
        0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3F,
        2, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        1, 0, 0, 0, 'C', 0,
    };
    // Records are searched for anywhere in the output, so only their content is fixed here, not
    // their place among the other records.
    const auto find = [&](const std::vector<std::uint8_t>& record) {
        return std::search(bytes.begin(), bytes.end(), record.begin(), record.end()) != bytes.end();
    };
    EXPECT_TRUE(find(ishp));
    EXPECT_TRUE(find(fshp));
    model::DocumentContent back;
    ASSERT_HR(S_OK, model::ReadContent(bytes, back));
    ASSERT_EQ(1u, back.stories[0].state.shapes.size());
    EXPECT_EQ(u"A.B", back.stories[0].state.shapes[0].progId);
    EXPECT_EQ(sh.clsid, back.stories[0].state.shapes[0].clsid);
    EXPECT_EQ(2u, back.stories[0].state.floating[0].anchor);
}

TEST(ShapeRecords, BadShapeRecordsGiveABadFile)
{
    model::DocumentContent c;
    c.builtIn = model::DefaultBuiltIns();
    model::StoredStory story;
    story.state.units = {model::kShapeUnit, model::kParagraph};
    story.state.runs = {model::Run{2, {}}};
    model::InlineShapeRec sh;
    sh.width = 10;
    sh.height = 10;
    sh.number = 1;
    story.state.shapes.push_back(sh);
    c.stories.push_back(story);
    const std::vector<std::uint8_t> good = model::WriteContent(c);
    model::DocumentContent out;
    ASSERT_HR(S_OK, model::ReadContent(good, out));
    // The offsets in cases count from the ISHP tag: 8 is the shape count, 12 the kind, 16 to 19
    // the width and 24 the object number. The "+ 4" skips the literal's terminating null.
    const auto at = std::search(good.begin(), good.end(), std::begin("ISHP"), std::begin("ISHP") + 4) - good.begin();
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
    };
    // The story has one shape unit, so a count of 2 or 0 no longer matches it, and 0x7F in the low
    // byte asks for more shapes than the record holds.
    const Case cases[] = {
        {"count larger than the record", 8, 0x7F},
        {"two records for one unit", 8, 2},
        {"no record for the unit", 8, 0},
        {"unknown kind", 12, 3},
        {"width not a number", 19, 0xFF},
        {"object number zero", 24, 0},
    };
    for (const Case& k : cases) {
        std::vector<std::uint8_t> bad = good;
        // All four width bytes become 0xFF, which as a float is a NaN; bytes 16 to 18 are set here
        // and byte 19 below.
        if (k.offset == 19) {
            bad[static_cast<std::size_t>(at) + 16] = 0xFF;
            bad[static_cast<std::size_t>(at) + 17] = 0xFF;
            bad[static_cast<std::size_t>(at) + 18] = 0xFF;
        }
        bad[static_cast<std::size_t>(at) + k.offset] = k.value;
        SCOPED_TRACE(k.what);
        EXPECT_HR(WDE_BAD_FILE, model::ReadContent(bad, out));
    }
}

TEST_F(Controls, SavedControlsComeBackByClassWithTheirStateByteForByte)
{
    w.paragraph(u"one").control(u"QelTest.FakeControl.1").paragraph(u"two").control(u"QelTest.FakeStorageControl.1");
    CComPtr<IFakeControl> first = FakeOf(w.doc().GetInlineShapes().Item(1));
    CComPtr<IFakeControl> second = FakeOf(w.doc().GetInlineShapes().Item(2));
    first->put_Colour(RGB(10, 20, 30));
    CComBSTR tag(u"second");
    second->put_Tag(tag);
    // Changes made inside the controls mark the document as not saved.
    EXPECT_EQ(VARIANT_FALSE, w.doc().GetSaved());  // the controls have changes
    const std::u16string path = dir.wide("two.doc");
    w.doc().SaveAs(path);
    EXPECT_EQ(VARIANT_TRUE, w.doc().GetSaved());
    // Each control gets its own storage under "Objects", named by its object number and stamped
    // with its class.
    EXPECT_EQ(faketest::CLSID_FakeControl, StorageClass(path, u"_1"));
    EXPECT_EQ(faketest::CLSID_FakeStorageControl, StorageClass(path, u"_2"));
    const std::vector<BYTE> contents1 = wordtest::StoredStreamBytes(path, {u"Objects", u"_1", u"Contents"});
    const std::vector<BYTE> contents2 = wordtest::StoredStreamBytes(path, {u"Objects", u"_2", u"Contents"});
    ASSERT_FALSE(contents1.empty());
    ASSERT_FALSE(contents2.empty());

    // A second session opens the file, so the controls are created anew (with new serials) from
    // their stored state.
    WordSession other;
    _DocumentPtr back = other.app().GetDocuments().Open(path);
    ASSERT_EQ(2, back.GetInlineShapes().GetCount());
    CComPtr<IFakeControl> again = FakeOf(back.GetInlineShapes().Item(1));
    long colour = 0;
    again->get_Colour(&colour);
    EXPECT_EQ(static_cast<long>(RGB(10, 20, 30)), colour);
    EXPECT_NE(SerialOf(first), SerialOf(again));
    EXPECT_EQ(u"QelTest.FakeStorageControl.1", back.GetInlineShapes().Item(2).GetOLEFormat().GetClassType());
    const std::u16string path2 = dir.wide("again.doc");
    back.SaveAs(path2);
    // Saving the reopened document must write each control's Contents stream unchanged.
    EXPECT_EQ(contents1, wordtest::StoredStreamBytes(path2, {u"Objects", u"_1", u"Contents"}));
    EXPECT_EQ(contents2, wordtest::StoredStreamBytes(path2, {u"Objects", u"_2", u"Contents"}));
    EXPECT_EQ(other.text(), other.text());
    EXPECT_EQ("", other.invariants());
}

TEST_F(Controls, AControlWhoseClassIsGoneKeepsItsStoredStateThroughASave)
{
    w.paragraph(u"x").control(u"QelTest.FakeControl.1").floatingControl(u"QelTest.FakeControl.1", 5, 5);
    FakeOf(w.doc().GetInlineShapes().Item(1))->put_Colour(RGB(1, 1, 1));
    const std::u16string path = dir.wide("kept.doc");
    w.doc().SaveAs(path);
    const std::vector<BYTE> before1 = wordtest::StoredStreamBytes(path, {u"Objects", u"_1", u"Contents"});
    const std::vector<BYTE> before2 = wordtest::StoredStreamBytes(path, {u"Objects", u"_2", u"Contents"});

    // The class and its program ids leave the registry.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{6B1E2F40-57A1-4C0E-9A10-0D57A7E0C001}"));
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"QelTest.FakeControl.1");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, u"QelTest.FakeControl");

    WordSession other;
    _DocumentPtr back = other.app().GetDocuments().Open(path);
    InlineShapePtr shape = back.GetInlineShapes().Item(1);
    // The shape still reports the program id kept in the file, although no object can be created
    // for it.
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, shape.GetOLEFormat().GetObject());
    EXPECT_EQ(u"QelTest.FakeControl.1", shape.GetOLEFormat().GetClassType());
    back.GetContent().GetInlineShapes();
    RangePtr end = back.Range(I4(0), I4(0));
    // An edit before the save, so the document is written again rather than left as it was.
    end.PutText(u"more ");
    const std::u16string path2 = dir.wide("kept2.doc");
    back.SaveAs(path2);
    // Both stored streams come through the new save unchanged, the floating control's included,
    // and the storage keeps its class id.
    EXPECT_EQ(before1, wordtest::StoredStreamBytes(path2, {u"Objects", u"_1", u"Contents"}));
    EXPECT_EQ(before2, wordtest::StoredStreamBytes(path2, {u"Objects", u"_2", u"Contents"}));
    EXPECT_EQ(faketest::CLSID_FakeControl, StorageClass(path2, u"_1"));
}

TEST_F(Controls, AShapeWhoseObjectIsMissingMakesTheFileBad)
{
    w.control(u"QelTest.FakeControl.1");
    const std::u16string path = dir.wide("bad.doc");
    w.doc().SaveAs(path);
    {
        // A transacted open lets the "Objects" storage be removed and committed while the rest of
        // the file stays in place.
        CComPtr<IStorage> root;
        ASSERT_HR(S_OK, StgOpenStorage(path.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                       nullptr, 0, &root));
        ASSERT_HR(S_OK, root->DestroyElement(u"Objects"));
        ASSERT_HR(S_OK, root->Commit(STGC_DEFAULT));
    }
    WordSession other;
    // The shape record now refers to an object the file lacks, so the open fails.
    EXPECT_COM_ERROR(WDE_BAD_FILE, other.app().GetDocuments().Open(path));
    // The failed open adds no document to the session.
    EXPECT_EQ(1, other.app().GetDocuments().GetCount());
}

// ---------------------------------------------------------------------------------------
// Copy and paste

TEST_F(Controls, APageCopiedWithTwoControlsArrivesWithTheirStateInNewControls)
{
    w.paragraph(u"title").control(u"QelTest.FakeControl.1");
    w.table(2, 2, u"_Tb1", {u"a", u"b", u"c", u"d"});
    w.field(u" DOCVARIABLE x ", u"7").control(u"QelTest.FakeStorageControl.1").paragraph(u"end");
    // The source and the target each get a bookmark "clash", so that the paste has a name conflict
    // to resolve.
    w.bookmark(u"clash", 0, 2);
    CComPtr<IFakeControl> a = FakeOf(w.doc().GetInlineShapes().Item(1));
    CComPtr<IFakeControl> b = FakeOf(w.doc().GetInlineShapes().Item(2));
    a->put_Colour(RGB(0, 255, 0));
    long idA = 0, idB = 0;
    a->get_Identifier(&idA);
    b->get_Identifier(&idB);
    // Copying the whole content takes the table, the field, both controls and the bookmarks.
    w.doc().GetContent().Copy();

    _DocumentPtr target = w.newDocument();
    Doc(target)->displayControls();
    target.Range(I4(0), I4(0)).PutText(u"x\r");
    target.GetBookmarks().Add(u"clash", target.Range(I4(0), I4(1)));
    RangePtr at = target.Range(I4(2), I4(2));
    at.Paste();
    ASSERT_EQ(2, target.GetInlineShapes().GetCount());
    CComPtr<IFakeControl> a2 = FakeOf(target.GetInlineShapes().Item(1));
    CComPtr<IFakeControl> b2 = FakeOf(target.GetInlineShapes().Item(2));
    // The pasted control is a new object (new serial) but carries the copied state: the same
    // identifier and the same colour.
    EXPECT_NE(SerialOf(a), SerialOf(a2));
    long id2A = 0, id2B = 0, colour = 0;
    a2->get_Identifier(&id2A);
    b2->get_Identifier(&id2B);
    a2->get_Colour(&colour);
    EXPECT_EQ(idA, id2A);
    EXPECT_EQ(idB, id2B);
    EXPECT_EQ(static_cast<long>(RGB(0, 255, 0)), colour);
    // Pasted into a displayed document: in place at once.
    EXPECT_TRUE(Has(Calls(a2, SerialOf(a2)), "WM_CREATE"));
    // Hidden bookmarks and fields travel; a clashing name stays behind.
    BookmarksPtr marks = target.GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    // ShowHidden counts hidden bookmarks as well. Two are expected: the target's own "clash",
    // which stays at 0, and one that came with the paste. The source's "clash" is not added.
    EXPECT_EQ(2, marks.GetCount());
    EXPECT_EQ(0, marks.Item(CComVariant(u"clash")).GetRange().GetStart());
    EXPECT_EQ(1, target.GetTables().GetCount());
    EXPECT_EQ(1, target.GetFields().GetCount());
    EXPECT_EQ(u"x\r" + w.text(), target.GetContent().GetText().substr(0, 2 + w.text().size()));
    // The paste covers what it brought.
    EXPECT_EQ(2, at.GetStart());
    // The paste covers the source's text except its final mark, from 2 to 2 + length - 1.
    EXPECT_EQ(2 + w.length() - 1, at.GetEnd());
    EXPECT_EQ("", w.invariants());
}

TEST_F(Controls, ACopyThatCutsATableTakesItsWholeRows)
{
    w.paragraph(u"p").table(3, 2, {}, {u"a", u"b", u"c", u"d", u"e", u"f"}).paragraph(u"q");
    TablePtr t = w.doc().GetTables().Item(1);
    // From inside row 1 to inside row 2: rows 1 and 2 travel.
    const long from = t.Cell(1, 2).GetRange().GetStart();
    // The range starts inside row 1 and ends one unit into row 2, and the copy takes both rows
    // whole.
    const long to = t.Cell(2, 1).GetRange().GetStart() + 1;
    w.doc().Range(I4(from), I4(to)).Copy();
    _DocumentPtr target = w.newDocument();
    target.GetContent().Paste();
    ASSERT_EQ(1, target.GetTables().GetCount());
    EXPECT_EQ(2, target.GetTables().Item(1).GetRows().GetCount());
    // Two rows of two cells each come across; the texts of row 3 do not.
    EXPECT_EQ(u"a\r\ab\r\a\r\ac\r\ad\r\a\r\a\r", target.GetContent().GetText());
}

TEST_F(Controls, PasteWithAnEmptiedClipboardFails)
{
    w.paragraph(u"abc");
    w.doc().Range(I4(0), I4(2)).Copy();
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The clipboard is emptied after the copy, so the paste finds nothing and must change no text.
    EmptyClipboard();
    CloseClipboard();
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, w.doc().Range(I4(0), I4(0)).Paste());
    EXPECT_EQ(u"abc\r\r", w.text());
    // Only what happened is traced: the copy, not the failed paste.
    EXPECT_EQ("copy 0-2\n", CopyPasteLines(win::WideToUtf8(w.trace())));
}

TEST_F(Controls, ADamagedFragmentOnTheClipboardPastesNothing)
{
    w.paragraph(u"abc");
    // The same format name registered twice gives the same id, so this block sits where the
    // application looks for its fragment.
    const UINT format = RegisterClipboardFormatW(u"QelWordFragment");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    // The block holds only eight bytes, which the paste cannot read as a fragment, so it inserts
    // nothing and fails with WDE_NOT_AVAIL.
    std::memcpy(GlobalLock(block), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    GlobalUnlock(block);
    SetClipboardData(format, block);
    CloseClipboard();
    EXPECT_COM_ERROR(WDE_NOT_AVAIL, w.doc().Range(I4(0), I4(0)).Paste());
    EXPECT_EQ(u"abc\r\r", w.text());
}

TEST_F(Controls, PlainTextOnTheClipboardPastesAsText)
{
    w.paragraph(u"abc");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
    // Six bytes are "hi" plus its UTF-16 terminator; the text goes in at 1 without the terminator.
    std::memcpy(GlobalLock(block), u"hi", 6);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    w.doc().Range(I4(1), I4(1)).Paste();
    EXPECT_EQ(u"ahibc\r\r", w.text());
}

// ---------------------------------------------------------------------------------------
// Undo

TEST_F(Controls, UndoOfThreeStepsReturnsATemplateToItsSavedBytesAndClosesTheControl)
{
    w.paragraph(u"page one").pageBreak().paragraph(u"page two");
    const std::u16string path = dir.wide("repair.dot");
    // The bytes of the saved template are kept, so the file can be compared after undo and a
    // second save.
    w.doc().SaveAs(path, wdFormatTemplate);
    const std::vector<std::uint8_t> original = ReadBytes(dir / "repair.dot");

    _DocumentPtr doc = w.app().GetDocuments().Open(path, CComVariant(false));
    Doc(doc)->displayControls();
    SelectionPtr sel = w.app().GetSelection();
    doc.Activate();
    sel = w.app().GetSelection();
    // Three undo steps follow: the page break, the control and the new paragraph.
    sel.EndKey(wdStory);
    sel.InsertBreak(wdPageBreak);
    InlineShapePtr shape = sel.GetInlineShapes().AddOLEControl(u"QelTest.FakeControl.1");
    CComPtr<IFakeControl> fake = FakeOf(shape);
    const long serial = SerialOf(fake);
    sel.TypeParagraph();
    // Undoing all three removes the control, and because no step holds it any longer it is closed
    // as well as deactivated.
    EXPECT_TRUE(doc.Undo(3));
    const std::vector<std::string> calls = Calls(fake, serial);
    EXPECT_TRUE(Has(calls, "WM_DESTROY"));
    EXPECT_TRUE(Has(calls, "Close 1"));
    EXPECT_EQ(0, doc.GetInlineShapes().GetCount());
    doc.Save();
    // After the undo the template is saved again with the same bytes it had.
    EXPECT_EQ(original, ReadBytes(dir / "repair.dot"));
}

TEST_F(Controls, UndoBringsADeletedControlBackIntoPlace)
{
    Doc(w.doc())->displayControls();
    w.paragraph(u"x").control(u"QelTest.FakeControl.1");
    // The undo list is emptied after the setup, so exactly two steps remain: the delete and the
    // new paragraph.
    w.doc().UndoClear();
    InlineShapePtr shape = w.doc().GetInlineShapes().Item(1);
    CComPtr<IFakeControl> fake = FakeOf(shape);
    const long serial = SerialOf(fake);
    fake->ClearJournal();
    shape.Delete();
    w.paragraph(u"more");
    // Ten are asked for while only two exist; Undo reports success, and the following call finds
    // nothing to undo.
    EXPECT_TRUE(w.doc().Undo(10));  // two steps deep: both undone
    EXPECT_FALSE(w.doc().Undo());
    EXPECT_EQ(u"x\r\x01\r", w.text());
    // The same control object is taken out of place on the delete and put back in place by undo;
    // it is never closed or recreated.
    const std::vector<std::string> expected = {"InPlaceDeactivate", "WM_DESTROY", "DoVerb -5", "GetWindowContext",
                                               "WM_CREATE", "WM_SIZE 330 208"};
    EXPECT_EQ(expected, Calls(fake, serial));
    EXPECT_EQ(SerialOf(fake), SerialOf(FakeOf(w.doc().GetInlineShapes().Item(1))));
}

TEST_F(Controls, ClosingADocumentTakesEveryControlOutOfPlaceThenClosesIt)
{
    _DocumentPtr doc = w.newDocument();
    Doc(doc)->displayControls();
    doc.GetInlineShapes().AddOLEControl(u"QelTest.FakeControl.1");
    doc.GetInlineShapes().AddOLEControl(u"QelTest.FakeControl.1");
    CComPtr<IFakeControl> first = FakeOf(doc.GetInlineShapes().Item(1));
    CComPtr<IFakeControl> second = FakeOf(doc.GetInlineShapes().Item(2));
    first->ClearJournal();
    doc.Close(I4(wdDoNotSaveChanges));
    CComBSTR text;
    first->get_Journal(&text);
    const std::string journal = win::WideToUtf8(std::u16string(text.m_str, text.Length()));
    const std::string p1 = "#" + std::to_string(SerialOf(first)) + " ";
    const std::string p2 = "#" + std::to_string(SerialOf(second)) + " ";
    const auto at = [&](const std::string& line) { return journal.find(line); };
    // The journal is shared, so both controls' lines are found in first's journal.
    ASSERT_NE(std::string::npos, at(p1 + "WM_DESTROY"));
    ASSERT_NE(std::string::npos, at(p2 + "Close 1"));
    // Every control is taken out of place before any is closed: the second's WM_DESTROY comes
    // before the first's Close.
    EXPECT_LT(at(p1 + "WM_DESTROY"), at(p2 + "WM_DESTROY"));
    EXPECT_LT(at(p2 + "WM_DESTROY"), at(p1 + "Close 1"));
}

}  // namespace

namespace {

// The report builder's walk: template pages found by GoTo and "\Page", copied once per
// run of equal pages, pasted after a page break at the end of the report.
TEST_F(Controls, PagesCopiedFromATemplateBuildAReportWithTheirControls)
{
    w.paragraph(u"one").pageBreak().paragraph(u"two").control(u"QelTest.FakeControl.1").pageBreak().paragraph(u"three");
    FakeOf(w.doc().GetInlineShapes().Item(1))->put_Colour(RGB(9, 8, 7));
    const std::u16string path = dir.wide("three.dot");
    w.doc().SaveAs(path, wdFormatTemplate);

    _DocumentPtr tmpl = w.app().GetDocuments().Open(path, CComVariant(false));
    tmpl.Activate();
    SelectionPtr sel = w.app().GetSelection();
    const long pages = sel.Information(wdNumberOfPagesInDocument).lVal;
    ASSERT_EQ(3, pages);
    std::vector<std::pair<long, long>> spans;
    for (long b = 1; b <= pages; ++b) {
        // The "\Page" bookmark gives the range of the page the selection is on after GoTo.
        sel.GoTo(wdGoToPage, wdGoToAbsolute, b);
        RangePtr r = tmpl.GetBookmarks().Item(CComVariant(u"\\Page")).GetRange();
        r.Select();
        const long s = r.GetStart();
        const long e = r.GetEnd();
        // A page that is not the last drops its final unit, the page break. The last page ends
        // where the selection ends after selecting its range.
        spans.emplace_back(s, b == pages ? w.app().GetSelection().GetEnd() : e - 1);
    }

    _DocumentPtr report = w.app().GetDocuments().Add(TextArg(path));
    // The report starts from the template, so its main story is emptied before the pages are
    // pasted.
    report.StoryRange(wdMainTextStory).Delete();
    // Report pages in template page order: page 2 is used twice in a row, so it is copied once and
    // pasted twice.
    const int origins[] = {0, 1, 1, 2};
    const std::size_t traceBefore = w.trace().size();
    std::string expectedTrace;
    int last = -1;
    for (int i = 0; i < 4; ++i) {
        const int o = origins[i];
        // A copy is made only when the origin changes, which gives three copies for four pastes.
        if (o != last) {
            last = o;
            tmpl.Activate();
            tmpl.Range(I4(spans[o].first), I4(spans[o].second)).Copy();
            expectedTrace += "copy " + std::to_string(spans[o].first) + "-" + std::to_string(spans[o].second) + "\n";
        }
        report.Activate();
        long p = 0;
        long q = 0;
        // Every paste after the first goes after a page break added at the end of the report, at
        // the selection's range right after the break.
        if (i > 0) {
            SelectionPtr rs = w.app().GetSelection();
            rs.EndKey(wdStory);
            rs.InsertBreak(wdPageBreak);
            p = rs.GetRange().GetStart();
            q = rs.GetRange().GetEnd();
        }
        report.Range(I4(p), I4(q)).Paste();
        expectedTrace += "paste " + std::to_string(p) + "\n";
    }
    // One copy per run of equal pages, each paste at the position it was given.
    EXPECT_EQ(expectedTrace, CopyPasteLines(win::WideToUtf8(w.trace().substr(traceBefore))));
    // Each "two" page holds its own \x01 unit, and page breaks come between the four pages.
    EXPECT_EQ(u"one\r\ftwo\r\x01\ftwo\r\x01\fthree\r\r", report.GetContent().GetText());
    EXPECT_EQ(4, w.app().GetSelection().Information(wdNumberOfPagesInDocument).lVal);
    ASSERT_EQ(2, report.GetInlineShapes().GetCount());
    CComPtr<IFakeControl> first = FakeOf(report.GetInlineShapes().Item(1));
    CComPtr<IFakeControl> second = FakeOf(report.GetInlineShapes().Item(2));
    // The two pastes of the same copy give two separate controls, each with the stored colour.
    EXPECT_NE(SerialOf(first), SerialOf(second));
    long c1 = 0, c2 = 0;
    first->get_Colour(&c1);
    second->get_Colour(&c2);
    EXPECT_EQ(static_cast<long>(RGB(9, 8, 7)), c1);
    EXPECT_EQ(c1, c2);
    // "one\r\f" is five units, so position 5 starts page 2. "two\r\x01\f" adds six more, so
    // position 11 starts page 3.
    EXPECT_EQ(2, report.Range(I4(5), I4(5)).Information(wdActiveEndPageNumber).lVal);
    EXPECT_EQ(3, report.Range(I4(11), I4(11)).Information(wdActiveEndPageNumber).lVal);
}

}  // namespace

namespace {

TEST_F(Controls, AControlTakenOutOfPlaceStaysOutUntilPutBack)
{
    Doc(w.doc())->displayControls();
    w.paragraph(u"x").control(u"QelTest.FakeControl.1");
    InlineShapePtr shape = w.doc().GetInlineShapes().Item(1);
    CComPtr<IFakeControl> fake = FakeOf(shape);
    const long serial = SerialOf(fake);
    // Two rounds show that taking a control out of place and putting it back can be repeated with
    // the same journal each time.
    for (int round = 0; round < 2; ++round) {
        fake->ClearJournal();
        ASSERT_HR(S_OK, word::SetShapeInPlace(shape.GetInterfacePtr(), false));
        w.paragraph(u"edit");  // an edit does not bring it back
        LONG_PTR hwnd = 0;
        fake->get_Window(&hwnd);
        // An edit made while the control is out of place leaves it without a window.
        EXPECT_EQ(0, hwnd);
        ASSERT_HR(S_OK, word::SetShapeInPlace(shape.GetInterfacePtr(), true));
        const std::vector<std::string> expected = {"InPlaceDeactivate", "WM_DESTROY", "DoVerb -5", "GetWindowContext",
                                                   "WM_CREATE", "WM_SIZE 330 208"};
        EXPECT_EQ(expected, Calls(fake, serial)) << "round " << round;
    }
}

// Counts WindowSelectionChange and keeps where the selection it was handed stood.
class SelectionSink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_ApplicationEvents2) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // Fixed counts: the sink lives on the test's stack and is not freed through Release. The tests
    // unadvise it before it leaves scope.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        // Every other event from the application is accepted and ignored.
        if (id != DISPID_AppWindowSelectionChange) return S_OK;
        ++changes;
        focusAtEvent = GetFocus();
        // The selection is read only when exactly one dispatch argument arrives; otherwise start
        // and end stay -1, so a malformed event can be detected.
        CComQIPtr<Selection> sel(params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH ? params->rgvarg[0].pdispVal
                                                                                             : nullptr);
        start = end = -1;
        if (sel) {
            sel->get_Start(&start);
            sel->get_End(&end);
        }
        return S_OK;
    }

    int changes = 0;
    long start = -1, end = -1;
    HWND focusAtEvent = nullptr;
};

// Answers WindowBeforeRightClick with a chosen Cancel and keeps the selection it saw.
class RightClickSink final : public IDispatch {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_ApplicationEvents2) return E_NOINTERFACE;
        *ppv = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // As in SelectionSink, the counts are fixed because the object lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        if (id != DISPID_AppWindowBeforeRightClick) return S_OK;
        ++calls;
        // Arguments come last first: Cancel, then the selection.
        if (params->cArgs != 2 || params->rgvarg[0].vt != (VT_BYREF | VT_BOOL) || params->rgvarg[1].vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        CComQIPtr<Selection> sel(params->rgvarg[1].pdispVal);
        if (sel) sel->get_Start(&start);
        *params->rgvarg[0].pboolVal = answer;
        return S_OK;
    }

    VARIANT_BOOL answer = VARIANT_FALSE;
    int calls = 0;
    long start = -1;
};

TEST_F(Controls, ARightClickAsksTheSinksAndOpensTheOwnMenuOnlyWhenNotCancelled)
{
    w.paragraph(u"abc");
    w.app().GetSelection().SetRange(2, 2);
    RightClickSink sink;
    CComQIPtr<IConnectionPointContainer> cpc(static_cast<IUnknown*>(w.app().GetInterfacePtr()));
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, cpc->FindConnectionPoint(IID_ApplicationEvents2, &point));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(&sink, &cookie));
    // Counts every occurrence of "word context menu" in the whole trace, so the number grows only
    // when a menu is really opened.
    const auto menus = [&] {
        const std::u16string trace = w.trace();
        size_t n = 0;
        for (size_t at = trace.find(u"word context menu"); at != std::u16string::npos;
             at = trace.find(u"word context menu", at + 1))
            ++n;
        return n;
    };

    // cancel starts as true, so the call can be shown to write false back when no sink cancels.
    VARIANT_BOOL cancel = VARIANT_TRUE;
    ASSERT_HR(S_OK, w.test()->RightClick(w.doc().GetInterfacePtr(), &cancel));
    EXPECT_EQ(VARIANT_FALSE, cancel);
    EXPECT_EQ(1, sink.calls);
    // The sink saw the selection at the caret position 2 set above.
    EXPECT_EQ(2, sink.start);
    EXPECT_EQ(1u, menus());

    sink.answer = VARIANT_TRUE;
    ASSERT_HR(S_OK, w.test()->RightClick(w.doc().GetInterfacePtr(), &cancel));
    EXPECT_EQ(VARIANT_TRUE, cancel);
    EXPECT_EQ(2, sink.calls);
    // A cancelled click is still reported to the sink but opens no new menu.
    EXPECT_EQ(1u, menus());

    // A null document is refused without raising the event.
    EXPECT_HR(E_INVALIDARG, w.test()->RightClick(nullptr, &cancel));
    ASSERT_HR(S_OK, point->Unadvise(cookie));
}

TEST_F(Controls, ARightClickAControlPassesUpTakesThePathOfARightClickIntoTheText)
{
    ASSERT_HR(S_OK, Doc(w.doc())->displayControls());
    w.paragraph(u"ab");
    w.app().GetSelection().SetRange(1, 1);
    // Asked by the unversioned program id; the control is hosted in place and has a window.
    InlineShapePtr shape = w.app().GetSelection().GetInlineShapes().AddOLEControl(u"QelTest.FakeControl");
    LONG_PTR window = 0;
    ASSERT_HR(S_OK, FakeOf(shape)->get_Window(&window));
    const HWND control = reinterpret_cast<HWND>(window);
    ASSERT_TRUE(IsWindow(control));
    // The caret is moved to 2 after the insert, so the sink's start proves the event reports the
    // current selection and not the control.
    w.app().GetSelection().SetRange(2, 2);
    RightClickSink sink;
    CComQIPtr<IConnectionPointContainer> cpc(static_cast<IUnknown*>(w.app().GetInterfacePtr()));
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, cpc->FindConnectionPoint(IID_ApplicationEvents2, &point));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(&sink, &cookie));
    const auto menus = [&] {
        const std::u16string trace = w.trace();
        size_t n = 0;
        for (size_t at = trace.find(u"word context menu"); at != std::u16string::npos;
             at = trace.find(u"word context menu", at + 1))
            ++n;
        return n;
    };

    // The fake control leaves its right button to the default handling, which asks the
    // document's window for a context menu.
    SendMessageW(control, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(1, sink.calls);
    EXPECT_EQ(2, sink.start);
    EXPECT_EQ(1u, menus());

    sink.answer = VARIANT_TRUE;
    SendMessageW(control, WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(2, sink.calls);
    EXPECT_EQ(1u, menus());

    // A request straight to the document's window is the same click.
    sink.answer = VARIANT_FALSE;
    // WM_CONTEXTMENU sent directly raises the same event and, when not cancelled, opens a second
    // menu.
    SendMessageW(Doc(w.doc())->window(), WM_CONTEXTMENU, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(3, sink.calls);
    EXPECT_EQ(2u, menus());
    ASSERT_HR(S_OK, point->Unadvise(cookie));
}

TEST_F(Controls, FocusGoesIntoAControlsWindowAndBackToTheTextAsClicksPutIt)
{
    Doc(w.doc())->displayControls();
    w.paragraph(u"abc").control(u"QelTest.FakeControl.1").control(u"QelTest.FakeControl.1");
    InlineShapePtr first = w.doc().GetInlineShapes().Item(1);
    InlineShapePtr second = w.doc().GetInlineShapes().Item(2);
    LONG_PTR one = 0, two = 0;
    FakeOf(first)->get_Window(&one);
    FakeOf(second)->get_Window(&two);
    ASSERT_NE(0, one);
    ASSERT_NE(0, two);
    // The document window is taken as the controls' parent, which is where FocusText must put the
    // focus.
    const HWND docWindow = GetParent(reinterpret_cast<HWND>(one));
    ASSERT_NE(nullptr, docWindow);

    SelectionSink sink;
    CComQIPtr<IConnectionPointContainer> cpc(static_cast<IUnknown*>(w.app().GetInterfacePtr()));
    CComPtr<IConnectionPoint> point;
    ASSERT_HR(S_OK, cpc->FindConnectionPoint(IID_ApplicationEvents2, &point));
    DWORD cookie = 0;
    ASSERT_HR(S_OK, point->Advise(&sink, &cookie));

    ASSERT_HR(S_OK, w.test()->FocusControl(first.GetInterfacePtr()));
    EXPECT_EQ(reinterpret_cast<HWND>(one), GetFocus());
    ASSERT_HR(S_OK, w.test()->FocusControl(second.GetInterfacePtr()));
    EXPECT_EQ(reinterpret_cast<HWND>(two), GetFocus());
    // Focus moving between control windows raises no selection event.
    EXPECT_EQ(0, sink.changes);  // a click into a control moves no caret

    ASSERT_HR(S_OK, w.test()->FocusText(w.doc().GetInterfacePtr(), 2));
    EXPECT_EQ(docWindow, GetFocus());
    EXPECT_EQ(1, sink.changes);
    // The focus is already on the document window when the event fires.
    EXPECT_EQ(docWindow, sink.focusAtEvent);  // the control lost the focus before the event
    EXPECT_EQ(2, sink.start);
    EXPECT_EQ(2, sink.end);
    // Past the end the caret stops at it; a negative position leaves it.
    ASSERT_HR(S_OK, w.test()->FocusText(w.doc().GetInterfacePtr(), 1000));
    // 1000 is past the end, and the caret stops at the document's length.
    EXPECT_EQ(w.length(), sink.start);
    w.app().GetSelection().SetRange(1, 3);
    ASSERT_HR(S_OK, w.test()->FocusText(w.doc().GetInterfacePtr(), -1));
    // The negative position leaves the selection 1..3 set above in place.
    EXPECT_EQ(3, sink.changes);
    EXPECT_EQ(1, sink.start);
    EXPECT_EQ(3, sink.end);

    // What has no window to focus, and what is no shape of this application.
    ASSERT_HR(S_OK, word::SetShapeInPlace(first.GetInterfacePtr(), false));
    // A control taken out of place has no window, so FocusControl fails and the focus stays on the
    // document window.
    EXPECT_HR(WDE_NOT_AVAIL, w.test()->FocusControl(first.GetInterfacePtr()));
    EXPECT_EQ(docWindow, GetFocus());
    EXPECT_HR(E_INVALIDARG, w.test()->FocusControl(nullptr));
    // Both a null pointer and an object that is not a shape are refused with E_INVALIDARG.
    EXPECT_HR(E_INVALIDARG, w.test()->FocusControl(w.doc().GetInterfacePtr()));
    _DocumentPtr other = w.newDocument();
    other.Close(CComVariant(false));
    // A closed document is refused like a null one, and neither failure raises a selection event.
    EXPECT_HR(E_INVALIDARG, w.test()->FocusText(other.GetInterfacePtr(), 0));
    EXPECT_HR(E_INVALIDARG, w.test()->FocusText(nullptr, 0));
    EXPECT_EQ(3, sink.changes);
    point->Unadvise(cookie);
}

}  // namespace

namespace {

TEST_F(Controls, ATruncatedDocumentWithControlsOpensWholeOrNotAtAll)
{
    w.paragraph(u"x").control(u"QelTest.FakeControl.1").floatingControl(u"QelTest.FakeStorageControl.1", 1, 2);
    const std::u16string path = dir.wide("whole.doc");
    w.doc().SaveAs(path);
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / "whole.doc");
    WordSession other;
    DocumentsPtr docs = other.app().GetDocuments();
    const long before = docs.GetCount();
    // Every 97th length from 0 upward is tried. Each cut file either opens fully, and is closed,
    // or fails with WDE_BAD_FILE.
    for (std::size_t n = 0; n < bytes.size(); n += 97) {
        const std::filesystem::path cut = dir / ("cut" + std::to_string(n) + ".doc");
        std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(n));
        HRESULT hr = S_OK;
        try {
            _DocumentPtr d = docs.Open(win::Utf8ToWide(cut.string()));
            d.Close(I4(wdDoNotSaveChanges));
        } catch (const _com_error& e) {
            hr = e.Error();
        }
        if (FAILED(hr)) {
            EXPECT_EQ(qeltest::HResultText(WDE_BAD_FILE), qeltest::HResultText(hr)) << n;
        }
        // Either way the session's document count is back where it started, so a failed open
        // leaves no half-opened document behind.
        EXPECT_EQ(before, docs.GetCount()) << n;
    }
}

}  // namespace
