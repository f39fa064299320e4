// The result tables over the demo's synthetic scenes: for each scene a registered SDK
// object with the scene open, a new document of the word processor's stand-in with a result
// table that follows the SDK's updates while measurements are placed and a spot is dragged,
// printed to <folder>/tables-<scene>.pdf.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DemoScenes.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "ResultTable.h"
#include "TablesDemo.h"
#include "com/atl.h"
#include "com/ocidl.h"
#include "om/Objects.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "win/text.h"
#include "windows.h"

namespace tablesdemo {

namespace {

// IQelAnalysis::SetDrawTool.
constexpr SHORT kToolSelect = 0;
constexpr SHORT kToolArea = 1;
constexpr SHORT kToolLine = 4;
// IQelImage::GetImageInfoAsLong: the last pixel's x and y.
constexpr SHORT kInfoX1 = 5;
constexpr SHORT kInfoY1 = 6;
constexpr LONG kIsoAbove = 1;
// The view the demo lays the image out in, in the logical units of its drawing context.
constexpr LONG kViewWidth = 6400;
constexpr LONG kViewHeight = 4800;

class Failed {
public:
    explicit Failed(std::string what) : what_(std::move(what)) {}
    const std::string& what() const { return what_; }

private:
    std::string what_;
};

void Check(HRESULT hr, LONG error, const char* what)
{
    if (FAILED(hr)) throw Failed(std::string(what) + " failed");
    if (error != 0) throw Failed(std::string(what) + ": SDK error " + std::to_string(error));
}

// The viewer as far as the table meets it: the SDK's updates passed on in the order the
// viewer receives them.
class Viewer : public _IQelMgrEventsSink {
public:
    Viewer(IUnknown* sdk, CResultTable& table) : table_(table)
    {
        CComPtr<IConnectionPointContainer> container;
        Check(sdk->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)), 0,
              "the SDK's connection points");
        Check(container->FindConnectionPoint(IID__IQelMgrEvents, &point_), 0, "the update events");
        Check(point_->Advise(static_cast<IDispatch*>(this), &cookie_), 0, "connecting to the updates");
    }
    ~Viewer() override
    {
        if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    int Updates() const { return updates_; }

private:
    // The SDK fills the arguments kind first: they arrive as lParam, wParam, flags, kind.
    void Updated(LONG lParam, LONG wParam, LONG events, LONG kind) override
    {
        ++updates_;
        table_.OnViewerUpdate(1, lParam, wParam, events, kind);
    }

    CResultTable& table_;
    CComPtr<IConnectionPoint> point_;
    DWORD cookie_ = 0;
    int updates_ = 0;
};

// The viewer's user with the mouse: the image laid out in a view, tools drawn with.
class Hand {
public:
    Hand(IQelGUI3* gui, IQelDib3* dib, IQelAnalysis* analysis, LONG width, LONG height)
        : gui_(gui), dib_(dib), analysis_(analysis), width_(width), height_(height)
    {
    }
    void Draw(SHORT tool, POINT from, POINT to)
    {
        LayOut();
        SHORT old = 0;
        Check(analysis_->SetDrawTool(tool, &old), 0, "SetDrawTool");
        Stroke(from, to);
        Check(analysis_->SetDrawTool(kToolSelect, &old), 0, "SetDrawTool");
    }
    void Drag(POINT from, POINT to)
    {
        LayOut();
        SHORT old = 0;
        Check(analysis_->SetDrawTool(kToolSelect, &old), 0, "SetDrawTool");
        Stroke(from, to);
    }

private:
    void LayOut()
    {
        CQelDC dc;
        dc.Attach(CreateMetaFileW(nullptr));
        LONG error = 0;
        const HRESULT hr = gui_->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, kViewWidth, -kViewHeight, &error);
        DeleteMetaFile(CloseMetaFile(dc.Detach()));
        Check(hr, error, "drawing the image");
        (void)gui_->QelFocus();
    }
    POINT At(POINT pixel) const
    {
        LONG left = 0, top = 0, right = kViewWidth, bottom = -kViewHeight;
        (void)dib_->GetBestFit(&left, &top, &right, &bottom);
        const double sx = static_cast<double>(right - left) / width_;
        const double sy = static_cast<double>(bottom - top) / height_;
        return POINT{static_cast<LONG>(left + (pixel.x + 0.5) * sx), static_cast<LONG>(top + (pixel.y + 0.5) * sy)};
    }
    void Stroke(POINT from, POINT to)
    {
        const POINT a = At(from), b = At(to);
        LONG handled = 0;
        (void)gui_->MouseLButtonDown(MK_LBUTTON, a.x, a.y, &handled);
        (void)gui_->MouseMove(MK_LBUTTON, b.x, b.y, &handled);
        (void)gui_->MouseLButtonUp(0, b.x, b.y, &handled);
    }

    IQelGUI3* gui_;
    IQelDib3* dib_;
    IQelAnalysis* analysis_;
    LONG width_;
    LONG height_;
};

void Choose(CItemList& list, std::initializer_list<LONG> ids)
{
    for (int i = 0; i < list.Count(); ++i) {
        CItem* item = list.ItemAt(i);
        item->selected = 0;
        for (LONG id : ids)
            if (item->itemId == id) item->selected = 1;
    }
}

// A collapsed range in front of the story's final paragraph mark.
Word::RangePtr End(const Word::_DocumentPtr& doc)
{
    const long end = doc.GetContent().GetEnd() - 1;
    return doc.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
}

std::string CellText(const Word::TablePtr& table, long row, long column)
{
    std::u16string text = table.Cell(row, column).GetRange().GetText();
    if (text.size() >= 2) text.resize(text.size() - 2);
    return win::WideToUtf8(text);
}

void PrintTable(const Word::TablePtr& table)
{
    const long rows = table.GetRows().GetCount();
    for (long r = 1; r <= rows; ++r)
        std::printf("    %-40s %s\n", CellText(table, r, 1).c_str(), CellText(table, r, 2).c_str());
}

// The pixel the spot stands on, from the SDK's own record of its position.
POINT SpotPixel(IQelAnalysis3* analysis, LONG id)
{
    LONG left = 0, top = 0, width = 0, height = 0, error = 0;
    Check(analysis->GetSize(id, &left, &top, &width, &height, &error), error, "GetSize");
    return POINT{left, top};
}

void ShowScene(const std::filesystem::path& folder, const qeldemo::Scene& scene)
{
    const std::string stem = std::filesystem::path(scene.file).stem().string();
    const std::filesystem::path image = folder / ("tables-" + std::string(scene.file));
    if (!fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene.options)))
        throw Failed("the scene cannot be written to " + image.string());

    CLSID clsid{};
    Check(CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid), 0, "looking the SDK up (is it registered?)");
    CComPtr<IUnknown> sdk;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&sdk)), 0,
          "creating the SDK object");
    CComQIPtr<IQelImage6> img(sdk.p);
    CComQIPtr<IQelAnalysis4> analysis(sdk.p);
    CComQIPtr<IQelIsotherm> isotherms(sdk.p);
    CComQIPtr<IQelGUI3> gui(sdk.p);
    CComQIPtr<IQelDib3> dib(sdk.p);
    if (!img || !analysis || !isotherms || !gui || !dib) throw Failed("the SDK object lacks an interface");
    LONG error = 0;
    Check(img->OpenImgFile(CComBSTR(win::Utf8ToWide(image.string())), &error), error, "opening the scene");
    // Celsius and metres, whatever the SDK's defaults are.
    Check(img->put_TempUnit(0), 0, "TempUnit");
    Check(img->put_DistUnit(0), 0, "DistUnit");
    LONG x1 = 0, y1 = 0;
    Check(img->GetImageInfoAsLong(kInfoX1, &x1, &error), error, "the image's width");
    Check(img->GetImageInfoAsLong(kInfoY1, &y1, &error), error, "the image's height");
    const LONG width = x1 + 1, height = y1 + 1;

    Word::_ApplicationPtr app;
    Check(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app)), 0,
          "starting the word processor");
    Word::_DocumentPtr doc = app.GetDocuments().Add();
    const std::u16string title = win::Utf8ToWide("Result table: " + std::string(scene.what));
    End(doc).PutText(title + u"\r");
    doc.Range(CComVariant(0), CComVariant(static_cast<int>(title.size()))).PutBold(-1);
    app.GetSelection().EndKey(CComVariant(static_cast<int>(Word::wdStory)));

    {
        CResultTable table;
        // Text comments only for a scene that has some: their block has a header either way.
        if (scene.options.comments.empty())
            Choose(table.GetRestableItems(), {ITEM_RES_IMAGE, ITEM_RES_OBJPARAMS, ITEM_RES_ANALYSIS});
        else
            Choose(table.GetRestableItems(), {ITEM_RES_IMAGE, ITEM_RES_OBJPARAMS, ITEM_RES_TEXTCMTS, ITEM_RES_ANALYSIS});
        Choose(table.GetImageItems(), {15, 16});
        Choose(table.GetObjparamsItems(), {1, 2, 3});
        Choose(table.GetSpotItems(), {32});
        Choose(table.GetLineItems(), {43, 44});
        Choose(table.GetAreaItems(), {61, 62, 64});
        Choose(table.GetIsothermItems(), {83});
        table.SetWordApp(app);
        table.AttachSdk(sdk);
        table.CreateInDocument(1, 2);
        if (table.dead != 0) throw Failed("the result table could not be made");
        Viewer viewer(sdk, table);
        Hand hand(gui, dib, analysis, width, height);

        // Measurements as the viewer's user places them; the table follows each update.
        LONG hot = 0, cool = 0;
        Check(analysis->AddSpot(static_cast<SHORT>(width / 2), static_cast<SHORT>(height / 2), &hot, &error), error,
              "placing a spot");
        Check(analysis->AddSpot(2, 2, &cool, &error), error, "placing a spot");
        hand.Draw(kToolLine, POINT{1, height / 2}, POINT{width - 2, height / 2});
        hand.Draw(kToolArea, POINT{width / 4, height / 4}, POINT{3 * width / 4, 3 * height / 4});
        Check(isotherms->Add(kIsoAbove, &error), error, "adding an isotherm");

        const Word::TablePtr wordTable = doc.GetTables().Item(1);
        std::printf("%s: a result table of %ld rows over %d updates\n", scene.file, wordTable.GetRows().GetCount(),
                    viewer.Updates());
        PrintTable(wordTable);

        // The cool spot dragged onto the warm middle of the scene: its row follows.
        const POINT from = SpotPixel(analysis, cool);
        hand.Drag(from, POINT{width / 2 + 1, height / 2});
        const POINT to = SpotPixel(analysis, cool);
        std::printf("  spot dragged from (%ld, %ld) to (%ld, %ld):\n", static_cast<long>(from.x),
                    static_cast<long>(from.y), static_cast<long>(to.x), static_cast<long>(to.y));
        PrintTable(wordTable);
        if (table.dead != 0) throw Failed("the result table died");
        table.DetachSdk();
    }

    const std::filesystem::path pdf = folder / ("tables-" + stem + ".pdf");
    CComVariant background(false), output(CComBSTR(win::Utf8ToWide(pdf.string()))), toFile(false);
    Check(doc->PrintOut(&background, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &toFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
          0, "printing");
    std::printf("  printed to %s\n", pdf.string().c_str());
    doc.Close(CComVariant(0));
    app.Quit(CComVariant(0));
}

// 0 when every scene was shown and printed; the failing step of any other is reported on
// stderr, and the other scenes are still tried.
int ShowResultTables(const std::filesystem::path& folder)
{
    // make demo registers the SDK first; run anywhere else, the part says why it shows nothing.
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"QELSDK.QelIRSDK", &clsid))) {
        std::fprintf(stderr, "tables demo: the SDK is not registered: no result tables are shown\n");
        return 0;
    }
    int result = 0;
    for (const qeldemo::Scene& scene : qeldemo::DemoScenes()) {
        try {
            ShowScene(folder, scene);
        } catch (const Failed& f) {
            std::fprintf(stderr, "tables demo: %s: %s\n", scene.file, f.what().c_str());
            result = 1;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "tables demo: %s: word processor call failed (0x%08X)\n", scene.file,
                         static_cast<unsigned>(e.Error()));
            result = 1;
        }
    }
    return result;
}

const RegisterPart kResultTables("result tables", &ShowResultTables);

}  // namespace

}  // namespace tablesdemo
