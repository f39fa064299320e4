#include "InspectionTemplate.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AddInSession.h"
#include "DemoControls.h"
#include "DemoPhoto.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "com/atl.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace qeldemo {
namespace {

namespace fs = std::filesystem;
using namespace Word;

// The result field's contents dialog, its objects and values lists and the comments' row.
constexpr WORD kFieldContents = 202;
constexpr int kFieldObjects = 205, kFieldValues = 206, kCommentObjects = 1;
// A result table's popup command and its Table Items dialog with its category tree and
// item list.
constexpr UINT kTableItemsCommand = 3;
constexpr WORD kTableItems = 205;
constexpr int kCategoryTree = 216, kItemList = 217;

// The document's last inline shape: the one a button just put in at the end.
InlineShapePtr LastShape(const _DocumentPtr& doc)
{
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    const long n = shapes.GetCount();
    if (n == 0) throw Failed("the button put no control into the document");
    return shapes.Item(n);
}

// A control's corner handle dragged to the width given, the shape keeping its proportions
// as a corner drag does.
void Fit(const InlineShapePtr& shape, float width)
{
    const float was = shape.GetWidth();
    const float height = shape.GetHeight();
    if (was <= 0 || height <= 0) throw Failed("a control has no size");
    shape.PutWidth(width);
    shape.PutHeight(height * width / was);
    Pump();
}

void Append(const _DocumentPtr& doc, std::u16string_view text)
{
    const long end = doc.GetContent().GetEnd() - 1;
    doc.Range(CComVariant(end), CComVariant(end)).PutText(std::u16string(text));
}

// A line "Label: " and the field that shows the document property of that name.
void PropertyLine(const _DocumentPtr& doc, std::u16string_view label, std::u16string_view property)
{
    Append(doc, std::u16string(label) + u": ");
    const long at = doc.GetContent().GetEnd() - 1;
    Append(doc, u"-");
    doc.GetFields().Add(doc.Range(CComVariant(at), CComVariant(at + 1)),
                        u"DOCPROPERTY \"" + std::u16string(property) + u"\"", CComVariant(false));
    Append(doc, u"\r");
}

// The field button clicked at the caret, its contents dialog answered with the text
// comment of that label (the comments row of its objects list).
void ClickCommentField(AddInSession& session, std::u16string_view label)
{
    bool found = false;
    win::ui::Script script;
    script.dialog(kFieldContents, [label, &found](win::ui::Dialog& d) {
        d.select(kFieldObjects, kCommentObjects);
        const std::vector<std::u16string> labels = d.items(kFieldValues);
        const auto row = std::find(labels.begin(), labels.end(), label);
        found = row != labels.end();
        if (!found) {
            d.click(IDCANCEL);
            return;
        }
        d.select(kFieldValues, static_cast<int>(row - labels.begin()));
        d.click(IDOK);
    });
    session.Click(u"TavTbField");
    if (script.stepsLeft() != 0) throw Failed("the field's contents dialog did not open");
    if (!found) throw Failed("the image in the viewer has no comment " + win::WideToUtf8(label));
}

// The document's result table chosen by a right click into it: Table Items, the image
// values switched on, and among them the date, the time and the file name; the image's
// maximum and minimum are switched off, the box around the hot point shows the maximum.
// The clicks go from a new table's built-in selection (no user defaults stored).
void ChooseImageRows(AddInSession& session, const _DocumentPtr& doc)
{
    // The table's hidden mark lies inside it; the right click goes where it starts.
    const RangePtr table = doc.GetTables().Item(1).GetRange();
    const BookmarksPtr marks = doc.GetBookmarks();
    marks.PutShowHidden(VARIANT_TRUE);
    long at = -1;
    for (long i = 1; i <= marks.GetCount() && at < 0; ++i) {
        const BookmarkPtr mark = marks.Item(CComVariant(static_cast<short>(i)));
        const long start = mark.GetRange().GetStart();
        if (mark.GetName().starts_with(u"_Tb") && table.GetStart() <= start && start < table.GetEnd()) at = start;
    }
    if (at < 0) throw Failed("the result table has no mark of its own");
    Check(session.test()->FocusText(doc.GetInterfacePtr(), at), "clicking into the result table");
    std::string missing;
    win::ui::Script script;
    script.menu([](const win::ui::MenuRequest& menu) -> UINT {
        return menu.find(kTableItemsCommand) ? kTableItemsCommand : 0;
    });
    script.dialog(kTableItems, [&missing](win::ui::Dialog& d) {
        auto toggle = [&](const std::u16string& name, bool wanted, bool selectedNow) {
            const std::vector<std::u16string> names = d.items(kItemList);
            const auto row = std::find(names.begin(), names.end(), name);
            if (row == names.end()) {
                missing += ' ';
                missing += win::WideToUtf8(name);
                return;
            }
            if (wanted != selectedNow) d.toggleCheck(kItemList, static_cast<int>(row - names.begin()));
        };
        toggle(u"Image values", true, false);
        const std::vector<win::ui::Dialog::TreeNode> tree = d.tree(kCategoryTree);
        if (tree.empty()) {
            missing += " the category tree";
        } else {
            d.selectNode(kCategoryTree, {tree.front().text, u"Image values"});
            for (const char16_t* name : {u"Date", u"Time", u"File"}) toggle(name, true, false);
            for (const char16_t* name : {u"Maximum", u"Minimum"}) toggle(name, false, true);
        }
        d.click(IDOK);
    });
    VARIANT_BOOL cancel = VARIANT_FALSE;
    Check(session.test()->RightClick(doc.GetInterfacePtr(), &cancel), "right-clicking into the result table");
    Pump();
    if (script.stepsLeft() != 0) throw Failed("the result table's Table Items dialog did not open");
    if (!missing.empty()) throw Failed("the Table Items dialog has no" + missing);
}

}  // namespace

void MakeInspectionTemplate(const fs::path& dot, const fs::path& example)
{
    AddInSession session;
    _DocumentPtr doc = session.app().GetDocuments().Add();

    // The report's properties, which the wizard offers for editing and the cover shows.
    const Office::DocumentPropertiesPtr builtIn(doc.GetBuiltInDocumentProperties().p);
    builtIn.GetItem(CComVariant(u"Title")).PutValue(CComVariant(u"Thermographic inspection of the pump hall"));
    builtIn.GetItem(CComVariant(u"Author")).PutValue(CComVariant(u"J. Vale"));
    const Office::DocumentPropertiesPtr custom(doc.GetCustomDocumentProperties().p);
    custom.Add(u"Customer", CComVariant(u"Acme Works"));
    custom.Add(u"Site", CComVariant(u"Pump hall, building 4"));

    // The cover page.
    Append(doc, u"Thermographic inspection report\r");
    PropertyLine(doc, u"Title", u"Title");
    PropertyLine(doc, u"Customer", u"Customer");
    PropertyLine(doc, u"Site", u"Site");
    PropertyLine(doc, u"Thermographer", u"Author");
    Append(doc, u"\f");

    // The report page: its heading names the object (a result field of the image's Location
    // comment, put in once the viewer holds the image), the IR viewer by its button, the
    // example image opened in it.
    Append(doc, u"Inspected object: ");
    const long heading = doc.GetContent().GetEnd() - 1;
    Append(doc, u"\r");
    session.ClickText(doc);
    session.Click(u"TavTbViewer");
    InlineShapePtr viewerShape = LastShape(doc);
    CComPtr<IDispatch> viewerObject = viewerShape.GetOLEFormat().GetObject();
    CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(viewerObject.p)};
    if (!viewer) throw Failed("the Viewer button put in no IR viewer");
    {
        CComPtr<IUnknown> imageUnknown;
        Check(viewer->get_IQelImage(&imageUnknown), "the viewer's image");
        CComQIPtr<IQelImage> image{imageUnknown.p};
        if (!image) throw Failed("the viewer's image interface");
        LONG error = 0;
        Check(image->OpenImgFile(CComBSTR(win::Utf8ToWide(example.string()).c_str()), &error), error,
              "opening the example image");
        // The viewer took the fixed transmission of 1.0 that the SDK's logo brings along
        // before any image; the thermographer switches the fixed transmission off, so that
        // each image's own transmission is the one the viewer keeps and prints.
        CComQIPtr<IQelImage3> image3{imageUnknown.p};
        if (!image3) throw Failed("the viewer's image has no IQelImage3");
        Check(image3->put_UseEstTransmission(0), "switching the fixed transmission off");
        Pump();
    }
    // Its corner handle dragged out to the text column's width.
    Fit(viewerShape, kTextColumnWidth);
    Check(session.test()->FocusText(doc.GetInterfacePtr(), heading), "clicking behind the heading");
    ClickCommentField(session, u"Location");

    // The graphs join the viewer of their own page. They and the photo share one line
    // under it, each dragged to a third of the column, so that the result table still
    // starts on the page and the inspection takes one sheet.
    Append(doc, u"\rProfile along the line, histogram and photo\r");
    LONG viewerId = 0;
    Check(viewer->get_IRIdentifier(&viewerId), "the viewer's identifier");
    constexpr float kThird = kTextColumnWidth * 0.32f;
    for (const char16_t* button : {u"TavTbProfile", u"TavTbHistogram"}) {
        session.ClickText(doc);
        session.Click(button);
        const InlineShapePtr shape = LastShape(doc);
        CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
        LONG follows = 0;
        if (CComQIPtr<IQelProfile3> profile{static_cast<IUnknown*>(object.p)})
            Check(profile->get_IRIdentifier(&follows), "the profile's viewer");
        else if (CComQIPtr<IQelHistogram3> histogram{static_cast<IUnknown*>(object.p)})
            Check(histogram->get_IRIdentifier(&follows), "the histogram's viewer");
        if (follows != viewerId) throw Failed("a graph put in under the viewer does not follow it");
        Fit(shape, kThird);
    }
    // The photo, which needs no viewer.
    session.ClickText(doc);
    session.Click(u"TavTbPhoto");
    Fit(LastShape(doc), kThird);
    // The buttons end each control's paragraph; the user joins the three lines into one,
    // a blank between the controls.
    {
        const InlineShapesPtr shapes = doc.GetInlineShapes();
        const long n = shapes.GetCount();
        for (long i = n - 1; i >= n - 2; --i) {
            const long after = shapes.Item(i).GetRange().GetEnd();
            const RangePtr mark = doc.Range(CComVariant(after), CComVariant(after + 1));
            if (mark.GetText() != u"\r") throw Failed("a control put in by its button ends no paragraph");
            mark.PutText(u" ");
        }
    }

    // A field with the spot 1's value and the viewer's result table, on the viewer's page
    // too; its rows chosen in its Table Items dialog: the image's date, time and file name
    // beside the object parameters and the measurements.
    Append(doc, u"Spot 1: ");
    session.ClickText(doc);
    session.ClickSpotField();
    Append(doc, u"\rResults\r");
    session.ClickText(doc);
    session.Click(u"TavTbTable");
    {
        CComPtr<IUnknown> unknown;
        Check(viewer->get_IQelTableMgr(&unknown), "the viewer's table manager");
        CComQIPtr<IQelTableManager> tables{unknown.p};
        LONG count = 0;
        if (!tables || FAILED(tables->GetNumOfTables(&count)) || count != 3)
            throw Failed("the viewer has not its result table and its two fields");
    }
    ChooseImageRows(session, doc);
    Append(doc, u"\f");

    // The closing page.
    Append(doc, u"Conclusions and recommendations\r");
    Append(doc, u"Parts above their normal temperature are to be checked at the next stop.\r");

    std::error_code ec;
    fs::create_directories(dot.parent_path(), ec);
    fs::remove(dot, ec);
    viewer.Release();
    viewerObject.Release();
    doc.SaveAs(win::Utf8ToWide(dot.string()), wdFormatTemplate);
    doc.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    Pump();
}

void WriteInspectionPhoto(const fs::path& path, int n)
{
    // A grey housing on a wall, each scene's tinted apart.
    constexpr int kWidth = 320, kHeight = 240;
    const int tint = 40 * n;
    WritePhoto(path, kWidth, kHeight, [tint](int x, int y) {
        const int dx = x - kWidth / 2, dy = y - kHeight / 2;
        const bool part = dx * dx + dy * dy < 70 * 70;
        const bool shaft = std::abs(dy) < 12 && x > kWidth / 2;
        const int shade = part ? 120 + (dx - dy) / 3 : shaft ? 90 : 200 - y / 6;
        return std::array<unsigned char, 3>{
            static_cast<unsigned char>(std::clamp(shade + (part ? tint : 0), 0, 255)),
            static_cast<unsigned char>(std::clamp(shade, 0, 255)),
            static_cast<unsigned char>(std::clamp(shade - (part ? tint : 0) + 10, 0, 255))};
    });
}

void PrintQuickReport(const fs::path& dot, const std::vector<fs::path>& images, const fs::path& pdf)
{
    AddInSession session;
    Check(session.addIn()->put_QRTemplate(CComBSTR(win::Utf8ToWide(dot.string()).c_str())), "handing over the template");
    for (const fs::path& image : images)
        Check(session.addIn()->AddQRImage(CComBSTR(win::Utf8ToWide(image.string()).c_str())),
              "handing over " + image.string());
    const long before = session.app().GetDocuments().GetCount();
    Check(session.addIn()->CreateQuickReport(), "building the quick report");
    Pump();
    if (session.app().GetDocuments().GetCount() != before + 1) throw Failed("no report document was made");
    const _DocumentPtr report = session.app().GetActiveDocument();
    std::error_code ec;
    fs::remove(pdf, ec);
    report.PrintOut(CComVariant(false), vtMissing(), vtMissing(), CComVariant(win::Utf8ToWide(pdf.string()).c_str()),
                    vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(), vtMissing(), CComVariant(false));
    report.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
    Pump();
}

}  // namespace qeldemo
