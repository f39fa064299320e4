/*
 * Finds the display controls pasted into a report page and fills them from the wizard.
 * ListEmbeddedCtrls walks a range's inline shapes, kept in order of where they start, and then its
 * floating shapes, keeping those whose program id is one of the four in kListedProgIds.
 * FillPageControls walks that list once, numbering viewers from 1 as r and photo placeholders from
 * 1 as f, so a control's rank picks the wizard's image or photo of that page. FillViewer gives a
 * viewer its content and, through RebindGraphs, points the page's profiles and histograms that
 * followed its template identifier at it. The remaining functions activate a document's inline
 * controls, file its summary tables in the add-in, and hide the word processor or freeze its
 * screen for as long as a guard lives.
 */
#include "ReportPageCtrls.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "QelGraphics.h"
#include "QELSDK.h"
#include "QelTables.h"
#include "RandomId.h"
#include "SumTable.h"
#include "TavWordAddinObject.h"
#include "embedded/EmbeddedCtrl.h"
#include "word/wrappers.h"

using Word::CheckHr;

namespace {

// The program ids by CtrlListKind.
constexpr const char16_t* kListedProgIds[] = {kViewerProgId, kProfileProgId, kHistogramProgId, kPhotoProgId};

// The kind a program id names, compared byte for byte; false for any other id.
bool KindOfProgId(std::u16string_view progId, CtrlListKind& kind)
{
    // The loop index serves both as the CtrlListKind and as the index into kListedProgIds, so the
    // enum values and the table's order must stay in step: kPhotoProgId at index 3 yields
    // CLK_PHOTO.
    for (LONG k = CLK_VIEWER; k <= CLK_PHOTO; ++k) {
        if (progId == kListedProgIds[k]) {
            kind = static_cast<CtrlListKind>(k);
            return true;
        }
    }
    return false;
}

// Works for both inline and floating shapes; format is left filled so the caller can fetch the
// control's object without asking the shape again.
template <class Shape>
std::u16string ProgIdOf(Shape* shape, CComPtr<Word::OLEFormat>& format)
{
    // A shape without OLE data (a picture) has no program id.
    if (FAILED(shape->get_OLEFormat(&format)) || !format) return {};
    BSTR id = nullptr;
    CheckHr(format->get_ProgID(&id));
    return Word::TakeText(id);
}

// Null when the shape's object is empty or gives no IUnknown; such entries stay listed, and the
// later passes skip them.
CComPtr<IUnknown> ObjectOf(Word::OLEFormat* format)
{
    CComPtr<IDispatch> object;
    CheckHr(format->get_Object(&object));
    CComPtr<IUnknown> unknown;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    return unknown;
}

void ListInlineCtrls(Word::Range* range, CtrlList& list)
{
    CComPtr<Word::InlineShapes> shapes;
    CheckHr(range->get_InlineShapes(&shapes));
    long count = 0;
    CheckHr(shapes->get_Count(&count));
    for (long i = 1; i <= count; ++i) {
        CComPtr<Word::InlineShape> shape;
        CheckHr(shapes->Item(i, &shape));
        CComPtr<Word::OLEFormat> format;
        CtrlListKind kind = CLK_VIEWER;
        if (!KindOfProgId(ProgIdOf(shape.p, format), kind)) continue;
        CtrlListEntry entry;
        entry.kind = kind;
        entry.control = ObjectOf(format);
        entry.inlineShape = shape;
        CComPtr<Word::Range> at;
        CheckHr(shape->get_Range(&at));
        long start = 0;
        CheckHr(at->get_Start(&start));
        entry.position = start;
        // Each entry goes after every entry that starts at or before it, so the list stays in
        // ascending start order whatever order the collection gives: with starts 10 and 40 listed,
        // a shape starting at 25 lands between them.
        auto before = list.begin();
        while (before != list.end() && before->position <= entry.position) ++before;
        list.insert(before, std::move(entry));
    }
}

void ListFloatingCtrls(Word::Range* range, CtrlList& list)
{
    CComPtr<Word::ShapeRange> shapes;
    long count = 0;
    // Unlike the inline listing, a failure to get the shape range or its count counts as no
    // floating shapes rather than a thrown error; floating entries keep position 0 and always come
    // after all inline ones.
    if (FAILED(range->get_ShapeRange(&shapes)) || !shapes || FAILED(shapes->get_Count(&count))) return;
    for (long j = 1; j <= count; ++j) {
        CComVariant index(static_cast<int>(j));
        CComPtr<Word::Shape> shape;
        CheckHr(shapes->Item(&index, &shape));
        CComPtr<Word::OLEFormat> format;
        const std::u16string progId = ProgIdOf(shape.p, format);
        CtrlListKind kind = CLK_VIEWER;
        if (progId.empty() || !KindOfProgId(progId, kind)) continue;
        CtrlListEntry entry;
        entry.kind = kind;
        entry.control = ObjectOf(format);
        entry.shape = shape;
        list.push_back(std::move(entry));
    }
}

std::u16string PageText(BSTR text) { return Word::TakeText(text); }

// Every graph of the kind gets a new random identifier, even one that does not follow this viewer,
// and this runs once per viewer, so on a page with two viewers each graph is renumbered twice and
// keeps the last number. Only a graph whose IR identifier equals the viewer's template identifier
// is marked changed and bound to it.
template <class Graph>
void RebindGraphs(CtrlList& list, CtrlListKind kind, LONG templateId, IQelIRViewer3* viewer)
{
    for (CtrlListEntry& entry : list) {
        if (entry.kind != kind || !entry.control) continue;
        CComPtr<Graph> graph;
        if (FAILED(entry.control->QueryInterface(com::iid_of<Graph>::value, reinterpret_cast<void**>(&graph))) ||
            !graph)
            continue;
        CheckHr(graph->put_Identifier(static_cast<LONG>(RandomId())));
        LONG follows = 0;
        CheckHr(graph->get_IRIdentifier(&follows));
        if (follows != templateId) continue;
        CheckHr(graph->put_QelDirty(1));
        CheckHr(graph->SetIRViewer(viewer));
    }
}

// One viewer of the page, the r-th: image, comments, units, identifier, table manager; then
// the page's graphs that followed it in the template follow it again.
void FillViewer(CTavWordAddinObject* addin, IQelWordWizard* wizard, long page, LONG r, IQelIRViewer3* viewer,
                CtrlListEntry& entry, CtrlList& list)
{
    // Taken before CreateNewIdentifier runs, so the graphs are matched against the identifier the
    // viewer carried in the template.
    LONG templateId = 0;
    CheckHr(viewer->get_IRIdentifier(&templateId));
    LONG newId = 0;
    CheckHr(viewer->CreateNewIdentifier(&newId));

    CComPtr<IUnknown> imageObject;
    CheckHr(viewer->get_IQelImage(&imageObject));
    CComQIPtr<IQelImage> image{imageObject.p};
    // CheckHr throws _com_error here, so a viewer without an image or a table manager ends the
    // whole page pass.
    if (!image) CheckHr(E_NOINTERFACE);
    CComPtr<IUnknown> tablesObject;
    CheckHr(viewer->get_IQelTableMgr(&tablesObject));
    CComQIPtr<IQelTableManager> tables{tablesObject.p};
    if (!tables) CheckHr(E_NOINTERFACE);

    LONG error = 0;
    CheckHr(viewer->SetTemperatureUnit(static_cast<short>(addin->Units().m_tempUnit), &error));
    CheckHr(viewer->SetDistanceUnit(static_cast<short>(addin->Units().m_distUnit), &error));

    // No image r on this page: the wizard answers an empty path and the viewer stays empty.
    BSTR path = nullptr;
    CheckHr(wizard->GetIRPath(page, r, &path));
    CComBSTR imagePath(PageText(path));
    CheckHr(image->OpenImgFile(imagePath, &error));

    LONG comments = 0;
    CheckHr(wizard->GetNumberOfTextComments(page, r, &comments));
    for (LONG k = 1; k <= comments; ++k) {
        BSTR label = nullptr;
        CheckHr(wizard->GetTextCommentLabel(page, r, k, &label));
        CComBSTR labelText(PageText(label));
        BSTR value = nullptr;
        CheckHr(wizard->GetTextCommentValue(page, r, k, &value));
        CComBSTR valueText(PageText(value));
        CheckHr(image->SetTextCmtByName(labelText, valueText, &error));
    }

    CheckHr(tables->put_WordApplication(addin->Application()));

    // ReplaceAndUpdate runs with this control's own shape as the word processor's selection: an
    // inline shape is selected directly, a floating one with the Replace argument left missing.
    if (entry.inlineShape) {
        CheckHr(entry.inlineShape->Select());
    } else if (entry.shape) {
        CComVariant replace = Word::vtMissing();
        CheckHr(entry.shape->Select(&replace));
    }
    CheckHr(viewer->ReplaceAndUpdate(&error));
    CheckHr(viewer->put_QelDirty(1));

    RebindGraphs<IQelProfile2>(list, CLK_PROFILE, templateId, viewer);
    RebindGraphs<IQelHistogram2>(list, CLK_HISTOGRAM, templateId, viewer);
}

// The f-th photo placeholder of the page; f moves on when it took a photo number.
void FillPhoto(CTavWordAddinObject* addin, IQelWordWizard* wizard, long page, LONG& f, CtrlListEntry& entry,
               std::vector<std::u16string>* unshown)
{
    // The placeholder's size is read before the picture is added so the picture can take it over.
    // f moves on even when the path is empty or the picture fails, so photo ranks follow
    // placeholder order: with three placeholders and photo 2 failing, the third still asks for
    // photo 3.
    if (entry.inlineShape) {
        float width = 0;
        float height = 0;
        CheckHr(entry.inlineShape->get_Width(&width));
        CheckHr(entry.inlineShape->get_Height(&height));
        BSTR path = nullptr;
        CheckHr(wizard->GetPhotoPath(page, f, &path));
        const std::u16string photo = PageText(path);
        if (!photo.empty()) {
            // The picture takes the selected placeholder's place and its size.
            CheckHr(entry.inlineShape->Select());
            const Word::InlineShapesPtr shapes =
                Word::_ApplicationPtr(addin->Application()).GetSelection().GetInlineShapes();
            CComBSTR file(photo);
            CComVariant where(Word::vtMissing());
            CComPtr<Word::InlineShape> added;
            // A file that is no picture stops neither the page nor the report.
            if (FAILED(shapes.GetInterfacePtr()->AddPicture(file, nullptr, nullptr, &where, &added)) || !added) {
                if (unshown) unshown->push_back(photo);
            } else {
                const Word::InlineShapePtr picture(added.p);
                // From here the entry is the new picture; its control is released because a
                // picture carries no control object.
                entry.inlineShape = picture.GetInterfacePtr();
                entry.control.Release();
                picture.PutWidth(width);
                picture.PutHeight(height);
            }
        }
        ++f;
    } else if (entry.shape) {
        CComPtr<IQelPhoto> control;
        if (!entry.control ||
            FAILED(entry.control->QueryInterface(IID_IQelPhoto, reinterpret_cast<void**>(&control))) || !control)
            return;
        BSTR path = nullptr;
        CheckHr(wizard->GetPhotoPath(page, f, &path));
        CComBSTR photo(PageText(path));
        LONG error = 0;
        CheckHr(control->OpenPhoto(photo, &error));
        // An empty path means no photo at that rank, so only a non-empty path whose open reported
        // an error is listed as unshown.
        if (error != 0 && photo.Length() > 0 && unshown) unshown->emplace_back(photo.m_str, photo.Length());
        ++f;
    }
}

}  // namespace

bool ListEmbeddedCtrls(Word::_Application* /*app*/, Word::Range* range, CtrlList& list)
{
    // Cleared first so that a null range, or a failure on the very first call, leaves an empty
    // list; only _com_error is caught, any other exception passes through.
    list.clear();
    if (!range) return false;
    try {
        ListInlineCtrls(range, list);
        ListFloatingCtrls(range, list);
    } catch (const _com_error&) {
        // What was found up to the failing call is the list.
    }
    return !list.empty();
}

void FillPageControls(CTavWordAddinObject* addin, IQelWordWizard* wizard, long page, Word::Range* pageRange,
                      std::vector<std::u16string>* unshownPhotos)
{
    // CheckHr turns E_POINTER into a thrown _com_error.
    if (!addin || !wizard) CheckHr(E_POINTER);
    CtrlList list;
    if (!ListEmbeddedCtrls(addin->Application(), pageRange, list)) return;
    // r is raised before each viewer is filled, so the first viewer is 1; f starts at 1 and
    // FillPhoto raises it after use. A viewer entry without IQelIRViewer3 takes no rank.
    LONG r = 0;
    LONG f = 1;
    // The whole list goes to FillViewer because a viewer's graphs may stand before or after it on
    // the page; FillPhoto changes only the entry's fields, never the list's length.
    for (CtrlListEntry& entry : list) {
        if (entry.kind == CLK_VIEWER) {
            CComPtr<IQelIRViewer3> viewer;
            if (!entry.control ||
                FAILED(entry.control->QueryInterface(IID_IQelIRViewer3, reinterpret_cast<void**>(&viewer))) ||
                !viewer)
                continue;
            ++r;
            FillViewer(addin, wizard, page, r, viewer, entry, list);
        } else if (entry.kind == CLK_PHOTO) {
            FillPhoto(addin, wizard, page, f, entry, unshownPhotos);
        }
    }
}

// CEmbeddedCtrl decides from the attached shape whether it is one of the display controls; the
// first Activate that fails ends the pass and leaves the later controls as they were.
void ActivateInlineCtrls(Word::_Document* doc)
{
    if (!doc) return;
    CComPtr<Word::InlineShapes> shapes;
    long count = 0;
    if (FAILED(doc->get_InlineShapes(&shapes)) || !shapes || FAILED(shapes->get_Count(&count))) return;
    for (long i = 1; i <= count; ++i) {
        CComPtr<Word::InlineShape> shape;
        if (FAILED(shapes->Item(i, &shape)) || !shape) continue;
        CEmbeddedCtrl ctrl;
        ctrl.AttachInlineShape(shape);
        if ((ctrl.kind & kAllCtlKinds) == 0) continue;
        if (FAILED(shape->Activate())) return;
    }
}

void RegisterSumTables(CTavWordAddinObject* addin)
{
    if (!addin) CheckHr(E_POINTER);
    const Word::_ApplicationPtr app(addin->Application());
    const Word::_DocumentPtr doc = app.GetActiveDocument();
    const Word::TablesPtr tables = doc.GetTables();
    const long count = tables.GetCount();
    for (long t = 1; t <= count; ++t) {
        const Word::TablePtr table = tables.Item(t);
        const Word::BookmarksPtr marks = table.GetRange().GetBookmarks();
        marks.PutShowHidden(VARIANT_TRUE);
        // The bookmarks are fetched by 16-bit numbers: those past the last such number
        // cannot be reached.
        const long marksCount = std::min<long>(marks.GetCount(), SHRT_MAX);
        // Each summary table is filed under the bookmark name, a semicolon, then the document's
        // path and name joined by a backslash, the same key the right-click code builds and looks
        // up.
        for (long b = 1; b <= marksCount; ++b) {
            const std::u16string name = marks.Item(CComVariant(static_cast<short>(b))).GetName();
            // A name shorter than four characters compares unequal, so it is skipped like any name
            // without the prefix.
            if (name.compare(0, 4, u"_stb") != 0) continue;
            const std::u16string key = name + u";" + doc.GetPath() + u"\\" + doc.GetName();
            auto sumTable = std::make_unique<CSumTable>();
            CSumTable* filed = sumTable.get();
            // The table is filed before Attach; a key filed again replaces, and so destroys, the
            // earlier table, and erasing on E_INVALIDARG destroys the one just made.
            addin->SumTables()[key] = std::move(sumTable);
            // A tag that does not read as columns leaves its table alone and unfiled.
            if (filed->Attach(app.GetInterfacePtr(), table.GetInterfacePtr(), name, addin->ResModule(), true) ==
                E_INVALIDARG)
                addin->SumTables().erase(key);
        }
    }
}

CWordHiddenGuard::CWordHiddenGuard(Word::_Application* app) : m_app(app)
{
    // Screen updating is turned off only once hiding has succeeded.
    if (!m_app || FAILED(m_app->put_Visible(VARIANT_FALSE))) return;
    m_app->put_ScreenUpdating(VARIANT_FALSE);
}

CWordHiddenGuard::~CWordHiddenGuard()
{
    // The screen is refreshed only when both showing the window and turning updating back on
    // succeed.
    if (!m_app || FAILED(m_app->put_Visible(VARIANT_TRUE)) || FAILED(m_app->put_ScreenUpdating(VARIANT_TRUE))) return;
    m_app->ScreenRefresh();
}

CScreenUpdateGuard::CScreenUpdateGuard(Word::_Application* app) : m_app(app)
{
    // A failure to turn updating off is ignored here, but the destructor still tries to turn it
    // back on.
    if (m_app) m_app->put_ScreenUpdating(VARIANT_FALSE);
}

CScreenUpdateGuard::~CScreenUpdateGuard()
{
    if (!m_app || FAILED(m_app->put_ScreenUpdating(VARIANT_TRUE))) return;
    m_app->ScreenRefresh();
}
