// The insert-images page's two costs that grow with the user's material, on the servers
// registered into a registry of the run's own:
// - redrawing a report list of 100 rows with three IR and two photo columns against the
//   ImageList_Draw and IPicture::Render calls of those cells alone: at most 1.3 times.
//   Drawing never reaches the SDK; the thumbnails and pictures were made when the images
//   were assigned;
// - a folder of 200 images (100 IR images, each with its photo) dropped on a template page
//   of one IR and one photo place, classified and distributed into 100 report pages,
//   against the SDK opens, thumbnails and picture loads that takes, done alone: at most 1.3
//   times.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "PictureFiles.h"
#include "FffSynth.h"
#include "InsertImgPage.h"
#include "QELSDK.h"
#include "ReportItems.h"
#include "ReportPageList.h"
#include "TemplateBuilder.h"
#include "TemplatePageList.h"
#include "TemplateReader.h"
#include "WizardSheet.h"
#include "com/bstr.h"
#include "picture/PictureHolder.h"
#include "win/text.h"
#include "win/window.h"

namespace {

namespace fs = std::filesystem;

// kRows sizes both the list and the offscreen bitmap; the column counts fix each page's cells and
// the x positions in CellsAlone; kDropPairs is both the number of pairs written and the row count
// the drop must produce.
constexpr int kRows = 100;
constexpr int kIRColumns = 3;
constexpr int kPhotoColumns = 2;
constexpr int kDropPairs = 100;

// Shared by both benchmarks: the photo used in every list cell and the folder of dropped files;
// ready only after all of them were written.
struct Scene {
    fs::path dir;
    std::u16string photo;
    fs::path dropFolder;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-reportlist-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        if (!wizardtest::RegisterTemplateServers()) {
            std::fprintf(stderr, "cannot register the servers\n");
            return;
        }
        try {
            photo = writePhoto(dir / "photo.bmp", 320, 240);
            dropFolder = dir / "drop";
            fs::create_directories(dropFolder);
            // Pair i is IR_(2i+1) and DC_(2i+2): i = 0 gives IR_0001.fff and DC_0002.bmp, i = 99
            // gives IR_0199.fff and DC_0200.bmp, so the 200 numbers run 1 to 200 with IR images
            // and photos alternating.
            for (int i = 0; i < kDropPairs; ++i) {
                char ir[32], dc[32];
                std::snprintf(ir, sizeof ir, "IR_%04d.fff", 2 * i + 1);
                std::snprintf(dc, sizeof dc, "DC_%04d.bmp", 2 * i + 2);
                // Only the comments are set, so every IR image has the synthesiser's default size
                // and the same content.
                fffsynth::Options options;
                options.comments = {{"Location", "Hall"}, {"Object", "Pump"}};
                if (!fffsynth::WriteFile((dropFolder / ir).string(), fffsynth::BuildFff(options)))
                    throw std::runtime_error("no image");
                writePhoto(dropFolder / dc, 64, 48);
            }
            ready = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "building the scene failed: %s\n", e.what());
        }
    }
    ~Scene()
    {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Writes a w x h BMP and returns its path as UTF-16; a failed stream write is not reported.
    static std::u16string writePhoto(const fs::path& file, int w, int h)
    {
        // A colour ramp.
        const std::vector<BYTE> bytes = picturetest::MakeBmp(w, h, [h](int x, int y) {
            // Red climbs with x and wraps every 200, blue falls from the bottom row: x = 0 on row
            // h - 1 gives RGB(40, 120, 200), and red stays within 40 to 239, blue within 51 to
            // 200.
            return RGB(40 + x % 200, 120, 200 - (h - 1 - y) % 150);
        });
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return win::Utf8ToWide(file.string());
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

// ---- redrawing ------------------------------------------------------------------------------

// A thumbnail as an image list of one 64 x 48 image, as the SDK's thumbnail becomes one.
HIMAGELIST MakeThumbnail(int shade)
{
    // Room for one image and no growth; ImageList_Add copies the bitmap, so it can be deleted
    // right after.
    const HIMAGELIST list = ImageList_Create(CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, ILC_COLOR24, 1, 0);
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy);
    ReleaseDC(nullptr, screen);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const HBRUSH brush = CreateSolidBrush(RGB(shade, 60, 255 - shade));
    const RECT all{0, 0, CIRImageItem::kThumbCx, CIRImageItem::kThumbCy};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // The bitmap is deselected from the memory DC before it is added to the list and deleted,
    // since GDI cannot delete an object still selected into a DC.
    SelectObject(dc, old);
    DeleteDC(dc);
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return list;
}

// A hidden owner-drawn report list over kRows hand-filled pages, a memory DC tall enough for every
// row, and one prepared DRAWITEMSTRUCT per row, so both passes draw the same cells into the same
// DC.
struct DrawScene {
    HWND parent = nullptr;
    HWND control = nullptr;
    CReportPageList list;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::vector<DRAWITEMSTRUCT> items;
    bool ready = false;

    explicit DrawScene(const Scene& s)
    {
        parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 420, 600, nullptr, nullptr, nullptr, nullptr);
        control = CreateWindowExW(0, WC_LISTVIEWW, u"",
                                  WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED,
                                  0, 0, 400, 600, parent, reinterpret_cast<HMENU>(203), nullptr, nullptr);
        if (!control) return;
        for (int r = 0; r < kRows; ++r) {
            auto page = std::make_unique<CReportPage>();
            for (int i = 0; i < kIRColumns; ++i) {
                auto item = std::make_unique<CIRImageItem>();
                // Shades vary per cell: row 3, column 2 gives (21 + 80) % 256 = 101.
                item->thumbnail = MakeThumbnail((r * 7 + i * 40) % 256);
                page->irImages.push_back(std::move(item));
            }
            for (int i = 0; i < kPhotoColumns; ++i) {
                page->photoPaths.push_back(s.photo);
                auto picture = std::make_unique<CPictureHolder>(CPictureHolder::kDropOnFailure);
                // Every photo cell loads the same file; one failed load leaves the scene not
                // ready.
                if (!picture->LoadFile(s.photo.c_str())) return;
                page->pictures.push_back(std::move(picture));
            }
            // The counts and created flag are set by hand to match the vectors just filled.
            page->numIR = kIRColumns;
            page->numPhotos = kPhotoColumns;
            page->created = true;
            list.rows.push_back(std::move(page));
        }
        list.rememberedRow = 10;
        if (!list.Attach(control)) return;
        list.SetupColumns(kIRColumns, kPhotoColumns, 0);
        const HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // Height kRows x kRowHeight + 40 holds every row rectangle below; width 400 matches the
        // control.
        bitmap = CreateCompatibleBitmap(screen, 400, kRows * CReportPageList::kRowHeight + 40);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        for (int r = 0; r < kRows; ++r) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_LISTVIEW;
            dis.itemID = static_cast<UINT>(r);
            dis.hwndItem = control;
            dis.hDC = dc;
            // Row r is placed at its absolute offset in the bitmap, not at the list's visible
            // position, so all 100 rows are drawn in full whatever the window shows.
            dis.rcItem = RECT{0, r * CReportPageList::kRowHeight, 400, (r + 1) * CReportPageList::kRowHeight};
            items.push_back(dis);
        }
        ready = true;
    }
    // The list is detached before the windows go, and the old bitmap is put back before the bitmap
    // and DC are deleted.
    ~DrawScene()
    {
        list.Detach();
        if (dc) {
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        if (parent) DestroyWindow(parent);
    }

    void DrawAll()
    {
        // DrawRow is called directly with the prepared structures, so no window message is
        // involved in the timing.
        for (const DRAWITEMSTRUCT& dis : items) list.DrawRow(dis);
    }

    // The same cells' thumbnails and pictures, drawn alone.
    void CellsAlone()
    {
        // Cells sit 74 pixels apart from x = 5: the second photo column's left edge is 74 x (3 +
        // 1) + 5 = 301, its rectangle ending at 365.
        for (int r = 0; r < kRows; ++r) {
            const CReportPage& page = *list.rows[static_cast<size_t>(r)];
            const int top = r * CReportPageList::kRowHeight + 5;
            for (int i = 0; i < kIRColumns; ++i)
                ImageList_Draw(page.irImages[static_cast<size_t>(i)]->thumbnail, 0, dc, 74 * i + 5, top, ILD_NORMAL);
            for (int i = 0; i < kPhotoColumns; ++i) {
                const int left = 74 * (kIRColumns + i) + 5;
                page.pictures[static_cast<size_t>(i)]->Render(dc, RECT{left, top, left + 64, top + 48},
                                                              CPictureHolder::kFit | CPictureHolder::kCentre);
            }
        }
    }
};

void BM_RedrawReportList(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    // Built per benchmark call and destroyed when the function returns.
    DrawScene scene(s);
    if (!scene.ready) {
        state.SkipWithError("the list could not be made");
        return;
    }
    state.counters["rows"] = kRows;
    // CellsAlone is the reference and DrawAll the measured pass.
    qelbench::MeasureBeside(state, [&] { scene.CellsAlone(); }, "ratio_to_cells_alone", 0, [&] { scene.DrawAll(); });
}

// ---- a folder dropped -------------------------------------------------------------------------

// A sheet on a template of one page with an IR place and a photo place, its page showing no
// window: what a drop on that page does runs as the page runs it.
class DropSheet : public CWizardSheet {
public:
    // One template page with one IR place and one empty photo path; imagePages keeps a plain
    // pointer while allPages owns the page, and moving the unique_ptr leaves that pointer valid.
    DropSheet()
    {
        auto page = std::make_unique<CTemplatePage>();
        page->irPlaces.resize(1);
        page->photoPaths.assign(1, u"");
        imagePages.push_back(page.get());
        allPages.push_back(std::move(page));
        templateName = u"bench.dot";
        TemplateList()->Init(Sdk(), nullptr, this);
    }
};

// An SDK image object of its own for the reference pass, with its DIB interface for thumbnails;
// dib stays null if creation or the query fails.
struct SdkAlone {
    CComPtr<IQelImage> image;
    CComPtr<IQelDib> dib;

    SdkAlone()
    {
        if (SUCCEEDED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage, reinterpret_cast<void**>(&image))) &&
            image)
            image->QueryInterface(IID_IQelDib, reinterpret_cast<void**>(&dib));
    }

    // Returns the SDK's error code, 0 on success, and -1 when the call itself failed; error starts
    // at -1 so a call that never writes it does not pass as success.
    LONG Open(const std::u16string& path) const
    {
        CComBSTR file(path);
        LONG error = -1;
        if (FAILED(image->OpenImgFile(file, &error))) return -1;
        return error;
    }
};

void BM_DropFolderOf200Images(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the scene could not be built");
        return;
    }
    DropSheet sheet;
    if (!sheet.Sdk()) {
        state.SkipWithError("no SDK object");
        return;
    }
    SdkAlone alone;
    if (!alone.dib) {
        state.SkipWithError("no SDK object");
        return;
    }
    std::vector<std::u16string> irs, photos;
    // Files ending in .fff go to irs and all others to photos; directory order is unspecified, so
    // neither list is sorted.
    for (const auto& entry : fs::directory_iterator(s.dropFolder)) {
        const std::u16string path = win::Utf8ToWide(entry.path().string());
        (entry.path().extension() == ".fff" ? irs : photos).push_back(path);
    }
    const std::u16string folder = win::Utf8ToWide(s.dropFolder.string());
    // One drop handle serves every iteration and is freed only after measuring.
    const HDROP drop = win::MakeDropHandle({folder}, POINT{0, 0});
    CTemplatePage& target = *sheet.imagePages[0];
    CInsertImgPage& page = sheet.InsertImgPage();
    state.counters["images"] = 2 * kDropPairs;

    const auto dropped = [&] {
        // Emptying the report list first makes each pass start alike; otherwise rows would pile up
        // and the count check would fail from the second pass on.
        sheet.ReportList().RemoveAll();
        CTemplatePageList& list = *sheet.TemplateList();
        if (!list.AcceptDrop(drop)) return false;
        list.ClassifyFiles(target);
        page.Distribute(target);
        if (sheet.ReportList().RowCount() != kDropPairs) {
            std::fprintf(stderr, "the drop made %d pages of %d\n", sheet.ReportList().RowCount(), kDropPairs);
            return false;
        }
        return true;
    };
    const auto sdkAlone = [&] {
        // Every file tried once to tell IR images from photos, every IR image opened for
        // its place with its thumbnail, every photo loaded as a picture.
        for (const auto& p : irs)
            if (alone.Open(p) != 0) return false;
        // Every photo must be refused by the SDK; one that opens with code 0 fails the pass.
        for (const auto& p : photos)
            if (alone.Open(p) == 0) return false;
        for (const auto& p : irs) {
            if (alone.Open(p) != 0) return false;
            LONG_PTR bitmap = 0;
            // The thumbnail comes back as a LONG_PTR holding an HBITMAP, deleted each time so GDI
            // objects do not build up over the iterations.
            if (FAILED(alone.dib->GetThumbNail(CIRImageItem::kThumbCx, CIRImageItem::kThumbCy, &bitmap)) || !bitmap)
                return false;
            DeleteObject(reinterpret_cast<HBITMAP>(bitmap));
        }
        for (const auto& p : photos) {
            // The holder is destroyed at the end of each iteration, so loaded pictures do not
            // accumulate.
            CPictureHolder picture(CPictureHolder::kDropOnFailure);
            if (!picture.LoadFile(p.c_str())) return false;
        }
        return true;
    };
    qelbench::MeasureBeside(state, sdkAlone, "ratio_to_sdk_alone", 0, dropped);
    GlobalFree(drop);
}

// The && means the second bound is registered only if the first SetBound returns true.
const bool kBounded =
    qelbench::SetBound("BM_RedrawReportList", 1.3, "the cells' ImageList_Draw and IPicture::Render alone") &&
    qelbench::SetBound("BM_DropFolderOf200Images", 1.3, "the SDK opens, thumbnails and picture loads alone");

}  // namespace

BENCHMARK(BM_RedrawReportList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropFolderOf200Images)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
