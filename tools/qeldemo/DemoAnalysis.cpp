// The measurement part of qeldemo. Everything goes through the SDK object's interfaces as
// a client's would: IQelImage6 opens the scene, IQelAnalysis4 places and reads the
// measurements, its data stream is read with the reader every client of the stream uses,
// and IQelDib4 hands out the bitmap with the measurements drawn on it.
#include "DemoAnalysis.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "QELSDK.h"
#include "anadata/AnaDataReader.h"
#include "com/atl.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "windows.h"

namespace qeldemo {
namespace {

namespace fs = std::filesystem;

// IQelImage::TempUnit: degrees Celsius.
constexpr SHORT kCelsius = 0;
constexpr SHORT kInfoX1 = 5;
constexpr SHORT kInfoY1 = 6;
// IQelAnalysis::GetAnalysisAsOutput and the other getters by index.
constexpr SHORT kInfoType = 11;
constexpr SHORT kInfoLabel = 10;
constexpr SHORT kOutMin = 3;
constexpr SHORT kOutMax = 4;
constexpr SHORT kOutAvg = 6;
constexpr SHORT kOutFormula = 19;
// The analysis types the demo places.
constexpr LONG kSpot = 1;
constexpr LONG kBox = 4;
constexpr LONG kFormula = 512;
constexpr LONG kDifference = 1024;
constexpr LONG kMarker = 0x8000;
// IQelDib3::GetBitmap: the image as shown (1) with the measurements (2) and the colour
// scale (4), at its own size.
constexpr LONG kBitmapMeasured = 1 | 2 | 4;
// IQelAnalysis::SetDrawTool: the box, difference and marker tools.
constexpr SHORT kToolArea = 1;
constexpr SHORT kToolDelta = 12;
constexpr SHORT kToolMarker = 14;
// The host's window, in the logical units of its drawing context (0.1 mm, y up), and the
// width the colour scale takes on its right.
constexpr LONG kWindowWidth = 640;
constexpr LONG kWindowHeight = 480;
constexpr LONG kScaleWidth = 165;

// Where the SDK shows an image pixel in the window: the image keeps its aspect ratio left
// of the colour scale, each pixel's centre at pixel x scale + scale / 2.
POINT WindowPoint(LONG x, LONG y, LONG width, LONG height)
{
    const double wide = kWindowWidth - kScaleWidth;
    const double sx = std::min(wide / width, static_cast<double>(kWindowHeight) / height);
    return POINT{static_cast<LONG>(x * sx + sx / 2), -static_cast<LONG>(y * sx + sx / 2)};
}

class Steps {
public:
    bool Com(HRESULT hr, const char* what)
    {
        if (SUCCEEDED(hr)) return true;
        std::fprintf(stderr, "qeldemo: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
        Fail(2);
        return false;
    }
    bool Sdk(HRESULT hr, LONG error, const char* what)
    {
        if (!Com(hr, what)) return false;
        if (error == 0) return true;
        std::fprintf(stderr, "qeldemo: %s: SDK error %ld\n", what, static_cast<long>(error));
        Fail(3);
        return false;
    }
    void Fail(int code)
    {
        if (code_ == 0) code_ = code;
    }
    int Code() const { return code_; }

private:
    int code_ = 0;
};

std::string Text(std::u16string_view text) { return win::WideToUtf8(text); }
std::string Text(const CComBSTR& text) { return Text(text.View()); }

const char* TypeName(LONG type)
{
    switch (type) {
    case kSpot: return "spot";
    case kBox: return "box";
    case kFormula: return "formula";
    case kDifference: return "difference";
    case kMarker: return "marker";
    default: return "analysis";
    }
}

// A value with the mark of its state (the SDK's value states: 0 none, 1 invalid, 2 valid,
// 3 uncertain, 4 below and 5 above the calibrated range).
std::string Value(double value, LONG state)
{
    static const char* const kMarks[] = {"no value", "invalid", "", "uncertain", "below the range", "above the range"};
    if (state == 0 || state == 1) return kMarks[state];
    char text[64];
    const char* mark = state >= 2 && state <= 5 ? kMarks[state] : "unknown state";
    std::snprintf(text, sizeof text, "%.2f%s%s", value, *mark ? " " : "", mark);
    return text;
}

void PrintMeasurements(IQelAnalysis4* ana, Steps& steps)
{
    LONG count = 0;
    if (!steps.Com(ana->GetAnalysisCount(&count), "GetAnalysisCount")) return;
    std::printf("  %ld measurements:\n", static_cast<long>(count));
    for (LONG i = 0; i < count; ++i) {
        LONG type = 0, error = 0;
        CComBSTR label;
        if (!steps.Sdk(ana->GetAnalysisAsLong(i, kInfoType, &type, &error), error, "GetAnalysisAsLong") ||
            !steps.Sdk(ana->GetAnalysisAsString(i, kInfoLabel, &label, &error), error, "GetAnalysisAsString"))
            continue;
        std::printf("    %-8s %-6s", TypeName(type), Text(label).c_str());
        using Members = std::vector<std::pair<const char*, SHORT>>;
        const Members members = type == kFormula || type == kDifference ? Members{{"result", kOutFormula}}
                                : type == kSpot                         ? Members{{"value", kOutMax}}
                                : type == kMarker                       ? Members{}
                                    : Members{{"min", kOutMin}, {"max", kOutMax}, {"avg", kOutAvg}};
        for (const auto& [name, info] : members) {
            double value = 0.0;
            SHORT state = 0;
            if (steps.Sdk(ana->GetAnalysisAsOutput(i, info, &value, &state, &error), error, "GetAnalysisAsOutput"))
                std::printf("  %s %s", name, Value(value, state).c_str());
        }
        std::printf("\n");
    }
}

// What a client of the data stream reads from its clone.
void PrintStream(IStream* stream, Steps& steps)
{
    qel::anadata::CAnaDataReader reader;
    if (!steps.Com(reader.Load(stream), "reading the analysis data stream")) return;
    const qel::anadata::StreamHeader& h = reader.Header();
    std::printf("  the data stream holds %u records of %u bytes (stream size %u):\n", h.count, h.dataSize,
                h.streamSize);
    for (const qel::anadata::AnaDataRecord& r : reader.Records()) {
        std::printf("    id %ld: %s number %ld, label \"%s\", bounds (%d, %d)-(%d, %d)", static_cast<long>(r.id),
                    TypeName(r.type), static_cast<long>(r.number), Text(r.label).c_str(), r.bounds[0], r.bounds[1],
                    r.bounds[2], r.bounds[3]);
        if (r.type == kSpot) std::printf(", value %s", Value(r.values[1].value, r.values[1].state).c_str());
        if (r.type == kBox)
            std::printf(", min %s, max %s, avg %s", Value(r.values[0].value, r.values[0].state).c_str(),
                        Value(r.values[1].value, r.values[1].state).c_str(),
                        Value(r.values[2].value, r.values[2].state).c_str());
        std::printf("\n");
    }
}

void SaveMeasured(IQelAnalysis4* ana, const fs::path& file, Steps& steps)
{
    CComPtr<IQelDib4> dib;
    if (!steps.Com(ana->QueryInterface(IID_IQelDib4, reinterpret_cast<void**>(&dib)), "IQelDib4")) return;
    LONG_PTR handle = 0;
    if (!steps.Com(dib->GetBitmap(kBitmapMeasured, 0, &handle), "GetBitmap with measurements")) return;
    const auto bitmap = reinterpret_cast<HBITMAP>(handle);
    const fs::path png = file.parent_path() / (file.stem().string() + "-measured.png");
    if (steps.Com(win::WriteBitmapPng(bitmap, CComBSTR(win::Utf8ToWide(png.string()))), "writing the PNG"))
        std::printf("  saved with its measurements: %s\n", png.string().c_str());
    DeleteObject(bitmap);
}

void MeasureScene(const fs::path& file, const CLSID& clsid, Steps& steps)
{
    std::printf("\nmeasuring %s\n", file.string().c_str());
    CComPtr<IQelImage6> image;
    if (!steps.Com(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage6,
                                    reinterpret_cast<void**>(&image)),
                   "creating QELSDK.QelIRSDK"))
        return;
    LONG error = 0;
    if (!steps.Com(image->put_TempUnit(kCelsius), "TempUnit = Celsius") ||
        !steps.Sdk(image->OpenImgFile(CComBSTR(win::Utf8ToWide(file.string())), &error), error, "OpenImgFile"))
        return;
    LONG right = 0, bottom = 0;
    if (!steps.Sdk(image->GetImageInfoAsLong(kInfoX1, &right, &error), error, "x1") ||
        !steps.Sdk(image->GetImageInfoAsLong(kInfoY1, &bottom, &error), error, "y1"))
        return;
    CComPtr<IQelAnalysis4> ana;
    if (!steps.Com(image->QueryInterface(IID_IQelAnalysis4, reinterpret_cast<void**>(&ana)), "IQelAnalysis4")) return;

    // Subscribed first, the stream then follows every measurement as it is placed.
    LONG cookie = 0;
    CComPtr<IStream> stream;
    if (!steps.Com(ana->SubscribeAnaData(&cookie, &stream), "SubscribeAnaData")) return;
    std::printf("  subscribed to the analysis data stream (cookie %ld)\n", static_cast<long>(cookie));

    LONG spot = 0;
    const SHORT cx = static_cast<SHORT>(right / 2), cy = static_cast<SHORT>(bottom / 2);
    if (steps.Sdk(ana->AddSpot(cx, cy, &spot, &error), error, "AddSpot"))
        std::printf("  spot placed at (%d, %d), id %ld\n", cx, cy, static_cast<long>(spot));

    // The host lays the view out once by drawing it; then a box is dragged with the box tool.
    CComPtr<IQelGUI3> gui;
    if (!steps.Com(image->QueryInterface(IID_IQelGUI3, reinterpret_cast<void**>(&gui)), "IQelGUI3")) return;
    CQelDC dc;
    dc.Attach(CreateMetaFileW(nullptr));
    (void)steps.Com(gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, kWindowWidth, -kWindowHeight, &error), "Draw");
    DeleteMetaFile(CloseMetaFile(dc.Detach()));
    (void)gui->QelFocus();
    SHORT oldTool = 0;
    LONG handled = 0, before = 0, count = 0;
    (void)ana->GetAnalysisCount(&before);
    const LONG w = right + 1, h = bottom + 1;
    const POINT from = WindowPoint(w / 4, h / 4, w, h), to = WindowPoint(w * 3 / 4, h * 3 / 4, w, h);
    if (steps.Com(ana->SetDrawTool(kToolArea, &oldTool), "SetDrawTool")) {
        (void)gui->MouseLButtonDown(0, from.x, from.y, &handled);
        (void)gui->MouseMove(0, to.x, to.y, &handled);
        (void)gui->MouseLButtonUp(0, to.x, to.y, &handled);
    }
    (void)ana->GetAnalysisCount(&count);
    for (LONG i = 0; i < count && count > before; ++i) {
        LONG type = 0, id = 0;
        if (FAILED(ana->GetAnalysisAsLong(i, kInfoType, &type, &error)) || type != kBox) continue;
        LONG x = 0, y = 0, bw = 0, bh = 0;
        // The box measured by id: ids of the stream's records, the index order is by id too.
        qel::anadata::CAnaDataReader records;
        if (FAILED(records.Load(stream))) break;
        for (const auto& r : records.Records())
            if (r.type == kBox) id = r.id;
        if (steps.Sdk(ana->GetSize(id, &x, &y, &bw, &bh, &error), error, "GetSize"))
            std::printf("  box drawn with the mouse from (%d, %d) to (%d, %d) in the window: pixels (%ld, %ld), "
                        "%ld x %ld\n",
                        from.x, from.y, to.x, to.y, static_cast<long>(x), static_cast<long>(y), static_cast<long>(bw),
                        static_cast<long>(bh));
        break;
    }

    LONG formula = 0;
    if (steps.Sdk(ana->AddFormula(&formula, &error), error, "AddFormula")) {
        const CComBSTR expression(u"[ana.Ar1.max]-[ana.Ar1.min]");
        if (steps.Sdk(ana->SetExpression(formula, expression, &error), error, "SetExpression"))
            std::printf("  formula Fo1 = %s\n", Text(expression).c_str());
    }

    // An arrow drawn with the marker tool points at the spot from the lower left, and a
    // difference placed with the delta tool compares the spot with the box's maximum.
    const POINT tail = WindowPoint(w / 8, h * 7 / 8, w, h), tip = WindowPoint(cx - 12, cy + 12, w, h);
    if (steps.Com(ana->SetDrawTool(kToolMarker, &oldTool), "SetDrawTool marker")) {
        (void)gui->MouseLButtonDown(0, tail.x, tail.y, &handled);
        (void)gui->MouseMove(0, tip.x, tip.y, &handled);
        (void)gui->MouseLButtonUp(0, tip.x, tip.y, &handled);
        std::printf("  marker arrow drawn with the mouse toward the spot\n");
    }
    const POINT delta = WindowPoint(w * 7 / 8, h / 8, w, h);
    if (steps.Com(ana->SetDrawTool(kToolDelta, &oldTool), "SetDrawTool difference")) {
        (void)gui->MouseLButtonDown(0, delta.x, delta.y, &handled);
        (void)gui->MouseLButtonUp(0, delta.x, delta.y, &handled);
        qel::anadata::CAnaDataReader records;
        LONG diff = 0;
        if (SUCCEEDED(records.Load(stream)))
            for (const auto& r : records.Records())
                if (r.type == kDifference) diff = r.id;
        const CComBSTR expression(u"[ana.Sp1.temp]-[ana.Ar1.max]");
        if (diff != 0 && steps.Sdk(ana->SetExpression(diff, expression, &error), error, "SetExpression"))
            std::printf("  difference Dt1 = %s\n", Text(expression).c_str());
    }

    for (const auto& [px, py] : {std::pair<LONG, LONG>{cx, cy}, {w / 4 + 2, h / 4 + 2}, {w - 3, h - 3}}) {
        const POINT at = WindowPoint(px, py, w, h);
        CComBSTR text;
        if (steps.Com(ana->GetValueAt(at.x, at.y, &text, &error), "GetValueAt"))
            std::printf("  GetValueAt(%d, %d), pixel (%ld, %ld): %s\n", at.x, at.y, static_cast<long>(px),
                        static_cast<long>(py), Text(text).c_str());
    }

    PrintMeasurements(ana, steps);
    PrintStream(stream, steps);
    SaveMeasured(ana, file, steps);
    if (steps.Sdk(ana->UnSubscribeAnaData(cookie, &error), error, "UnSubscribeAnaData"))
        std::printf("  unsubscribed\n");
}

}  // namespace

int ShowAnalyses(const fs::path& folder, const CLSID& clsid)
{
    Steps steps;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".fff") files.push_back(entry.path());
    if (ec) {
        std::fprintf(stderr, "qeldemo: cannot list %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) MeasureScene(file, clsid, steps);
    return steps.Code();
}

}  // namespace qeldemo
