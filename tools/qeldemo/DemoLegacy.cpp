/*
 * Writes one synthetic file of each older format into a folder, then opens each through a new SDK
 * object's image interface and prints what it reports. Files builds the list: each entry yields
 * either the file's bytes or, for the structured-storage file, its compound-file elements, and may
 * name a file to save under. Show writes an entry, asks for its type, opens it and prints size,
 * camera, range, object parameters, comments, measurement count and voice comment. With a saved
 * name, it then saves the open image in its own format, opens that file and prints the count and
 * maximum again.
 */
#include "DemoLegacy.h"
#include "DemoSupport.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "LegacySynth.h"
#include "StgSynth.h"
#include "TiffSynth.h"
#include "QELSDK.h"
#include "com/atl.h"
#include "win/text.h"

namespace qeldemo {

namespace {

namespace fs = std::filesystem;


// Show uses `elements` when it is set and `build` otherwise, so the compound-file entry passes
// nullptr for `build`.
struct LegacyFile {
    const char* name;
    const char* what;
    std::function<legacysynth::Bytes()> build;
    // A compound file: its elements in place of the bytes.
    std::function<std::vector<legacysynth::StgElement>()> elements = nullptr;
    // Saved through the SDK under this name and opened again, when set.
    const char* savedName = nullptr;
};

// IQelImage::SaveImgFile: the image file in its own format.
constexpr SHORT kSaveRadiometric = 1;

// A warm spot on a cooler ramp, as 16-bit stream samples of the 12-bit camera.
std::uint16_t WarmSpot(int x, int y)
{
    // The sample is 1600 plus a rise of 4 per column plus a bump around (40,30). At (40,30) it is
    // 1600 + 160 + 900 = 2660; at (0,0) the squared distance is 2500, so the bump is 0 and the
    // sample is 1600.
    const int dx = x - 40, dy = y - 30;
    return static_cast<std::uint16_t>(1600 + 4 * x + std::max(0, 900 - (dx * dx + dy * dy)));
}

std::vector<LegacyFile> Files()
{
    return {
        {"fixed.img", "a fixed-size 140 x 140 picture in two interlaced fields, with the camera's spot",
         [] {
             // The sample is 8-bit and peaks at 230 on the spot (70,40). It bottoms out at 20 once
             // the squared distance over 8 reaches 210, e.g. 41 pixels straight out: 1681 / 8 =
             // 210.
             legacysynth::FixedRecipe s;
             s.spotMode = 2;
             s.spotX = 70;
             s.spotY = 40;
             s.isoCount = 1;
             s.isoLevel1 = 200;
             s.sample = [](int x, int y) {
                 const int dx = x - 70, dy = y - 40;
                 return static_cast<std::uint8_t>(std::max(20, 230 - (dx * dx + dy * dy) / 8));
             };
             return legacysynth::MakeFixed(s);
         }},
        {"aff.img", "an AFF image with a big-endian record, analyses, comments and a voice comment",
         [] {
             legacysynth::AffRecipe s;
             s.width = 160;
             s.height = 120;
             // x1 and y1 are the last pixel indices, so the size printed by Show is x1 - x0 + 1 =
             // 160 by 120.
             s.x1 = 159;
             s.y1 = 119;
             s.texts = {{"Site", "Substation 4"}, {"Inspector", "K. Varga"}};
             s.sound = std::vector<std::uint8_t>(400, 0x88);
             // A spot on the sample's peak at (80,60) and a box, which Show counts through
             // IQelAnalysis.
             s.analysis = legacysynth::MakeAnaBlock({legacysynth::AnaSpot(1, 80, 60, 14, 0, 0, 1, "Joint"),
                                                     legacysynth::AnaBox(1, 20, 20, 60, 50, 16, "Cable")});
             // 21000 at (80,60), falling by three per unit of squared distance to the floor of
             // 15000 once that reaches 2000 (about 45 pixels out).
             s.sample = [](int x, int y, int) {
                 const int dx = x - 80, dy = y - 60;
                 return static_cast<std::uint16_t>(15000 + std::max(0, 6000 - (dx * dx + dy * dy) * 3));
             };
             return legacysynth::MakeAff(s);
         }},
        {"ai.img", "a big-endian AI image (version 2, with an analysis block)",
         [] {
             legacysynth::AiDiRecipe s;
             s.id = "AI02";
             s.analysis = legacysynth::MakeAnaBlock({legacysynth::AnaSpot(1, 20, 15, 0, 0, 0, 1, "Sp1")});
             return legacysynth::MakeAiDi(s);
         }},
        {"di.img", "a little-endian DI image",
         [] {
             legacysynth::AiDiRecipe s;
             s.description = "Roof, north side";
             return legacysynth::MakeAiDi(s);
         }},
        {"tiff33.tif", "a 16-bit TIFF camera file with its camera block, calibration table and atmospheric table",
         [] {
             legacysynth::TiffRecipe s;
             s.kind = 33;
             s.width = 80;
             s.height = 60;
             s.atmTable = legacysynth::MakeTiffAtmTable({});
             // Scaled by 8 into the 16-bit range. Here the values stay well below 65536 (the
             // centre gives 8 × 2660 = 21280), so the modulo does not wrap.
             s.sample = [](int x, int y, int) { return static_cast<std::uint32_t>(8 * WarmSpot(x, y) % 65536); };
             return legacysynth::MakeTiff(s);
         }},
        {"tiff32.tif", "an 8-bit TIFF camera file with the camera block after its directory",
         [] {
             legacysynth::TiffRecipe s;
             s.kind = 32;
             s.make = "VOKR 32";
             s.width = 64;
             s.height = 48;
             // The largest sample, at (63,47), is 60 + 126 + 47 = 233, so the modulo does not wrap
             // on this 64 x 48 image.
             s.sample = [](int x, int y, int) { return static_cast<std::uint32_t>((60 + 2 * x + y) % 256); };
             return legacysynth::MakeTiff(s);
         }},
        {"stg33.tmw",
         "a structured-storage file carrying the 16-bit camera's picture, its derived record (distance 5 m), "
         "a spot, an isotherm and a storage of its own",
         nullptr,
         [] {
             legacysynth::TmwRecipe r;
             r.source = 33;
             r.width = 80;
             r.height = 60;
             r.camera.emissivity100 = 95;
             r.sample = WarmSpot;
             legacysynth::DerivedRecipe d;
             d.distance = 5.0f;
             d.atmTemp = 283.15f;
             d.unitKind = 2;
             r.derived = d;
             // The spot sits on WarmSpot's bump at (40,30).
             r.spots = {legacysynth::StgSpot{1, 40, 30, true, 21.0f, false, 0.0f}};
             r.isotherms = {legacysynth::StgIsotherm{0, 140.0f, 160.0f, 2}};
             r.extra = {{0, true, "Acquisition", {}}, {1, false, "Operator", {'K', '.', ' ', 'V', 'a', 'r', 'g', 'a'}}};
             return legacysynth::MakeTmwElements(r);
         },
         "stg33-saved.tmw"},
    };
}


// Records failures in `outcome` and returns at the first step the rest depend on. The object's
// creation, setting the unit, opening and saving are such steps; the prints after opening are
// independent.
void Show(const LegacyFile& f, const fs::path& file, const CLSID& clsid, Outcome& outcome)
{
    std::printf("\n%s: %s\n", file.string().c_str(), f.what);
    // Compound-file entries go through the structured-storage writer; all others are written as
    // plain bytes.
    const bool written = f.elements ? legacysynth::WriteCompoundFile(file.string(), f.elements())
                                    : legacysynth::WriteFile(file.string(), f.build());
    if (!written) {
        std::fprintf(stderr, "qeldemo: cannot write %s\n", file.string().c_str());
        outcome.Fail(1);
        return;
    }
    CComPtr<IQelImage6> image;
    if (!outcome.Sdk(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelImage6,
                                     reinterpret_cast<void**>(&image)),
                    0, "creating QELSDK.QelIRSDK for IQelImage6"))
        return;
    // Set before OpenImgFile so that the range below and the maximum after reopening come out in
    // Celsius.
    if (!outcome.Sdk(image->put_TempUnit(kCelsius), 0, "TempUnit = Celsius")) return;
    LONG error = 0;
    // Built once and reused for the type query and the open.
    const CComBSTR path(win::Utf8ToWide(file.string()));
    LONG type = 0;
    // Asks for the type from the path alone, before opening. A failure here is recorded, but
    // opening is still tried.
    if (outcome.Sdk(image->GetImageType(path, &type, &error), error, "GetImageType"))
        std::printf("  image type %ld\n", static_cast<long>(type));
    if (!outcome.Sdk(image->OpenImgFile(path, &error), error, "OpenImgFile")) return;

    LONG x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // x1 and y1 are inclusive corners: x0 = 0 and x1 = 159 give 160 pixels.
    if (outcome.Sdk(image->GetImageInfoAsLong(kInfoX0, &x0, &error), error, "x0") &&
        outcome.Sdk(image->GetImageInfoAsLong(kInfoY0, &y0, &error), error, "y0") &&
        outcome.Sdk(image->GetImageInfoAsLong(kInfoX1, &x1, &error), error, "x1") &&
        outcome.Sdk(image->GetImageInfoAsLong(kInfoY1, &y1, &error), error, "y1"))
        std::printf("  size: %ld x %ld pixels\n", static_cast<long>(x1 - x0 + 1), static_cast<long>(y1 - y0 + 1));
    CComBSTR camera, date, time;
    // `error` is shared, so it is checked after each call; the chain stops at the first failure
    // and prints nothing.
    if (SUCCEEDED(image->GetImageInfoAsString(kInfoCamera, &camera, &error)) && error == 0 &&
        SUCCEEDED(image->GetImageInfoAsString(kInfoDate, &date, &error)) && error == 0 &&
        SUCCEEDED(image->GetImageInfoAsString(kInfoTime, &time, &error)) && error == 0)
        std::printf("  camera: %s, taken %s %s\n", Utf8(camera).c_str(), Utf8(date).c_str(), Utf8(time).c_str());
    CComBSTR unit;
    (void)image->get_OutputUnitStr(&unit);
    double low = 0, high = 0;
    SHORT lowState = 0, highState = 0;
    if (outcome.Sdk(image->GetImageInfoAsOutput(kInfoMin, &low, &lowState, &error), error, "minimum") &&
        outcome.Sdk(image->GetImageInfoAsOutput(kInfoMax, &high, &highState, &error), error, "maximum"))
        std::printf("  range: %.2f to %.2f %s (states %d, %d)\n", low, high, Utf8(unit).c_str(), lowState, highState);
    double emissivity = 0, distance = 0;
    SHORT distUnit = 0;
    if (SUCCEEDED(image->get_Emissivity(&emissivity)) && SUCCEEDED(image->get_ObjectDistance(&distance)) &&
        SUCCEEDED(image->get_DistUnit(&distUnit)))
        std::printf("  emissivity %.2f, distance %.2f %s\n", emissivity, distance, distUnit == 0 ? "m" : "ft");
    LONG comments = 0;
    if (SUCCEEDED(image->GetNumberOfTextCmts(&comments)))
        for (LONG i = 0; i < comments; ++i) {
            CComBSTR label, value;
            if (SUCCEEDED(image->GetTextCmt(i, &label, &value, &error)) && error == 0)
                std::printf("  comment \"%s\": \"%s\"\n", Utf8(label).c_str(), Utf8(value).c_str());
        }
    LONG analyses = 0;
    CComPtr<IQelAnalysis> analysis;
    // Optional: without the interface the count is skipped and nothing is recorded. The pointer is
    // kept for counting again after reopening.
    if (SUCCEEDED(image->QueryInterface(IID_IQelAnalysis, reinterpret_cast<void**>(&analysis))) && analysis &&
        SUCCEEDED(analysis->GetAnalysisCount(&analyses)))
        std::printf("  measurements: %ld\n", static_cast<long>(analyses));
    SHORT sound = 0;
    if (SUCCEEDED(image->HasSound(&sound, &error)) && error == 0)
        std::printf("  voice comment: %s\n", sound ? "yes" : "no");
    if (!f.savedName) return;
    // The saved file goes beside the written one, in the same folder.
    const fs::path saved = file.parent_path() / f.savedName;
    const CComBSTR savedPath(win::Utf8ToWide(saved.string()));
    // Saves in the file's own format and then opens the result on the same object, replacing the
    // image opened above.
    if (!outcome.Sdk(image->SaveImgFile(savedPath, kSaveRadiometric, &error), error, "SaveImgFile")) return;
    if (!outcome.Sdk(image->OpenImgFile(savedPath, &error), error, "OpenImgFile (the saved file)")) return;
    LONG again = 0;
    // The count comes from the same object, now holding the saved file; `high` and its state are
    // overwritten with the reopened image's maximum.
    if (analysis && SUCCEEDED(analysis->GetAnalysisCount(&again)) &&
        outcome.Sdk(image->GetImageInfoAsOutput(kInfoMax, &high, &highState, &error), error, "maximum (saved)"))
        std::printf("  saved through the SDK as %s and opened again: %ld measurements, maximum %.2f %s\n",
                    saved.filename().string().c_str(), static_cast<long>(again), high, Utf8(unit).c_str());
}

}  // namespace

int ShowLegacyImages(const fs::path& folder, const CLSID& clsid)
{
    Outcome outcome;
    // Each entry is tried in turn, even after a failure. Code then reports the outcome.
    for (const LegacyFile& f : Files()) Show(f, folder / f.name, clsid, outcome);
    return outcome.Code();
}

}  // namespace qeldemo
