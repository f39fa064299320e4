// qelreportdemo <folder>: the display controls in a report of the word processor's stand-in.
// A document gets an IR viewer holding the demo sequence, two lines and two boxes drawn on it
// by a scripted mouse, a profile joined to the viewer (a curve per line), a histogram joined
// to it (a distribution per box and line) with a band chosen from its menu, a photo of a
// JPEG written here, and the viewer's result table. The document is saved to
// report-controls.doc and closed; a second word processor opens it, the graphs are joined to
// their viewer again as the add-in does when a report opens, the document is printed to
// report-controls.pdf and each graph's and the photo's picture (its metafile) is played into
// report-<control>-print.png. Needs the SDK, the dialog manager, the table manager and
// QelGraphics registered, as `make demo` leaves them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "anadata/AnaDataSubscription.h"
#include "ControlPicture.h"
#include "DemoControls.h"
#include "DemoPhoto.h"
#include "DemoScenes.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "com/atl.h"
#include "ole/oleidl.h"
#include "om/Objects.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;

constexpr SHORT kToolSelect = 0;
constexpr SHORT kToolLine = 4;
constexpr SHORT kToolArea = 1;
constexpr int kPrintDpi = 200;
// The SDK's analysis type of a straight line.
constexpr LONG kLineType = 64;

constexpr char16_t kViewerProgId[] = u"QelGraphics.QelIRViewer.1";
constexpr char16_t kProfileProgId[] = u"QelGraphics.QelProfile.1";
constexpr char16_t kHistogramProgId[] = u"QelGraphics.QelHistogram.1";
constexpr char16_t kPhotoProgId[] = u"QelGraphics.QelPhoto.1";

using qeldemo::Check;
using qeldemo::Failed;
using qeldemo::Pump;

// A collapsed range in front of the story's final paragraph mark.
RangePtr End(const _DocumentPtr& doc)
{
    const long end = doc.GetContent().GetEnd() - 1;
    return doc.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
}

void Paragraph(const _DocumentPtr& doc, std::u16string_view text) { End(doc).PutText(std::u16string(text) + u"\r"); }

void Control(const _DocumentPtr& doc, std::u16string_view progId)
{
    RangePtr at = End(doc);
    doc.GetInlineShapes().AddOLEControl(progId, CComVariant(static_cast<IDispatch*>(at.GetInterfacePtr())));
    Paragraph(doc, u"");
}

// The control of the first inline shape of that program id.
template <class Interface>
CComPtr<Interface> ControlOf(const _DocumentPtr& doc, std::u16string_view progId, const IID& iid)
{
    InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        InlineShapePtr shape = shapes.Item(i);
        if (shape.GetOLEFormat().GetProgID() != progId) continue;
        CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
        CComPtr<Interface> control;
        if (object && SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&control)))) return control;
    }
    throw Failed("the document holds no " + win::WideToUtf8(std::u16string(progId)));
}

void ShowControls(const _DocumentPtr& doc)
{
    Check(static_cast<word::DocObj*>(doc.GetInterfacePtr())->displayControls(), 0, "showing the controls");
    Pump();
}

using qeldemo::Mouse;

HWND WindowOf(IUnknown* control)
{
    CComQIPtr<IOleWindow> window{control};
    HWND hwnd = nullptr;
    if (!window || FAILED(window->GetWindow(&hwnd)) || !hwnd) throw Failed("the control has no window");
    return hwnd;
}

template <class Interface>
CComQIPtr<Interface> Property(HRESULT (STDMETHODCALLTYPE IQelIRViewer::*get)(IUnknown**), IQelIRViewer* viewer,
                              const char* what)
{
    CComPtr<IUnknown> unknown;
    Check((viewer->*get)(&unknown), 0, what);
    CComQIPtr<Interface> p{static_cast<IUnknown*>(unknown.p)};
    if (!p) throw Failed(std::string(what) + " lacks its interface");
    return p;
}

// The ids of the viewer's measurements of one type, as its analysis data stream gives them.
std::vector<LONG> AnalysesOfType(IUnknown* sdk, LONG type)
{
    qel::anadata::CAnaDataSubscription subscription;
    Check(subscription.Subscribe(sdk), 0, "subscribing to the analysis data");
    Check(subscription.Read(), 0, "reading the analysis data");
    std::vector<LONG> ids;
    for (const qel::anadata::AnaDataRecord& record : subscription.Records())
        if (record.type == type) ids.push_back(record.id);
    return ids;
}

// The command of the menu item with that text, searched through submenus.
UINT CommandNamed(const std::vector<win::ui::MenuItem>& items, std::u16string_view text)
{
    for (const win::ui::MenuItem& item : items) {
        if (item.text == text) return item.id;
        if (const UINT id = CommandNamed(item.submenu, text)) return id;
    }
    return 0;
}

// The user right-clicks the histogram and picks the band thresholds from its menu.
void ChooseBand(IUnknown* histogram)
{
    const HWND window = WindowOf(histogram);
    bool chosen = false;
    std::string failure;
    win::ui::Script script;
    script.setFailureHandler([&](const std::string& message) { failure = message; });
    script.menu([&](const win::ui::MenuRequest& menu) -> UINT {
        const UINT band = CommandNamed(menu.items, u"Band");
        chosen = band != 0;
        return band;
    });
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    Pump();
    if (!failure.empty()) throw Failed("the histogram's menu: " + failure);
    if (!chosen || script.stepsLeft() != 0) throw Failed("the histogram's menu offered no band");
}

std::string MakeReport(const fs::path& folder, const fs::path& sequence, const fs::path& saved)
{
    _ApplicationPtr app;
    Check(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)), 0, "starting the word processor");
    _DocumentPtr doc = app.GetDocuments().Add();
    Paragraph(doc, u"Thermal inspection: a warming spot");
    doc.Range(CComVariant(0), CComVariant(34)).PutBold(-1);
    Control(doc, kViewerProgId);
    Paragraph(doc, u"Temperatures along the two lines:");
    Control(doc, kProfileProgId);
    Paragraph(doc, u"Distribution over the two boxes and the lines, with a band:");
    Control(doc, kHistogramProgId);
    Paragraph(doc, u"Photo:");
    Control(doc, kPhotoProgId);
    Paragraph(doc, u"Results:");
    ShowControls(doc);

    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(doc, kViewerProgId, IID_IQelIRViewer3);
    auto image = Property<IQelImage>(&IQelIRViewer::get_IQelImage, viewer, "the viewer's image");
    LONG error = 0;
    Check(image->OpenImgFile(CComBSTR(win::Utf8ToWide(sequence.string())), &error), error, "opening the sequence");
    (void)image->put_TempUnit(0);
    Pump();

    // Two lines across the warming spot, each with its cursor.
    const HWND window = WindowOf(viewer);
    Mouse mouse(window);
    SHORT old = 0;
    // The viewer goes back to its select tool after each measurement drawn.
    Check(viewer->SetDrawTool(kToolLine, &old), 0, "choosing the line tool");
    mouse.Drag(mouse.At(0.1, 0.5), mouse.At(0.9, 0.5));
    Check(viewer->SetDrawTool(kToolLine, &old), 0, "choosing the line tool");
    mouse.Drag(mouse.At(0.5, 0.1), mouse.At(0.5, 0.9));
    // Two boxes, one over the spot and one over the background.
    Check(viewer->SetDrawTool(kToolArea, &old), 0, "choosing the box tool");
    mouse.Drag(mouse.At(0.35, 0.3), mouse.At(0.6, 0.55));
    Check(viewer->SetDrawTool(kToolArea, &old), 0, "choosing the box tool");
    mouse.Drag(mouse.At(0.05, 0.65), mouse.At(0.3, 0.9));
    Check(viewer->SetDrawTool(kToolSelect, &old), 0, "choosing the select tool");
    auto analysis = Property<IQelAnalysis3>(&IQelIRViewer::get_IQelAnalysis, viewer, "the viewer's analysis");
    const std::vector<LONG> lines = AnalysesOfType(analysis, kLineType);
    if (lines.size() != 2) throw Failed("the mouse drew " + std::to_string(lines.size()) + " lines, not 2");
    for (LONG id : lines) Check(analysis->EnableCursor(1, id, &error), error, "the line's cursor");

    CComPtr<IQelProfile3> profile = ControlOf<IQelProfile3>(doc, kProfileProgId, IID_IQelProfile3);
    Check(profile->SetIRViewer(viewer), 0, "joining the profile to the viewer");
    CComPtr<IQelHistogram3> histogram = ControlOf<IQelHistogram3>(doc, kHistogramProgId, IID_IQelHistogram3);
    Check(histogram->SetIRViewer(viewer), 0, "joining the histogram to the viewer");
    ChooseBand(histogram);
    const fs::path jpeg = folder / "report-photo.jpg";
    qeldemo::WriteLampPhoto(jpeg);
    CComPtr<IQelPhoto3> photo = ControlOf<IQelPhoto3>(doc, kPhotoProgId, IID_IQelPhoto3);
    Check(photo->OpenPhoto(CComBSTR(win::Utf8ToWide(jpeg.string())), &error), error, "opening the photo");

    // The viewer's result table, at the end of the document.
    app.GetSelection().EndKey(CComVariant(static_cast<int>(wdStory)));
    auto tables = Property<IQelTableManager>(&IQelIRViewer::get_IQelTableMgr, viewer, "the viewer's table manager");
    Check(tables->put_WordApplication(app.GetInterfacePtr()), 0, "the table manager's word processor");
    LONG tableId = 0;
    Check(tables->AddWordTable(viewer, &tableId), 0, "adding the result table");
    if (tableId == 0) throw Failed("no result table was made");
    LONG viewerId = 0;
    Check(viewer->get_IRIdentifier(&viewerId), 0, "the viewer's identifier");
    std::printf("report: a viewer (%ld) with %s, 2 lines and 2 boxes, a profile, a histogram with a band, a photo "
                "and result table %ld\n",
                static_cast<long>(viewerId), sequence.filename().string().c_str(), static_cast<long>(tableId));

    doc.SaveAs(win::Utf8ToWide(saved.string()));
    std::printf("  saved to %s\n", saved.string().c_str());
    // The controls go before the word processor does, with what their servers made for them.
    photo.Release();
    histogram.Release();
    tables.Release();
    analysis.Release();
    image.Release();
    profile.Release();
    viewer.Release();
    doc.Close(CComVariant(0));
    app.Quit(CComVariant(0));
    return std::to_string(viewerId);
}

void ReopenAndPrint(const fs::path& folder, const fs::path& saved)
{
    _ApplicationPtr app;
    Check(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)), 0, "starting the word processor");
    _DocumentPtr doc = app.GetDocuments().Open(win::Utf8ToWide(saved.string()));
    ShowControls(doc);
    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(doc, kViewerProgId, IID_IQelIRViewer3);
    CComPtr<IQelProfile3> profile = ControlOf<IQelProfile3>(doc, kProfileProgId, IID_IQelProfile3);
    LONG viewerId = 0, joinedTo = 0;
    Check(viewer->get_IRIdentifier(&viewerId), 0, "the viewer's identifier");
    Check(profile->get_IRIdentifier(&joinedTo), 0, "the profile's viewer");
    if (joinedTo != viewerId) throw Failed("the reopened profile names another viewer");
    Check(profile->SetIRViewer(viewer), 0, "joining the profile to its viewer again");
    CComPtr<IQelHistogram3> histogram = ControlOf<IQelHistogram3>(doc, kHistogramProgId, IID_IQelHistogram3);
    Check(histogram->get_IRIdentifier(&joinedTo), 0, "the histogram's viewer");
    if (joinedTo != viewerId) throw Failed("the reopened histogram names another viewer");
    Check(histogram->SetIRViewer(viewer), 0, "joining the histogram to its viewer again");
    CComPtr<IQelPhoto3> photo = ControlOf<IQelPhoto3>(doc, kPhotoProgId, IID_IQelPhoto3);
    auto analysis = Property<IQelAnalysis3>(&IQelIRViewer::get_IQelAnalysis, viewer, "the viewer's analysis");
    std::printf("reopened: viewer %ld with %zu lines; the profile joined to it again\n", static_cast<long>(viewerId),
                AnalysesOfType(analysis, kLineType).size());
    analysis.Release();

    const fs::path pdf = folder / "report-controls.pdf";
    CComVariant background(false), output(CComBSTR(win::Utf8ToWide(pdf.string()))), toFile(false);
    Check(doc->PrintOut(&background, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &toFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
          0, "printing");
    std::printf("  printed to %s\n", pdf.string().c_str());

    const std::pair<const char*, IUnknown*> pictures[] = {
        {"profile", profile}, {"histogram", histogram}, {"photo", photo}};
    for (const auto& [name, control] : pictures) {
        const fs::path png = folder / (std::string("report-") + name + "-print.png");
        SIZE pixels{};
        Check(qeldemo::WriteControlPicture(control, png, kPrintDpi, pixels), 0, std::string("the ") + name + "'s picture");
        std::printf("  the %s's picture at %d dpi (%ld x %ld pixels): %s\n", name, kPrintDpi,
                    static_cast<long>(pixels.cx), static_cast<long>(pixels.cy), png.string().c_str());
    }
    photo.Release();
    histogram.Release();
    profile.Release();
    viewer.Release();
    doc.Close(CComVariant(0));
    app.Quit(CComVariant(0));
}

const qeldemo::Scene& SequenceScene(const std::vector<qeldemo::Scene>& scenes)
{
    for (const qeldemo::Scene& scene : scenes)
        if (scene.options.frames > 1) return scene;
    throw Failed("the demo has no sequence");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qelreportdemo <folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    CoInitialize(nullptr);
    int result = 0;
    try {
        const std::vector<qeldemo::Scene> scenes = qeldemo::DemoScenes();
        const qeldemo::Scene& scene = SequenceScene(scenes);
        const fs::path sequence = folder / (std::string("report-") + scene.file);
        if (!fffsynth::WriteFile(sequence.string(), fffsynth::BuildFff(scene.options)))
            throw Failed("the sequence cannot be written to " + sequence.string());
        const fs::path saved = folder / "report-controls.doc";
        MakeReport(folder, sequence, saved);
        ReopenAndPrint(folder, saved);
    } catch (const Failed& f) {
        std::fprintf(stderr, "qelreportdemo: %s\n", f.what().c_str());
        result = 1;
    } catch (const _com_error& e) {
        std::fprintf(stderr, "qelreportdemo: a word processor call failed (0x%08X)\n", static_cast<unsigned>(e.Error()));
        result = 1;
    }
    CoUninitialize();
    return result;
}
