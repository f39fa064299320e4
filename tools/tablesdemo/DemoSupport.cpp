/*
 * Helpers shared by the demo parts that drive a registered SDK object and a document of the word
 * processor. Check turns a failed HRESULT or a nonzero SDK error into a Failed exception, which
 * ForEachScene reports before it moves on to the next scene. SceneSdk writes a synthetic scene to
 * disk, opens it in a new SDK object and reads the image's size. Viewer subscribes to the SDK's
 * update events and passes each one on. Hand plays the mouse over a laid-out view of the image,
 * and the remaining functions build, read and print the document.
 */
#include "DemoSupport.h"

#include <cstdio>

#include "FffSynth.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "win/text.h"

namespace tablesdemo {

namespace {

// IQelImage::GetImageInfoAsLong: the last pixel's x and y.
constexpr SHORT kInfoX1 = 5;
constexpr SHORT kInfoY1 = 6;
// The view the demo lays the image out in, in the logical units of its drawing context.
constexpr LONG kViewWidth = 6400;
constexpr LONG kViewHeight = 4800;

}  // namespace

// The HRESULT is checked first, so a failed call reports "failed" even when it also set an error.
// With S_OK and error 7, the message reads "<what>: SDK error 7".
void Check(HRESULT hr, LONG error, const char* what)
{
    if (FAILED(hr)) throw Failed(std::string(what) + " failed");
    if (error != 0) throw Failed(std::string(what) + ": SDK error " + std::to_string(error));
}

bool SdkRegistered()
{
    CLSID clsid{};
    // Only the ProgID lookup is tried; no object is created.
    return SUCCEEDED(CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid));
}

SceneSdk::SceneSdk(const qeldemo::Scene& scene, const std::filesystem::path& image)
{
    // The scene is written first, because OpenImgFile below reads it from this path.
    if (!fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene.options)))
        throw Failed("the scene cannot be written to " + image.string());
    CLSID clsid{};
    Check(CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid), 0, "looking the SDK up (is it registered?)");
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&sdk)), 0,
          "creating the SDK object");
    // Each CComQIPtr assignment queries sdk for its interface and stays null if the object lacks
    // it, which is checked below.
    img = sdk;
    analysis = sdk;
    isotherms = sdk;
    gui = sdk;
    dib = sdk;
    if (!img || !analysis || !isotherms || !gui || !dib) throw Failed("the SDK object lacks an interface");
    LONG error = 0;
    Check(img->OpenImgFile(CComBSTR(win::Utf8ToWide(image.string())), &error), error, "opening the scene");
    Check(img->put_TempUnit(0), 0, "TempUnit");
    Check(img->put_DistUnit(0), 0, "DistUnit");
    LONG x1 = 0, y1 = 0;
    Check(img->GetImageInfoAsLong(kInfoX1, &x1, &error), error, "the image's width");
    Check(img->GetImageInfoAsLong(kInfoY1, &y1, &error), error, "the image's height");
    // The SDK reports the last pixel's index, so an x1 of 319 gives a width of 320.
    width = x1 + 1;
    height = y1 + 1;
}

Viewer::Viewer(IUnknown* sdk, Receiver receiver) : receiver_(std::move(receiver))
{
    CComPtr<IConnectionPointContainer> container;
    Check(sdk->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), 0,
          "the SDK's connection points");
    Check(container->FindConnectionPoint(IID__IQelMgrEvents, &point_), 0, "the update events");
    // A nonzero cookie_ marks a live subscription; the destructor unadvises only in that case.
    Check(point_->Advise(static_cast<IDispatch*>(this), &cookie_), 0, "connecting to the updates");
}

Viewer::~Viewer()
{
    if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
}

// The SDK fills the arguments kind first: they arrive as lParam, wParam, flags, kind.
void Viewer::Updated(LONG lParam, LONG wParam, LONG events, LONG kind)
{
    // Updates are counted even when no receiver is set.
    ++updates_;
    if (receiver_) receiver_(lParam, wParam, events, kind);
}

void Hand::Draw(SHORT tool, POINT from, POINT to)
{
    // The image is drawn into the view again before each stroke, so the mouse coordinates from At
    // fall on it.
    LayOut();
    SHORT old = 0;
    Check(s_.analysis->SetDrawTool(tool, &old), 0, "SetDrawTool");
    Stroke(from, to);
    // The select tool is restored so that a later Drag moves objects rather than drawing.
    Check(s_.analysis->SetDrawTool(kToolSelect, &old), 0, "SetDrawTool");
}

void Hand::Drag(POINT from, POINT to)
{
    LayOut();
    SHORT old = 0;
    Check(s_.analysis->SetDrawTool(kToolSelect, &old), 0, "SetDrawTool");
    Stroke(from, to);
}

void Hand::LayOut()
{
    CQelDC dc;
    dc.Attach(CreateMetaFileW(nullptr));
    LONG error = 0;
    const HRESULT hr = s_.gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, kViewWidth, -kViewHeight, &error);
    // The metafile is deleted before Check, so it does not leak when the draw failed. Only the
    // layout that the draw leaves in the SDK is used.
    DeleteMetaFile(CloseMetaFile(dc.Detach()));
    Check(hr, error, "drawing the image");
    (void)s_.gui->QelFocus();
}

POINT Hand::At(POINT pixel) const
{
    LONG left = 0, top = 0, right = kViewWidth, bottom = -kViewHeight;
    (void)s_.dib->GetBestFit(&left, &top, &right, &bottom);
    // For example, with a best fit from 0 to 6400 over a width of 320, sx is 20. Pixel x 10 then
    // maps to its centre, 0 + 10.5 × 20 = 210. sy is negative because bottom lies below top.
    const double sx = static_cast<double>(right - left) / s_.width;
    const double sy = static_cast<double>(bottom - top) / s_.height;
    return POINT{static_cast<LONG>(left + (pixel.x + 0.5) * sx), static_cast<LONG>(top + (pixel.y + 0.5) * sy)};
}

void Hand::Stroke(POINT from, POINT to)
{
    // The stroke is a press at `from`, a single move to `to` and a release there.
    const POINT a = At(from), b = At(to);
    LONG handled = 0;
    (void)s_.gui->MouseLButtonDown(MK_LBUTTON, a.x, a.y, &handled);
    (void)s_.gui->MouseMove(MK_LBUTTON, b.x, b.y, &handled);
    (void)s_.gui->MouseLButtonUp(0, b.x, b.y, &handled);
}

POINT SpotPixel(IQelAnalysis3* analysis, LONG id)
{
    LONG left = 0, top = 0, width = 0, height = 0, error = 0;
    Check(analysis->GetSize(id, &left, &top, &width, &height, &error), error, "GetSize");
    // The top-left corner of the spot's recorded rectangle.
    return POINT{left, top};
}

DemoDocument::DemoDocument(const std::string& title)
{
    Check(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app)), 0,
          "starting the word processor");
    doc = app.GetDocuments().Add();
    const std::u16string text = win::Utf8ToWide(title);
    End(doc).PutText(text + u"\r");
    // The range 0 to text.size() covers the title but not its paragraph mark.
    doc.Range(CComVariant(0), CComVariant(static_cast<int>(text.size()))).PutBold(-1);
    app.GetSelection().EndKey(CComVariant(static_cast<int>(Word::wdStory)));
}

Word::RangePtr End(const Word::_DocumentPtr& doc)
{
    // Minus one keeps the range in front of the document's final paragraph mark.
    const long end = doc.GetContent().GetEnd() - 1;
    return doc.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
}

std::string CellText(const Word::TablePtr& table, long row, long column)
{
    std::u16string text = table.Cell(row, column).GetRange().GetText();
    // The two characters that end every cell's text in the word processor are dropped.
    if (text.size() >= 2) text.resize(text.size() - 2);
    return win::WideToUtf8(text);
}

void PrintTable(const Word::TablePtr& table)
{
    const long rows = table.GetRows().GetCount();
    for (long r = 1; r <= rows; ++r)
        std::printf("    %-40s %s\n", CellText(table, r, 1).c_str(), CellText(table, r, 2).c_str());
}

void PrintAndClose(DemoDocument& d, const std::filesystem::path& pdf)
{
    CComVariant background(false), output(CComBSTR(win::Utf8ToWide(pdf.string()))), toFile(false);
    // Background printing is off, so printing is done before the document is closed below.
    Check(d.doc->PrintOut(&background, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &toFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
          0, "printing");
    std::printf("  printed to %s\n", pdf.string().c_str());
    // Passing 0 closes and quits without saving.
    d.doc.Close(CComVariant(0));
    d.app.Quit(CComVariant(0));
}

int ForEachScene(const char* part, const std::function<void(const qeldemo::Scene&)>& show)
{
    int result = 0;
    for (const qeldemo::Scene& scene : qeldemo::DemoScenes()) {
        try {
            show(scene);
        } catch (const Failed& f) {
            std::fprintf(stderr, "%s: %s: %s\n", part, scene.file, f.what().c_str());
            result = 1;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "%s: %s: word processor call failed (0x%08X)\n", part, scene.file,
                         static_cast<unsigned>(e.Error()));
            result = 1;
        }
    }
    return result;
}

}  // namespace tablesdemo
