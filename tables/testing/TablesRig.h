// The SDK side of the result tables' tests, benchmark and demo: a real SDK object in the
// process with a synthetic image open (a small one, or one of the demo's scenes), on which
// measurements, isotherms, text comments, object parameters and units are set up and
// changed through the SDK's own interfaces, as the viewer's user and a client would. Every
// step that the SDK refuses is a test failure (ADD_FAILURE), so a test reads as a script.
//
//     tablestest::TablesRig rig;                      // 32 x 24, warm spot, no comments
//     const long spot = rig.AddSpot(5, 4, u"Sp1");
//     rig.MoveSpot(spot, 6, 4);
//     rig.Record(spot).values[1].value;                // what the stream says now
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FffSynth.h"
#include "InProcessSdk.h"
#include "QELSDK.h"
#include "anadata/AnaDataRecord.h"
#include "com/ptr.h"

namespace tablestest {

// The analysis types (`QelAnaType`) and isotherm types as the SDK numbers them.
inline constexpr long kSpot = 1, kBox = 4, kEllipse = 8, kLine = 64, kPolyline = 128, kFormula = 512,
                      kDifference = 1024;
inline constexpr long kIsoAbove = 1, kIsoBelow = 2, kIsoInterval = 3;
// IQelImage::TempUnit and DistUnit.
inline constexpr short kCelsius = 0, kFahrenheit = 1, kKelvin = 2, kMetre = 0, kFoot = 1;

// A small image: 32 x 24 pixels, a warm disc (40 °C) on a cool background (20 °C), with the
// given text comments (label, value) in their order.
fffsynth::Options SmallImage(const std::vector<std::pair<std::string, std::string>>& comments = {});
// One of the scenes `make demo` writes: "warm-spot.fff", "gradient.fff" or "sequence.fff".
fffsynth::Options DemoImage(std::string_view file);

// A pixel of the image.
struct Pixel {
    short x = 0;
    short y = 0;
};

// The image's object parameters as IQelImage sets them.
enum class ObjectParameter {
    Emissivity,
    ObjectDistance,
    AmbTemp,
    AtmTemp,
    RelHum,
    ExtOptTemp,
    ExtOptTrans,
    EstimatedAtmTransmission
};

class TablesRig {
public:
    // On an SDK object made in the process.
    explicit TablesRig(const fffsynth::Options& image = SmallImage(), const std::string& fileName = "scene.fff");
    // On an SDK object made elsewhere (the registered server through CoCreateInstance).
    TablesRig(IUnknown* sdk, const fffsynth::Options& image = SmallImage(), const std::string& fileName = "scene.fff");
    ~TablesRig();
    TablesRig(const TablesRig&) = delete;
    TablesRig& operator=(const TablesRig&) = delete;

    // The SDK object as the viewer hands it to the table manager (no reference added).
    IUnknown* Sdk() const { return sdk_; }
    IQelImage6* Image() const { return image_; }
    IQelAnalysis4* Analysis() const { return analysis_; }
    IQelIsotherm* Isotherms() const { return isotherms_; }
    // The image's size in pixels.
    long Width() const { return width_; }
    long Height() const { return height_; }
    // Opens another synthetic image in the same object (an image change for the viewer).
    void OpenImage(const fffsynth::Options& image, const std::string& fileName);

    // --- measurements: each returns the new measurement's id (0 when the SDK refused) -----
    // A label given is set with SetAnaLabel; an empty one leaves the SDK's own.
    long AddSpot(short x, short y, std::u16string_view label = {});
    // Drawn with the box or ellipse tool from one corner pixel to the other (the SDK's
    // AddEllipse, AddLine, MoveSpot, MoveArea and MoveLine do nothing).
    long AddBox(Pixel from, Pixel to, std::u16string_view label = {});
    long AddEllipse(Pixel from, Pixel to, std::u16string_view label = {});
    // Drawn with the line tool, its cursor enabled when asked for (at the SDK's starting
    // index).
    long AddLine(Pixel from, Pixel to, bool cursor = false, std::u16string_view label = {});
    // Drawn with the polyline tool, a click per vertex and a double click on the last.
    long AddPolyline(const std::vector<Pixel>& vertices, bool cursor = false, std::u16string_view label = {});
    // Placed with the difference tool, then given the expression (user form, e.g.
    // "[ana.Sp1.temp]-[ana.Sp2.temp]").
    long AddDifference(std::u16string_view expression, short precision = 1, std::u16string_view label = {});
    // IQelAnalysis2::AddFormula, then SetExpressionEx (degrees) with that precision.
    long AddFormula(std::u16string_view expression, short precision = 1, std::u16string_view label = {});
    // A formula whose result is the text (a quoted constant).
    long AddTextFormula(std::u16string_view text, std::u16string_view label = {});
    // A formula with its own colour: the expression followed by its colour suffix.
    long AddColouredFormula(std::u16string_view expression, std::uint32_t colour, std::u16string_view label = {});
    // IQelIsotherm::Add of that type; the new isotherm's id.
    long AddIsotherm(long type);

    // --- changes through the SDK's interfaces -------------------------------------------
    void SetLabel(long id, std::u16string_view label);
    // Drags the spot from where it stands (GetSize) to the pixel, as the viewer's user does.
    void MoveSpot(long id, short x, short y);
    // A drag with the select tool from one pixel to another: moves what stands there.
    void Drag(Pixel from, Pixel to);
    void EnableCursor(long id, bool enable);
    void SetCursorIndex(long id, long index);
    void SetExpression(long id, std::u16string_view expression);
    // The measurement's own emissivity, distance and reflected temperature
    // (SetAnaObjParams); a parameter given as a negative number is left to the image.
    void SetAnaObjParams(long id, float emissivity, float distance, float ambient);
    void SetObjectParameter(ObjectParameter which, double value);
    void SetTempUnit(short unit);
    void SetDistUnit(short unit);
    void Delete(long id);
    void DeleteIsotherm(long id);
    void SetIsothermTemps(long id, double low, double high);
    // A comment of that label gets the value, or a new one is added (SetTextCmtByName).
    void SetTextComment(std::u16string_view label, std::u16string_view value);
    void AddTextComment(std::u16string_view label, std::u16string_view value);
    void DeleteTextComment(std::u16string_view label, std::u16string_view value);
    // Saves the image in its own format under that file name in the rig's folder.
    void SaveImage(const std::string& fileName);

    // --- what the SDK holds ---------------------------------------------------------------
    // The analysis data stream read now, in stream order (a subscription of its own).
    std::vector<qel::anadata::AnaDataRecord> Records() const;
    // The record of that id; an empty record (id 0) and a test failure when none.
    qel::anadata::AnaDataRecord Record(long id) const;
    // The isotherms' ids in the SDK's order.
    std::vector<long> IsothermIds() const;

    // The folder OpenImage and SaveImage write to.
    const qeltest::TempDir& Dir() const { return dir_; }

private:
    // Lays the view out by drawing it once, so that window points map to pixels.
    void LayOut();
    POINT WindowPoint(Pixel p) const;
    // Draws with a tool through the GUI: a press at the first point, moves, a release at
    // each further point; polylines press at every vertex and double-click the last.
    long DrawWithTool(short tool, const std::vector<Pixel>& points, bool poly, long expectedType);
    long NewIdAfter(const std::vector<long>& before, long type) const;
    std::vector<long> Ids() const;
    void Labelled(long id, std::u16string_view label);
    void ReadSize();
    void QueryInterfaces();

    qeltest::TempDir dir_;
    std::unique_ptr<sdktesting::InProcessSdk> inProcess_;
    CComPtr<IUnknown> sdk_;
    CComPtr<IQelImage6> image_;
    CComPtr<IQelAnalysis4> analysis_;
    CComPtr<IQelIsotherm> isotherms_;
    CComPtr<IQelGUI3> gui_;
    RECT imageArea_{0, 0, 0, 0};  // where the last drawing put the image
    long width_ = 0;
    long height_ = 0;
};

}  // namespace tablestest
