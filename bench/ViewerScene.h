// What the viewer's benchmarks share: a memory DC to draw into, and a viewer made in a
// registry of the run's own, holding a synthetic 640 x 480 image or sequence at its size.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchCanvas.h"
#include "FffSynth.h"
#include "QelIRViewer.h"
#include "com/bstr.h"
#include "com/object.h"
#include "ole/site.h"
#include "win/gdi.h"
#include "win/text.h"

namespace viewerbench {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

using Canvas = qelbench::Canvas;

inline std::filesystem::path ProgramFolder()
{
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::filesystem::path(std::string(buffer, static_cast<size_t>(n))).parent_path()
                 : std::filesystem::current_path();
}

// The servers registered by regsvr32 into a registry in a temporary folder, a viewer made
// and showing a kWidth x kHeight image of `frames` frames at kWidth x kHeight pixels; `ok`
// tells whether all of it worked (what did not is written to stderr under `name`).
struct ViewerScene {
    std::filesystem::path dir;
    com::Object<CQelIRViewer>* viewer = nullptr;
    CComQIPtr<IQelImage> image;
    CComQIPtr<IQelGUI> gui;
    bool ok = false;

    ViewerScene(const char* name, int frames)
    {
        namespace fs = std::filesystem;
        std::string pattern = std::string("/tmp/qel-") + name + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        const fs::path bin = ProgramFolder();
        for (const char* server : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so"}) {
            const std::string command = (bin / "regsvr32").string() + " /s " + (bin / server).string();
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "%s: regsvr32 could not register %s\n", name, server);
                return;
            }
        }
        if (FAILED(com::Object<CQelIRViewer>::CreateInstance(&viewer))) {
            std::fprintf(stderr, "%s: the viewer could not be made\n", name);
            return;
        }
        viewer->AddRef();

        fffsynth::Options options;
        options.width = kWidth;
        options.height = kHeight;
        options.frames = frames;
        const fs::path file = dir / "scene.fff";
        if (!fffsynth::WriteFile(file.string(), fffsynth::BuildFff(options))) return;
        CComPtr<IUnknown> unknown;
        if (FAILED(viewer->get_IQelImage(&unknown))) return;
        image = unknown.p;
        gui = unknown.p;
        LONG error = 0;
        CComBSTR path(win::Utf8ToWide(file.string()));
        if (!image || !gui || FAILED(image->OpenImgFile(path, &error)) || error != 0) {
            std::fprintf(stderr, "%s: the SDK could not open the image (%ld)\n", name, static_cast<long>(error));
            return;
        }
        SIZEL extent{ole::PixelsToHimetric(kWidth), ole::PixelsToHimetric(kHeight)};
        ok = SUCCEEDED(static_cast<IOleObject*>(viewer)->SetExtent(DVASPECT_CONTENT, &extent));
    }
    ~ViewerScene()
    {
        image.Release();
        gui.Release();
        if (viewer) viewer->Release();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    ViewerScene(const ViewerScene&) = delete;
    ViewerScene& operator=(const ViewerScene&) = delete;

    IViewObject* View() const { return static_cast<IViewObjectEx*>(viewer); }
    IDataObject* Data() const { return static_cast<IDataObject*>(viewer); }
};

}  // namespace viewerbench
