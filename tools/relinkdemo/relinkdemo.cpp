// qelrelinkdemo <folder>: report documents made with the add-in and opened again. For each
// demo scene a document of the word processor's stand-in, with the add-in connected, gets
// by the toolbar's buttons an IR viewer (the scene opened in it), a spot clicked on it and
// a box dragged by a scripted mouse, the viewer's result table and a result field (its
// contents chosen in the field's dialog), a profile and a histogram joined to the viewer.
// The controls' identifiers are listed, the report is saved as relink-<scene>.doc, closed
// and opened again: the add-in relinks it, and the new identifiers are listed beside the
// old ones. The reopened report is printed to relink-<scene>.pdf. Last, the add-in's About
// dialog and its component versions are drawn to relink-about.png and
// relink-versions.png. Needs the SDK, the dialog manager, the table manager and
// QelGraphics registered, as `make demo` leaves them.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AddInSession.h"
#include "CommandDispatch.h"
#include "DemoControls.h"
#include "DemoScenes.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "SmallDialogs.h"
#include "com/atl.h"
#include "ole/oleidl.h"
#include "om/Objects.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"
#include "word/wrappers.h"

namespace {

namespace fs = std::filesystem;
using namespace Word;
using qeldemo::Check;
using qeldemo::Failed;
using qeldemo::Mouse;
using qeldemo::Pump;

HWND WindowOf(IUnknown* control)
{
    CComQIPtr<IOleWindow> window{control};
    HWND hwnd = nullptr;
    if (!window || FAILED(window->GetWindow(&hwnd)) || !hwnd) throw Failed("a control has no window");
    return hwnd;
}

template <class I>
CComPtr<I> Find(const _DocumentPtr& doc)
{
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        CComPtr<IDispatch> object = shapes.Item(i).GetOLEFormat().GetObject();
        CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
        if (control) return CComPtr<I>(control.p);
    }
    throw Failed("the report lacks a control");
}

long FirstViewerShape(const _DocumentPtr& doc)
{
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        CComPtr<IDispatch> object = shapes.Item(i).GetOLEFormat().GetObject();
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(object.p)};
        if (viewer) return i;
    }
    throw Failed("the report has no viewer");
}

// The identifiers a report's controls carry, and its table manager's tables and fields.
struct Identifiers {
    LONG viewer = 0, profile = 0, profileFollows = 0, histogram = 0, histogramFollows = 0;
    std::vector<LONG> tables;

    std::string Text() const
    {
        std::string t = "viewer " + std::to_string(viewer) + ", profile " + std::to_string(profile) + " (follows " +
                        std::to_string(profileFollows) + "), histogram " + std::to_string(histogram) + " (follows " +
                        std::to_string(histogramFollows) + "), table and field";
        for (LONG id : tables) {
            t += ' ';
            t += std::to_string(id);
        }
        return t;
    }
};

Identifiers IdentifiersOf(const _DocumentPtr& doc)
{
    Identifiers ids;
    CComPtr<IQelIRViewer3> viewer = Find<IQelIRViewer3>(doc);
    CComPtr<IQelProfile3> profile = Find<IQelProfile3>(doc);
    CComPtr<IQelHistogram3> histogram = Find<IQelHistogram3>(doc);
    Check(viewer->get_IRIdentifier(&ids.viewer), "the viewer's identifier");
    Check(profile->get_Identifier(&ids.profile), "the profile's identifier");
    Check(profile->get_IRIdentifier(&ids.profileFollows), "the profile's viewer");
    Check(histogram->get_Identifier(&ids.histogram), "the histogram's identifier");
    Check(histogram->get_IRIdentifier(&ids.histogramFollows), "the histogram's viewer");
    CComPtr<IUnknown> manager;
    Check(viewer->get_IQelTableMgr(&manager), "the viewer's table manager");
    CComQIPtr<IQelTableManager> tables{manager.p};
    if (!tables) throw Failed("the table manager's interface");
    LONG n = 0;
    Check(tables->GetNumOfTables(&n), "the number of tables");
    for (LONG i = 1; i <= n; ++i) {
        LONG id = 0;
        Check(tables->GetTableID(i, &id), "a table's identifier");
        ids.tables.push_back(id);
    }
    return ids;
}

class Demo {
public:
    explicit Demo(const fs::path& folder) : folder_(folder) {}

    void Report(const qeldemo::Scene& scene)
    {
        const std::string stem = "relink-" + fs::path(scene.file).stem().string();
        const fs::path image = folder_ / (stem + ".fff");
        if (!fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene.options)))
            throw Failed("the scene cannot be written to " + image.string());

        _DocumentPtr doc = session_.app().GetDocuments().Add();
        doc.Range(CComVariant(0), CComVariant(0))
            .PutText(u"Thermal inspection: " + win::Utf8ToWide(scene.what) + u"\r");
        session_.ClickText(doc);
        session_.Click(u"TavTbViewer");
        CComPtr<IQelIRViewer3> viewer = Find<IQelIRViewer3>(doc);
        CComPtr<IUnknown> imageUnknown;
        Check(viewer->get_IQelImage(&imageUnknown), "the viewer's image");
        CComQIPtr<IQelImage> img{static_cast<IUnknown*>(imageUnknown.p)};
        if (!img) throw Failed("the viewer's image interface");
        LONG error = 0;
        Check(img->OpenImgFile(CComBSTR(win::Utf8ToWide(image.string())), &error), error, "opening the scene");
        Pump();

        // The viewer clicked, its spot tool and box tool chosen on the toolbar.
        Check(session_.test()->FocusControl(doc.GetInlineShapes().Item(FirstViewerShape(doc)).GetInterfacePtr()),
              "clicking the viewer");
        Mouse mouse(WindowOf(viewer));
        session_.Click(u"TavTbSpot");
        mouse.Click(mouse.At(0.5, 0.5));
        session_.Click(u"TavTbArea");
        mouse.Drag(mouse.At(0.1, 0.12), mouse.At(0.35, 0.4));
        session_.Click(u"TavTbSelect");

        session_.ClickText(doc);
        session_.Click(u"TavTbTable");
        session_.ClickText(doc);
        session_.ClickSpotField();
        session_.ClickText(doc);
        session_.Click(u"TavTbProfile");
        session_.ClickText(doc);
        session_.Click(u"TavTbHistogram");
        const Identifiers before = IdentifiersOf(doc);
        std::printf("%s: %s\n  made:     %s\n", scene.file, scene.what, before.Text().c_str());

        const fs::path saved = folder_ / (stem + ".doc");
        std::error_code ec;
        fs::remove(saved, ec);
        doc.SaveAs(win::Utf8ToWide(saved.string()));
        viewer.Release();
        img.Release();
        imageUnknown.Release();
        doc.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));

        // Opened again, the report is relinked by the add-in.
        doc = session_.app().GetDocuments().Open(win::Utf8ToWide(saved.string()));
        const Identifiers after = IdentifiersOf(doc);
        std::printf("  reopened: %s\n", after.Text().c_str());
        if (after.viewer == before.viewer || after.profile == before.profile || after.histogram == before.histogram)
            throw Failed("the reopened report kept an identifier");
        if (after.profileFollows != after.viewer || after.histogramFollows != after.viewer)
            throw Failed("a graph of the reopened report follows another viewer");

        const fs::path pdf = folder_ / (stem + ".pdf");
        CComVariant background(false), output(CComBSTR(win::Utf8ToWide(pdf.string()))), toFile(false);
        Check(doc->PrintOut(&background, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, &toFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              "printing");
        std::printf("  saved to %s, printed to %s\n", saved.string().c_str(), pdf.string().c_str());
        doc.Close(CComVariant(static_cast<int>(wdDoNotSaveChanges)));
        Pump();
    }

    // About, and the component versions it opens, each drawn as it shows.
    void AboutAndVersions()
    {
        std::string failure;
        const auto draw = [&](win::ui::Dialog& d, const char* name) {
            const fs::path png = folder_ / name;
            UpdateWindow(d.hwnd());
            if (FAILED(win::WriteWindowPng(d.hwnd(), win::Utf8ToWide(png.string()).c_str())))
                failure = "drawing " + png.string();
            else
                std::printf("  %s\n", png.string().c_str());
        };
        win::ui::Script script;
        script.dialog(IDD_ABOUT, [&](win::ui::Dialog& d) {
            draw(d, "relink-about.png");
            d.click(IDC_ABOUT_VERSIONS);
            d.click(IDOK);
        });
        script.dialog(IDD_VERSIONS, [&](win::ui::Dialog& d) {
            draw(d, "relink-versions.png");
            d.click(IDOK);
        });
        std::puts("the add-in's About and its component versions:");
        session_.object()->ExecCommand(tavaddin::CMD_ABOUT);
        if (!failure.empty()) throw Failed(failure);
        if (script.stepsLeft() != 0) throw Failed("About or its versions did not open");
    }

private:
    fs::path folder_;
    qeldemo::AddInSession session_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qelrelinkdemo <folder>\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    CoInitialize(nullptr);
    int result = 0;
    try {
        Demo demo(folder);
        for (const qeldemo::Scene& scene : qeldemo::DemoScenes()) demo.Report(scene);
        demo.AboutAndVersions();
    } catch (const Failed& f) {
        std::fprintf(stderr, "qelrelinkdemo: %s\n", f.what().c_str());
        result = 1;
    } catch (const _com_error& e) {
        std::fprintf(stderr, "qelrelinkdemo: a word processor call failed (0x%08X)\n",
                     static_cast<unsigned>(e.Error()));
        result = 1;
    }
    CoUninitialize();
    return result;
}
