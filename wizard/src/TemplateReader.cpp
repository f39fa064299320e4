/*
 * Reads a template through the word processor in wordApp. ReadTemplate opens the document, walks
 * it page by page and joins pages that run on without a manual break into one template page. For
 * each it records the character range and the IR viewer and photo places; outside quick mode it
 * also reads the viewer comments, the first page's document properties, the graph and table
 * counts, and makes the summary bitmap. Each step selects the page's range through the
 * application's selection, so they need the template to be the active document and must run one
 * after another. Pages are owned by allPages and sorted into leadingHeaders, imagePages and
 * trailingHeaders. A COM error during the walk discards everything read.
 */
#include "TemplateReader.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include "QELSDK.h"
#include "QelGraphics.h"
#include "SummaryBitmap.h"
#include "com/bstr.h"
#include "com/variant.h"
#include "win/file.h"
#include "word/wrappers.h"

namespace {

using namespace Word;

// The character a manual page break leaves as the last character of its page.
constexpr char16_t kFormFeed = 12;

// The add-in's own markers in its documents: never offered to the user.
constexpr std::array<std::u16string_view, 3> kOwnMarkers = {u"VOKR", u"VokrTempUnit", u"VokrDistUnit"};

struct BuiltInName {
    std::u16string_view name;
    LONG type;
};
constexpr std::array<BuiltInName, 6> kListedBuiltIns = {{
    {u"Title", kPropTitle},
    {u"Subject", kPropSubject},
    {u"Author", kPropAuthor},
    {u"Keywords", kPropKeywords},
    {u"Comments", kPropComments},
    {u"Company", kPropCompany},
}};

// A VT_I4 variant for the 1-based Item calls of the collections.
CComVariant Index(long i) { return CComVariant(static_cast<int>(i)); }

// A value that cannot become a 32-bit number throws _com_error, which ReadTemplate's catch turns
// into a failed read.
long AsLong(const CComVariant& v)
{
    CComVariant n;
    if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) _com_issue_error(DISP_E_TYPEMISMATCH);
    return n.lVal;
}

// A property's value as the wizard shows it: a string as it is, anything else converted
// by the standard variant conversion.
std::u16string ValueText(const CComVariant& value)
{
    // A null string gives empty text. The length comes from SysStringLen, so embedded null
    // characters are kept.
    if (value.vt == VT_BSTR) return value.bstrVal ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal)) : u"";
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) _com_issue_error(DISP_E_TYPEMISMATCH);
    return text.bstrVal ? std::u16string(text.bstrVal, SysStringLen(text.bstrVal)) : u"";
}

bool IsFile(std::u16string_view path)
{
    const std::u16string p(path);
    const DWORD attributes = GetFileAttributesW(p.c_str());
    // A missing path and a directory both count as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The template page's comments of the viewer in a place; a viewer that cannot be reached
// or asked gives the comments read so far.
void ReadViewerComments(const OLEFormatPtr& format, CIRImageItem& place)
{
    CComPtr<IDispatch> object;
    // A viewer that cannot be reached adds nothing to the place.
    if (FAILED(format->get_Object(&object)) || !object) return;
    CComPtr<IQelIRViewer3> viewer;
    if (FAILED(object->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer))) || !viewer) return;
    CComPtr<IUnknown> unknown;
    CComPtr<IQelImage> image;
    if (SUCCEEDED(viewer->get_IQelImage(&unknown)) && unknown &&
        SUCCEEDED(unknown->QueryInterface(IID_IQelImage, reinterpret_cast<void**>(&image))) && image) {
        LONG count = 0;
        if (SUCCEEDED(image->GetNumberOfTextCmts(&count))) {
            for (LONG i = 0; i < count; ++i) {
                BSTR label = nullptr;
                BSTR value = nullptr;
                LONG error = 0;
                const HRESULT hr = image->GetTextCmt(i, &label, &value, &error);
                CTextCmtItem item{-1, TakeText(label), TakeText(value)};
                // A failing call stops the loop; the comments read before it stay.
                if (FAILED(hr)) break;
                place.templateCmts.push_back(std::move(item));
            }
        }
    }
    LONG error = 0;
    // Reached whenever the viewer interface was obtained, whether or not any comments were read.
    viewer->DisconnectClients(&error);
}

// The shapes of a page, floating ones first, then inline ones, each with its program id.
// A failing call ends the walk of that kind, except a shape that is no embedded object (a
// picture: its OLEFormat fails), which is passed over.
void WalkPlaces(const _ApplicationPtr& app, const CTemplatePage& page,
                const std::function<void(const std::u16string&, const OLEFormatPtr&)>& visit)
{
    SelectionPtr selection;
    try {
        selection = app.GetSelection();
        // The shapes are read off this selection, so it decides which shapes count as the page's.
        selection.SetRange(page.start, page.end);
    } catch (const _com_error&) {
        // Without the page selected no shape can be told to be on it.
        return;
    }
    try {
        ShapeRangePtr floating = selection.GetRange().GetShapeRange();
        const long count = floating.GetCount();
        // Both collections are 1-based, so i runs from 1 to count.
        for (long i = 1; i <= count; ++i) {
            ShapePtr shape = floating.Item(i);
            OLEFormatPtr format;
            if (FAILED(shape->get_OLEFormat(&format)) || !format) continue;
            visit(format.GetProgID(), format);
        }
    } catch (const _com_error&) {
    }
    // A separate try lets the inline walk run even after the floating walk failed.
    try {
        InlineShapesPtr inlineShapes = selection.GetRange().GetInlineShapes();
        const long count = inlineShapes.GetCount();
        for (long i = 1; i <= count; ++i) {
            InlineShapePtr shape = inlineShapes.Item(i);
            OLEFormatPtr format;
            if (FAILED(shape->get_OLEFormat(&format)) || !format) continue;
            visit(format.GetProgID(), format);
        }
    } catch (const _com_error&) {
    }
}

// The number of shapes of the page with this program id.
LONG CountPlaces(const _ApplicationPtr& app, const CTemplatePage& page, std::u16string_view progId)
{
    LONG n = 0;
    // The program id must match exactly, letter case included.
    WalkPlaces(app, page, [&](const std::u16string& id, const OLEFormatPtr&) {
        if (id == progId) ++n;
    });
    return n;
}

}  // namespace

// ---- CTemplatePage --------------------------------------------------------------------------

CTemplatePage::~CTemplatePage()
{
    // The page owns its summary, so destroying a page frees it.
    if (summaryBitmap) DeleteObject(summaryBitmap);
}

// ---- CTemplateReader ------------------------------------------------------------------------

CTemplateReader::CTemplateReader() = default;

CTemplateReader::~CTemplateReader() = default;

// The three pointer lists point into allPages, so they are cleared together with it and none is
// left pointing at a destroyed page.
void CTemplateReader::DeleteTemplatePages()
{
    imagePages.clear();
    leadingHeaders.clear();
    trailingHeaders.clear();
    allPages.clear();
}

void CTemplateReader::ReadTemplate(std::u16string_view path, bool quickReport)
{
    // Everything is reset before any check, so an early return leaves no pages and an empty
    // templateName.
    DeleteTemplatePages();
    headerColumn = 0;
    templateName.clear();
    if (!IsFile(path) || !wordApp) return;

    // The guard below is made before the try, so it closes the document after the catch's return
    // as well as after a normal end. It holds m_spTemplateDoc by reference, which is only set
    // inside the try.
    _ApplicationPtr app(wordApp.p);
    // The template is closed unsaved however the reading ends, so that no hidden document
    // stays open in the user's word processor holding the file.
    struct CloseTemplate {
        CComPtr<Word::_Document>& doc;
        ~CloseTemplate()
        {
            if (!doc) return;
            CComVariant dontSave(false);
            doc->Close(&dontSave, nullptr, nullptr);
            // Releasing the pointer leaves m_spTemplateDoc null, so ReadDocProps does nothing once
            // the read is over.
            doc.Release();
        }
    } closeTemplate{m_spTemplateDoc};

    try {
        _DocumentPtr doc = app.GetDocuments().Open(path, CComVariant(false));
        m_spTemplateDoc = doc.GetInterfacePtr();
        templateName = doc.GetPath() + u"/" + doc.GetName();
        doc.Activate();

        SelectionPtr selection = app.GetSelection();
        const long pageCount = AsLong(selection.Information(wdNumberOfPagesInDocument));
        LONG nextId = 0;
        bool continuing = false;
        bool seenPlaces = false;
        long remembered = 0;
        for (long b = 1; b <= pageCount; ++b) {
            selection.GoTo(wdGoToPage, wdGoToAbsolute, b);
            // The predefined "\Page" bookmark spans the page the selection was just moved to.
            RangePtr r = app.GetActiveDocument().GetBookmarks().Item(CComVariant(u"\\Page")).GetRange();
            r.Select();
            const long s = r.GetStart();
            const long e = r.GetEnd();
            // The start is moved to the last character only to read it, then put back. For a page
            // spanning 100 to 250, character 249 is read.
            r.PutStart(e - 1);
            const std::u16string last = r.GetText();
            r.PutStart(s);
            const bool pageBreak = !last.empty() && last.front() == kFormFeed;
            // The last page always closes a template page, whether or not it ends in a break.
            if (b < pageCount && !pageBreak) {
                // The page flows on into the next one: one template page.
                if (!continuing) {
                    remembered = s;
                    continuing = true;
                }
                continue;
            }
            // For pages 1 and 2 joined without a break, the template page runs from page 1's start
            // to the character before page 2's break.
            if (continuing) {
                r.PutStart(remembered);
                continuing = false;
            }

            auto page = std::make_unique<CTemplatePage>();
            page->id = nextId++;
            // A template page's end leaves out the break character; on the last page it is the
            // selection's end.
            page->start = r.GetStart();
            // The break character is not part of the page.
            page->end = b == pageCount ? selection.GetEnd() : e - 1;

            // Places are found in both modes, because they decide below whether the page is a
            // header.
            FindViewers(*page, quickReport);
            FindPhotos(*page);
            if (!quickReport) {
                if (page->id == 0) ReadDocProps(*page);
                CountProfiles(*page);
                CountHistograms(*page);
                CountResultTables(*page);
                // The summary comes after the counts it draws from.
                MakeSummaryBitmap(*page, kSummaryCx, kSummaryCy, true);
            }

            CTemplatePage* added = page.get();
            allPages.push_back(std::move(page));
            // Placeless pages before the first page with a place are leading headers. Later ones
            // go to imagePages for now, and those at the end are moved out after the walk.
            if (added->irPlaces.empty() && added->photoPaths.empty()) {
                added->isHeader = 1;
                (seenPlaces ? imagePages : leadingHeaders).push_back(added);
            } else {
                imagePages.push_back(added);
                seenPlaces = true;
            }
        }
    } catch (const _com_error&) {
        // A template read halfway is no template: the caller reports that none was loaded
        // rather than building a report from part of it.
        DeleteTemplatePages();
        templateName.clear();
        return;
    }

    // Header pages after the last page with a place close the report.
    while (!imagePages.empty() && imagePages.back()->isHeader) {
        // Inserting at the front keeps document order. [P, H1, H2] leaves imagePages [P] and
        // trailingHeaders [H1, H2].
        trailingHeaders.insert(trailingHeaders.begin(), imagePages.back());
        imagePages.pop_back();
    }
    // After that trim only a header between two place pages is left in imagePages, so headerColumn
    // becomes 1 only then.
    for (const CTemplatePage* page : imagePages)
        if (page->isHeader) headerColumn = 1;
}

void CTemplateReader::FindViewers(CTemplatePage& page, bool quickReport)
{
    // Adds one item per viewer place; its comments are read only outside quick mode.
    WalkPlaces(_ApplicationPtr(wordApp.p), page, [&](const std::u16string& progId, const OLEFormatPtr& format) {
        if (progId != kViewerPlaceProgId) return;
        page.irPlaces.emplace_back();
        if (!quickReport) ReadViewerComments(format, page.irPlaces.back());
    });
}

void CTemplateReader::FindPhotos(CTemplatePage& page)
{
    WalkPlaces(_ApplicationPtr(wordApp.p), page, [&](const std::u16string& progId, const OLEFormatPtr&) {
        // Each photo place gets an empty path, so NumPhotos counts the places.
        if (progId == kPhotoPlaceProgId) page.photoPaths.emplace_back();
    });
}

void CTemplateReader::CountProfiles(CTemplatePage& page)
{
    page.numProfiles = CountPlaces(_ApplicationPtr(wordApp.p), page, kProfilePlaceProgId);
}

void CTemplateReader::CountHistograms(CTemplatePage& page)
{
    page.numHistograms = CountPlaces(_ApplicationPtr(wordApp.p), page, kHistogramPlaceProgId);
}

// Counts the page's bookmarks whose name contains "_Tb", adding to numTables, which a new page
// starts at 0. A COM error keeps the count reached so far.
void CTemplateReader::CountResultTables(CTemplatePage& page)
{
    try {
        SelectionPtr selection = _ApplicationPtr(wordApp.p).GetSelection();
        selection.SetRange(page.start, page.end);
        BookmarksPtr marks = selection.GetRange().GetBookmarks();
        // Shown hidden bookmarks are part of the count as well.
        marks.PutShowHidden(VARIANT_TRUE);
        const long count = marks.GetCount();
        for (long i = 1; i <= count; ++i) {
            if (marks.Item(Index(i)).GetName().find(u"_Tb") != std::u16string::npos) ++page.numTables;
        }
    } catch (const _com_error&) {
    }
}

// Custom properties come in the document's order, leaving out empty names and the add-in's
// markers. Then come the listed built-in ones, in the document's order rather than the table's. A
// COM error keeps what was read so far.
void CTemplateReader::ReadDocProps(CTemplatePage& page)
{
    if (!m_spTemplateDoc) return;
    try {
        _DocumentPtr doc(m_spTemplateDoc.p);
        Office::DocumentPropertiesPtr custom(doc.GetCustomDocumentProperties().p);
        // A missing collection is raised as an error, so the catch ends the reading.
        if (!custom) _com_issue_error(E_NOINTERFACE);
        const long customCount = custom.GetCount();
        for (long i = 1; i <= customCount; ++i) {
            Office::DocumentPropertyPtr item = custom.GetItem(Index(i));
            const std::u16string name = item.GetName();
            if (name.empty() || std::find(kOwnMarkers.begin(), kOwnMarkers.end(), name) != kOwnMarkers.end())
                continue;
            page.docProps.push_back({kCustomPropType, name, ValueText(item.GetValue())});
        }
        Office::DocumentPropertiesPtr builtIn(doc.GetBuiltInDocumentProperties().p);
        if (!builtIn) _com_issue_error(E_NOINTERFACE);
        const long builtInCount = builtIn.GetCount();
        for (long i = 1; i <= builtInCount; ++i) {
            Office::DocumentPropertyPtr item = builtIn.GetItem(Index(i));
            const std::u16string name = item.GetName();
            const auto listed = std::find_if(kListedBuiltIns.begin(), kListedBuiltIns.end(),
                                             [&](const BuiltInName& b) { return b.name == name; });
            if (listed == kListedBuiltIns.end()) continue;
            page.docProps.push_back({listed->type, name, ValueText(item.GetValue())});
        }
    } catch (const _com_error&) {
    }
}
