/*
 * Drives a QEL SDK object for the result tables' tests: it opens a synthesized image, adds and
 * changes measurements, isotherms and text comments through the SDK's interfaces, and reads the
 * analysis data stream back. The image, analysis, isotherm and GUI interfaces are queried once at
 * construction and released in the destructor before the SDK object itself. Drawn measurements go
 * through the GUI interface: LayOut draws the view into a metafile to find where the image landed,
 * WindowPoint maps pixels into that area, and mouse events replay the tool's gesture. Failed calls
 * become test failures through Ok, after which most methods return 0 or simply stop.
 */
#include "TablesRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "DemoScenes.h"
#include "anadata/AnaDataSubscription.h"
#include "com/atl.h"
#include "qeldc/QelDC.h"
#include "win/gdi.h"
#include "windows.h"

namespace tablestest {
namespace {

using qel::anadata::AnaDataRecord;

// IQelAnalysis::SetDrawTool.
constexpr short kToolSelect = 0, kToolArea = 1, kToolEllipse = 2, kToolLine = 4, kToolPolyline = 5, kToolDelta = 12;
// IQelImage::GetImageInfoAsLong: the last pixel's x and y.
constexpr short kInfoX1 = 5, kInfoY1 = 6;
// IQelImage::SaveImgFile: the image in its own format.
constexpr short kSaveRadiometric = 1;
// The view the rig draws into, in the logical units of its drawing context (y up).
constexpr LONG kViewWidth = 6400;
// Draw receives -kViewHeight as its height because the context's y axis points up.
constexpr LONG kViewHeight = 4800;

// The call's failure as a test failure that names the call.
bool Ok(HRESULT hr, LONG error, const char* what)
{
    // An HRESULT failure is reported first, with its code in hex; a successful call that sets a
    // nonzero SDK error fails too. Callers with no error out-parameter pass 0, so only the HRESULT
    // is checked.
    if (FAILED(hr)) {
        ADD_FAILURE() << what << " failed: 0x" << std::hex << static_cast<unsigned long>(hr);
        return false;
    }
    if (error != 0) {
        ADD_FAILURE() << what << ": SDK error " << error;
        return false;
    }
    return true;
}

CComBSTR Bstr(std::u16string_view text) { return CComBSTR(text); }

// For example 0x00FF00 gives "=0x00FF00"; the text is plain ASCII, so each char widens directly to
// a UTF-16 unit.
std::u16string ColourSuffix(std::uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "=0x%06X", static_cast<unsigned>(colour));
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

// Default synthesizer options with only the text comments set.
fffsynth::Options SmallImage(const std::vector<std::pair<std::string, std::string>>& comments)
{
    fffsynth::Options options;
    options.comments = comments;
    return options;
}

// The first demo scene whose file matches is used; an unknown name fails the test and falls back
// to SmallImage's image.
fffsynth::Options DemoImage(std::string_view file)
{
    for (const qeldemo::Scene& scene : qeldemo::DemoScenes())
        if (file == scene.file) return scene.options;
    ADD_FAILURE() << "the demo has no scene " << file;
    return SmallImage();
}

// The image and file name go to the in-process SDK, which opens them itself; the rig only queries
// interfaces and reads the size.
TablesRig::TablesRig(const fffsynth::Options& image, const std::string& fileName)
    : inProcess_(std::make_unique<sdktesting::InProcessSdk>(image, fileName))
{
    sdk_ = inProcess_->Unknown();
    QueryInterfaces();
    ReadSize();
}

// A null SDK fails the test and leaves the rig without interfaces; otherwise the image is written
// to the rig's directory and opened through the image interface.
TablesRig::TablesRig(IUnknown* sdk, const fffsynth::Options& image, const std::string& fileName) : sdk_(sdk)
{
    if (!sdk_) {
        ADD_FAILURE() << "the rig needs an SDK object";
        return;
    }
    QueryInterfaces();
    OpenImage(image, fileName);
}

// The interfaces go before the object they belong to.
TablesRig::~TablesRig()
{
    gui_.Release();
    isotherms_.Release();
    analysis_.Release();
    image_.Release();
    sdk_.Release();
}

void TablesRig::QueryInterfaces()
{
    // Asked for as a client asks.
    EXPECT_EQ(S_OK, Sdk()->QueryInterface(IID_IQelImage6, reinterpret_cast<void**>(&image_)));
    EXPECT_EQ(S_OK, Sdk()->QueryInterface(IID_IQelAnalysis4, reinterpret_cast<void**>(&analysis_)));
    EXPECT_EQ(S_OK, Sdk()->QueryInterface(IID_IQelIsotherm, reinterpret_cast<void**>(&isotherms_)));
    EXPECT_EQ(S_OK, Sdk()->QueryInterface(IID_IQelGUI3, reinterpret_cast<void**>(&gui_)));
}

// Info 5 and 6 are the last pixel's coordinates, so the size is one more: last x 319 gives width
// 320. A failed query leaves -1 and thus a size of 0.
void TablesRig::ReadSize()
{
    LONG x1 = -1, y1 = -1, error = 0;
    Ok(Image()->GetImageInfoAsLong(kInfoX1, &x1, &error), error, "GetImageInfoAsLong(x1)");
    Ok(Image()->GetImageInfoAsLong(kInfoY1, &y1, &error), error, "GetImageInfoAsLong(y1)");
    width_ = x1 + 1;
    height_ = y1 + 1;
}

// Does nothing without the image interface. The file is built and written to dir_/fileName before
// OpenImgFile gets its wide path, and the size is read again because the new image may differ.
void TablesRig::OpenImage(const fffsynth::Options& image, const std::string& fileName)
{
    if (!image_) return;
    const std::string path = (dir_ / fileName).string();
    if (!fffsynth::WriteFile(path, fffsynth::BuildFff(image))) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    LONG error = 0;
    Ok(image_->OpenImgFile(CComBSTR(dir_.wide(fileName)), &error), error, "OpenImgFile");
    ReadSize();
}

// ---- measurements ---------------------------------------------------------------------

std::vector<long> TablesRig::Ids() const
{
    std::vector<long> ids;
    // Each call reads the analysis stream afresh through Records.
    for (const AnaDataRecord& r : Records()) ids.push_back(r.id);
    return ids;
}

long TablesRig::NewIdAfter(const std::vector<long>& before, long type) const
{
    // Returns the first record of the given type whose id was not in before, so callers must take
    // the id list before making the change; 0 plus a test failure when none exists.
    for (const AnaDataRecord& r : Records())
        if (r.type == type && std::find(before.begin(), before.end(), r.id) == before.end()) return r.id;
    ADD_FAILURE() << "no new measurement of type " << type;
    return 0;
}

void TablesRig::Labelled(long id, std::u16string_view label)
{
    // Skips id 0, which marks a failed add, and empty labels.
    if (id != 0 && !label.empty()) SetLabel(id, label);
}

long TablesRig::AddSpot(short x, short y, std::u16string_view label)
{
    LONG id = 0, error = 0;
    if (!Ok(Analysis()->AddSpot(x, y, &id, &error), error, "AddSpot")) return 0;
    Labelled(id, label);
    return id;
}

void TablesRig::LayOut()
{
    IQelGUI3* gui = gui_;
    if (!gui) return;
    CQelDC dc;
    // Drawing goes into a memory metafile, so the records can be inspected without a window.
    dc.Attach(CreateMetaFileW(nullptr));
    LONG error = 0;
    Ok(gui->Draw(reinterpret_cast<LONG_PTR>(&dc), 0, 0, kViewWidth, -kViewHeight, &error), error, "Draw");
    const HMETAFILE drawn = CloseMetaFile(dc.Detach());
    // Where the image went: the first bitmap drawn from a source of the image's size.
    std::vector<win::MetaRecord> records;
    EXPECT_TRUE(win::GetMetaFileRecords(drawn, records));
    DeleteMetaFile(drawn);
    imageArea_ = RECT{0, 0, 0, 0};
    for (const win::MetaRecord& r : records) {
        // The code compares params[6] and [7] with the image size and takes params[0] to [3] as
        // the destination's left, top, width and height: drawn at 400,300 with size 5600×4200, the
        // area is {400, 300, 6000, 4500}.
        if (r.function == win::MetaFunction::StretchDIBits && r.params.size() >= 8 && r.params[6] == width_ &&
            r.params[7] == height_) {
            imageArea_ = RECT{r.params[0], r.params[1], r.params[0] + r.params[2], r.params[1] + r.params[3]};
            break;
        }
    }
    // Left equal to right means no matching bitmap was found and the area stayed all zero.
    EXPECT_NE(imageArea_.left, imageArea_.right) << "the view shows no image";
    (void)gui->QelFocus();
}

POINT TablesRig::WindowPoint(Pixel p) const
{
    // The pixel's centre in the area the image was drawn to.
    const RECT& a = imageArea_;
    // Scale per pixel, then the pixel's centre: an area 6400 wide for width 320 gives sx 20, so
    // pixel x 10 maps to 10.5 × 20 = 210 past the left edge.
    const double sx = static_cast<double>(a.right - a.left) / width_;
    const double sy = static_cast<double>(a.bottom - a.top) / height_;
    return POINT{static_cast<LONG>(a.left + (p.x + 0.5) * sx), static_cast<LONG>(a.top + (p.y + 0.5) * sy)};
}

long TablesRig::DrawWithTool(short tool, const std::vector<Pixel>& points, bool poly, long expectedType)
{
    // Every gesture needs a press point and a release point; a one-click tool passes the same
    // pixel twice.
    if (points.size() < 2) {
        ADD_FAILURE() << "a drawn measurement needs two points";
        return 0;
    }
    // Taken before drawing so that NewIdAfter can tell the new measurement from the existing ones.
    const std::vector<long> before = Ids();
    IQelGUI3* gui = gui_;
    if (!gui) return 0;
    LayOut();
    SHORT old = 0;
    // SetDrawTool has no SDK error out-parameter, so only its HRESULT is checked.
    if (!Ok(Analysis()->SetDrawTool(tool, &old), 0, "SetDrawTool")) return 0;
    LONG handled = 0;
    const POINT first = WindowPoint(points.front());
    (void)gui->MouseLButtonDown(MK_LBUTTON, first.x, first.y, &handled);
    // Each further point is a move with the button held, then a release; a poly tool presses again
    // at every point but the last to begin the next segment, and a double click on the last point
    // ends the polyline. The tool is set back to select afterwards.
    for (std::size_t i = 1; i < points.size(); ++i) {
        const POINT at = WindowPoint(points[i]);
        (void)gui->MouseMove(MK_LBUTTON, at.x, at.y, &handled);
        (void)gui->MouseLButtonUp(0, at.x, at.y, &handled);
        if (poly && i + 1 < points.size()) (void)gui->MouseLButtonDown(MK_LBUTTON, at.x, at.y, &handled);
    }
    if (poly) {
        const POINT last = WindowPoint(points.back());
        (void)gui->MouseDblClk(0, last.x, last.y, &handled);
    }
    (void)Analysis()->SetDrawTool(kToolSelect, &old);
    return NewIdAfter(before, expectedType);
}

long TablesRig::AddBox(Pixel from, Pixel to, std::u16string_view label)
{
    const long id = DrawWithTool(kToolArea, {from, to}, false, kBox);
    Labelled(id, label);
    return id;
}

long TablesRig::AddEllipse(Pixel from, Pixel to, std::u16string_view label)
{
    // The SDK's AddEllipse does nothing: the ellipse is drawn with its tool.
    const long id = DrawWithTool(kToolEllipse, {from, to}, false, kEllipse);
    Labelled(id, label);
    return id;
}

long TablesRig::AddLine(Pixel from, Pixel to, bool cursor, std::u16string_view label)
{
    // The SDK's AddLine does nothing: the line is drawn with its tool.
    const long id = DrawWithTool(kToolLine, {from, to}, false, kLine);
    if (id != 0 && cursor) EnableCursor(id, true);
    Labelled(id, label);
    return id;
}

long TablesRig::AddPolyline(const std::vector<Pixel>& vertices, bool cursor, std::u16string_view label)
{
    const long id = DrawWithTool(kToolPolyline, vertices, true, kPolyline);
    if (id != 0 && cursor) EnableCursor(id, true);
    Labelled(id, label);
    return id;
}

long TablesRig::AddDifference(std::u16string_view expression, short precision, std::u16string_view label)
{
    // The difference tool places its measurement with one click.
    const Pixel at{static_cast<short>(width_ / 2), static_cast<short>(height_ / 2)};
    const long id = DrawWithTool(kToolDelta, {at, at}, false, kDifference);
    if (id == 0) return 0;
    LONG error = 0;
    // The expression's precision is set together with the expression, after the difference has
    // been placed.
    Ok(Analysis()->SetExpressionEx(id, Bstr(expression), 0, precision, &error), error, "SetExpressionEx");
    Labelled(id, label);
    return id;
}

long TablesRig::AddFormula(std::u16string_view expression, short precision, std::u16string_view label)
{
    LONG id = 0, error = 0;
    if (!Ok(Analysis()->AddFormula(&id, &error), error, "AddFormula")) return 0;
    Ok(Analysis()->SetExpressionEx(id, Bstr(expression), 0, precision, &error), error, "SetExpressionEx");
    Labelled(id, label);
    return id;
}

long TablesRig::AddTextFormula(std::u16string_view text, std::u16string_view label)
{
    // The text is wrapped in double quotes with precision 1, so abc becomes "abc".
    return AddFormula(u"\"" + std::u16string(text) + u"\"", 1, label);
}

long TablesRig::AddColouredFormula(std::u16string_view expression, std::uint32_t colour, std::u16string_view label)
{
    // For example "sp1" with 0x00FF00 becomes "sp1=0x00FF00".
    return AddFormula(std::u16string(expression) + ColourSuffix(colour), 1, label);
}

long TablesRig::AddIsotherm(long type)
{
    // Add returns no id, so the new isotherm is the id missing from the list taken before the
    // call.
    const std::vector<long> before = IsothermIds();
    LONG error = 0;
    if (!Ok(Isotherms()->Add(type, &error), error, "IQelIsotherm::Add")) return 0;
    for (long id : IsothermIds())
        if (std::find(before.begin(), before.end(), id) == before.end()) return id;
    ADD_FAILURE() << "no new isotherm";
    return 0;
}

// ---- changes --------------------------------------------------------------------------

void TablesRig::SetLabel(long id, std::u16string_view label)
{
    LONG error = 0;
    Ok(Analysis()->SetAnaLabel(id, Bstr(label), &error), error, "SetAnaLabel");
}

void TablesRig::MoveSpot(long id, short x, short y)
{
    // The SDK's MoveSpot does nothing: the viewer's user drags the spot.
    LONG left = 0, top = 0, width = 0, height = 0, error = 0;
    // The spot's left and top from GetSize are taken as its pixel, and the drag starts there.
    if (!Ok(Analysis()->GetSize(id, &left, &top, &width, &height, &error), error, "GetSize")) return;
    Drag(Pixel{static_cast<short>(left), static_cast<short>(top)}, Pixel{x, y});
}

void TablesRig::Drag(Pixel from, Pixel to)
{
    IQelGUI3* gui = gui_;
    if (!gui) return;
    LayOut();
    SHORT old = 0;
    // Select tool first, so the press picks up an object instead of drawing a new one; the tool is
    // left on select.
    Ok(Analysis()->SetDrawTool(kToolSelect, &old), 0, "SetDrawTool");
    const POINT a = WindowPoint(from), b = WindowPoint(to);
    LONG handled = 0;
    (void)gui->MouseLButtonDown(MK_LBUTTON, a.x, a.y, &handled);
    (void)gui->MouseMove(MK_LBUTTON, b.x, b.y, &handled);
    (void)gui->MouseLButtonUp(0, b.x, b.y, &handled);
}

void TablesRig::EnableCursor(long id, bool enable)
{
    LONG error = 0;
    Ok(Analysis()->EnableCursor(enable ? 1 : 0, id, &error), error, "EnableCursor");
}

void TablesRig::SetCursorIndex(long id, long index)
{
    LONG error = 0;
    Ok(Analysis()->SetCursorIndex(id, index, &error), error, "SetCursorIndex");
}

void TablesRig::SetExpression(long id, std::u16string_view expression)
{
    LONG error = 0;
    Ok(Analysis()->SetExpression(id, Bstr(expression), &error), error, "SetExpression");
}

void TablesRig::SetAnaObjParams(long id, float emissivity, float distance, float ambient)
{
    LONG error = 0;
    // A negative argument means not set: its flag is 0 and 0 is sent, e.g. emissivity -1 gives
    // flag 0, value 0.
    Ok(Analysis()->SetAnaObjParams(id, emissivity >= 0 ? 1 : 0, std::max(emissivity, 0.0f), distance >= 0 ? 1 : 0,
                                   std::max(distance, 0.0f), ambient >= 0 ? 1 : 0, std::max(ambient, 0.0f), &error),
       error, "SetAnaObjParams");
}

void TablesRig::SetObjectParameter(ObjectParameter which, double value)
{
    IQelImage6* image = Image();
    // Stays E_FAIL for a value outside the listed cases, so Ok reports it as a failure.
    HRESULT hr = E_FAIL;
    switch (which) {
    case ObjectParameter::Emissivity: hr = image->put_Emissivity(value); break;
    case ObjectParameter::ObjectDistance: hr = image->put_ObjectDistance(value); break;
    case ObjectParameter::AmbTemp: hr = image->put_AmbTemp(value); break;
    case ObjectParameter::AtmTemp: hr = image->put_AtmTemp(value); break;
    case ObjectParameter::RelHum: hr = image->put_RelHum(value); break;
    case ObjectParameter::ExtOptTemp: hr = image->put_ExtOptTemp(value); break;
    case ObjectParameter::ExtOptTrans: hr = image->put_ExtOptTrans(value); break;
    case ObjectParameter::EstimatedAtmTransmission: hr = image->put_EstimatedAtmTransmission(value); break;
    }
    Ok(hr, 0, "setting an object parameter");
}

void TablesRig::SetTempUnit(short unit) { Ok(Image()->put_TempUnit(unit), 0, "TempUnit"); }
void TablesRig::SetDistUnit(short unit) { Ok(Image()->put_DistUnit(unit), 0, "DistUnit"); }

void TablesRig::Delete(long id)
{
    LONG error = 0;
    Ok(Analysis()->RemoveAnalysis(id, &error), error, "RemoveAnalysis");
}

void TablesRig::DeleteIsotherm(long id)
{
    LONG error = 0;
    Ok(Isotherms()->Delete(id, &error), error, "IQelIsotherm::Delete");
}

void TablesRig::SetIsothermTemps(long id, double low, double high)
{
    LONG error = 0;
    Ok(Isotherms()->SetTemp(id, low, high, &error), error, "IQelIsotherm::SetTemp");
}

void TablesRig::SetTextComment(std::u16string_view label, std::u16string_view value)
{
    LONG error = 0;
    Ok(Image()->SetTextCmtByName(Bstr(label), Bstr(value), &error), error, "SetTextCmtByName");
}

void TablesRig::AddTextComment(std::u16string_view label, std::u16string_view value)
{
    LONG error = 0;
    Ok(Image()->AddTextCmt(Bstr(label), Bstr(value), &error), error, "AddTextCmt");
}

void TablesRig::DeleteTextComment(std::u16string_view label, std::u16string_view value)
{
    LONG error = 0;
    Ok(Image()->DeleteTextCmt(Bstr(label), Bstr(value), &error), error, "DeleteTextCmt");
}

void TablesRig::SaveImage(const std::string& fileName)
{
    LONG error = 0;
    Ok(Image()->SaveImgFile(CComBSTR(dir_.wide(fileName)), kSaveRadiometric, &error), error, "SaveImgFile");
}

// ---- reading --------------------------------------------------------------------------

std::vector<AnaDataRecord> TablesRig::Records() const
{
    // A new subscription for each call, so each result is a snapshot of the stream at the time of
    // the call.
    qel::anadata::CAnaDataSubscription subscription;
    EXPECT_EQ(S_OK, subscription.Subscribe(Sdk()));
    EXPECT_EQ(S_OK, subscription.Read()) << "the SDK's analysis stream does not read";
    return subscription.Records();
}

AnaDataRecord TablesRig::Record(long id) const
{
    for (const AnaDataRecord& r : Records())
        if (r.id == id) return r;
    ADD_FAILURE() << "the SDK holds no measurement " << id;
    // An unknown id fails the test and returns a default-constructed record.
    return AnaDataRecord{};
}

std::vector<long> TablesRig::IsothermIds() const
{
    std::vector<long> ids;
    SHORT count = 0;
    LONG error = 0;
    // Indexes run from 0 to count-1; an index whose lookup fails is reported and skipped, so the
    // list can hold fewer ids than the count.
    if (!Ok(Isotherms()->GetCount(&count, &error), error, "IQelIsotherm::GetCount")) return ids;
    for (SHORT i = 0; i < count; ++i) {
        LONG id = -1;
        if (Ok(Isotherms()->GetIdFromIndex(i, &id, &error), error, "IQelIsotherm::GetIdFromIndex")) ids.push_back(id);
    }
    return ids;
}

}  // namespace tablestest
