// The walk over a document's controls (CEmbeddedCtrlEnum, every kind asked for) in a
// document of 2,000 inline shapes, beside the same walk over 1,000: half of the shapes are
// pictures, the others the platform's fake control standing in for the four display
// controls, with a foreign object now and then, and a few floating controls. The walk
// must stay linear: at most 2.2 times the walk over half as many shapes.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "EmbeddedCtrl.h"
#include "FakeDisplayControls.h"
#include "om/Objects.h"
#include "win/module.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;

// A picture, a display control, a picture, another kind or a foreign object, ...
const char16_t* const kControlCycle[] = {kViewerProgId, kProfileProgId, faketest::kFakeControlProgId,
                                          kHistogramProgId, kPhotoProgId};

struct Scene {
    fs::path dir;
    Word::_ApplicationPtr app;
    Word::_DocumentPtr small;
    Word::_DocumentPtr large;
    long smallControls = 0;
    long largeControls = 0;
    bool ready = false;

    Scene()
    {
        std::string pattern = (fs::temp_directory_path() / "qel-bench-embedded-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        // The benchmark's own registry, never the user's.
        setenv("QEL_REGISTRY", (dir / "registry").c_str(), 1);
        if (!registerFakeControl()) return;
        writePicture();
        try {
            Word::CheckHr(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app)));
            small = hiddenDocument(1000, smallControls);
            large = hiddenDocument(2000, largeControls);
            ready = true;
        } catch (const _com_error& e) {
            std::fprintf(stderr, "building the documents failed: 0x%08X\n", static_cast<unsigned>(e.Error()));
        }
    }
    ~Scene()
    {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    bool registerFakeControl()
    {
        const fs::path module = fs::read_symlink("/proc/self/exe").parent_path() / "OleFakeControl.so";
        HMODULE h = LoadLibraryW(win::Utf8ToWide(module.string()).c_str());
        if (!h) {
            std::fprintf(stderr, "cannot load %s\n", module.c_str());
            return false;
        }
        auto reg = reinterpret_cast<DllRegisterServerProc>(GetProcAddress(h, "DllRegisterServer"));
        const bool ok = reg && SUCCEEDED(reg()) &&
                        SUCCEEDED(embeddedtest::MapProgIdsToFakeControl(
                            {kViewerProgId, kProfileProgId, kHistogramProgId, kPhotoProgId}));
        if (!ok) std::fprintf(stderr, "cannot register the fake control\n");
        return ok;
    }

    void writePicture() const
    {
        std::vector<char> bmp(54 + 8, 0);
        bmp[0] = 'B';
        bmp[1] = 'M';
        bmp[18] = 2;
        bmp[22] = 1;
        bmp[10] = 54;  // a whole 2 x 1 24-bit BMP: the picture is read to size it
        bmp[14] = 40;
        bmp[26] = 1;
        bmp[28] = 24;
        std::ofstream(dir / "p.bmp", std::ios::binary).write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
    }

    // A document never displayed (its controls stay windowless) with `shapes` inline
    // shapes and five floating controls; `controls` counts the display controls in it.
    Word::_DocumentPtr hiddenDocument(int shapes, long& controls) const
    {
        Word::_DocumentPtr doc = app.GetDocuments().Add(Word::vtMissing(), Word::vtMissing(), Word::vtMissing(),
                                                        CComVariant(false));
        Word::InlineShapesPtr inlineShapes = doc.GetInlineShapes();
        const std::u16string picture = win::Utf8ToWide((dir / "p.bmp").string());
        controls = 0;
        for (int i = 0; i < shapes; ++i) {
            const long end = doc.GetContent().GetEnd() - 1;
            Word::RangePtr at = doc.Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end)));
            const CComVariant where(static_cast<IDispatch*>(at.GetInterfacePtr()));
            if (i % 2 == 0) {
                inlineShapes.AddPicture(picture, where);
                continue;
            }
            const char16_t* progId = kControlCycle[(i / 2) % std::size(kControlCycle)];
            inlineShapes.AddOLEControl(progId, where);
            if (progId != faketest::kFakeControlProgId) ++controls;
        }
        for (int i = 0; i < 5; ++i) doc.GetShapes().AddOLEControl(kViewerProgId, 10.0f * i, 10.0f, -1, -1);
        controls += 5;
        return doc;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

// One walk over every display control of the document; false (reported) when it does not
// find them all.
bool WalkAll(Word::_Document* doc, long expected)
{
    CEmbeddedCtrlEnum walk;
    long found = 0;
    for (CEmbeddedCtrl* c = walk.First(doc, nullptr, kAllCtlKinds); c; c = walk.Next()) ++found;
    if (found == expected) return true;
    std::fprintf(stderr, "the walk found %ld controls of %ld\n", found, expected);
    return false;
}

void BM_EmbeddedCtrlWalk2000(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ready) {
        state.SkipWithError("the documents could not be built");
        return;
    }
    state.counters["shapes"] = 2000;
    qelbench::MeasureBeside(
        state, [&] { return WalkAll(s.small.GetInterfacePtr(), s.smallControls); }, "ratio_to_walk_1000", 0,
        [&] { return WalkAll(s.large.GetInterfacePtr(), s.largeControls); });
}

const bool kBounded =
    qelbench::SetBound("BM_EmbeddedCtrlWalk2000", 2.2, "the same walk over 1,000 inline shapes");

}  // namespace

BENCHMARK(BM_EmbeddedCtrlWalk2000);

QEL_BENCH_MAIN()
