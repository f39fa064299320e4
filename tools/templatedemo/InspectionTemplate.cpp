#include "InspectionTemplate.h"

#include <cstdio>
#include <string>

#include "AddInSession.h"
#include "DemoControls.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "com/atl.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace qeldemo {
namespace {

namespace fs = std::filesystem;
using namespace Word;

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

    // The report page: the IR viewer by its button, the example image opened in it.
    Append(doc, u"Inspected object\r");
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
        Pump();
    }
    // Its corner handle dragged out to the text column's width.
    Fit(viewerShape, kTextColumnWidth);

    // The graphs join a viewer of their own page: they go right under it, each dragged
    // smaller so that the result table still starts on that page.
    Append(doc, u"\rProfile along the line and histogram\r");
    LONG viewerId = 0;
    Check(viewer->get_IRIdentifier(&viewerId), "the viewer's identifier");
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
        Fit(shape, kTextColumnWidth * 0.4f);
    }

    // A field with the spot 1's value and the viewer's result table, on the viewer's page
    // too (the table may run on).
    Append(doc, u"\rSpot 1: ");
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
        if (!tables || FAILED(tables->GetNumOfTables(&count)) || count != 2)
            throw Failed("the viewer has not its result table and field");
    }
    // The photo, which needs no viewer, where the page has room left.
    Append(doc, u"\rPhoto\r");
    session.ClickText(doc);
    session.Click(u"TavTbPhoto");
    Fit(LastShape(doc), kTextColumnWidth / 2);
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
