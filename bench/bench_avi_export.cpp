// The AVI export of a 10-image sequence (160 x 120, uncompressed) through the wizard's
// export and the real AVI writer, against rendering the same 11 frames with GetBitmap and
// deleting them. The servers are registered into a registry of the run's own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "AviResources.h"
#include "AviWizardSheet.h"
#include "BenchSupport.h"
#include "FffSynth.h"
#include "com/bstr.h"
#include "com/combase.h"
#include "win/module.h"
#include "win/text.h"

AVIWIZARD_DEFINE_RESOURCE_TABLE()

namespace {

namespace fs = std::filesystem;

// Loads the module and runs its DllRegisterServer; false if the load fails, the export is missing
// or the call returns a failure code.
bool Register(const fs::path& module)
{
    using Proc = HRESULT (*)();
    HMODULE lib = LoadLibraryW(win::Utf8ToWide(module.string()).c_str());
    auto reg = lib ? reinterpret_cast<Proc>(GetProcAddress(lib, "DllRegisterServer")) : nullptr;
    return reg && SUCCEEDED(reg());
}

struct Scene {
    fs::path dir;
    CComPtr<IQelImage3> image;
    CComPtr<IQelDib3> dib;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-avi-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder.
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // Set before CoInitialize and the registrations, so the servers land in this run's
        // registry under the temporary folder.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        CoInitialize(nullptr);
        char self[4096] = "";
        // readlink does not terminate the text, so the string is built from the n bytes returned;
        // one byte of the buffer is held back.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return;
        const fs::path bin = fs::path(std::string(self, static_cast<size_t>(n))).parent_path();
        // Both modules are taken from the folder of this benchmark's executable.
        if (!Register(bin / "QELSDK.so") || !Register(bin / "AviWriter.so")) {
            std::fprintf(stderr, "cannot register the SDK and the AVI writer\n");
            return;
        }
        fffsynth::Options o;
        o.width = 160;
        o.height = 120;
        o.frames = 10;
        o.pattern = fffsynth::Pattern::HotSpot;
        const fs::path seq = dir / "sequence.fff";
        if (!fffsynth::WriteFile(seq.string(), fffsynth::BuildFff(o))) return;
        if (FAILED(CoCreateInstance(CLSID_QelIRSDK, nullptr, CLSCTX_ALL, IID_IQelImage3,
                                    reinterpret_cast<void**>(&image))) ||
            !image)
            return;
        image->QueryInterface(IID_IQelDib3, reinterpret_cast<void**>(&dib));
        CComBSTR path(win::Utf8ToWide(seq.string()).c_str());
        LONG error = -1;
        // ready stays false unless the DIB interface was found and the file opened with error 0;
        // the benchmark then skips.
        ready = dib && SUCCEEDED(image->OpenImgFile(path, &error)) && error == 0;
    }
    ~Scene()
    {
        image.Release();
        dib.Release();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(dir, ec);
    }

    // The 11 frames the export hands over, rendered and deleted.
    bool RenderFrames() const
    {
        LONG error = 0;
        image->MoveFirst(&error);
        // Frames 0 and 1 both render the first image; the moves after frames 1 to 9 reach the
        // tenth image by frame 10, giving 11 renders of 10 images.
        for (int frame = 0; frame < 11; ++frame) {
            LONG_PTR h = 0;
            if (FAILED(dib->GetBitmap(7, 0, &h)) || !h) return false;
            DeleteObject(reinterpret_cast<HBITMAP>(h));
            if (frame >= 1 && frame < 10) image->MoveNext(&error);
        }
        // Rewound so the next pass, or the export, starts from the first image.
        image->MoveFirst(&error);
        return true;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_AviExport10Images(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the sequence could not be opened");
        return;
    }
    CAviWizardSheet sheet(static_cast<HMODULE>(nullptr));
    sheet.image = s.image;
    sheet.dib = s.dib;
    sheet.imageCount = 10;
    sheet.checkOutput = false;
    sheet.outputPath = win::Utf8ToWide((s.dir / "bench.avi").string());
    // Both passes report success as a bool, and no byte count is given.
    qelbench::MeasureBeside(
        state, [&] { return s.RenderFrames(); }, "ratio_to_render_11_frames", 0, [&] { return sheet.ExportAvi(); });
}

const bool kBounded =
    qelbench::SetBound("BM_AviExport10Images", 1.5, "rendering the 11 frames with GetBitmap(7, 0) and deleting them");

}  // namespace

BENCHMARK(BM_AviExport10Images)->Unit(benchmark::kMillisecond);

QEL_BENCH_MAIN()
