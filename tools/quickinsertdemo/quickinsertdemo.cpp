// quickinsertdemo <folder>: Quick Insert as a user meets it. The add-in connects to a new
// word processor (its first start writes the five default layouts), the default layout is
// inserted into a new document, a demo image is opened in its viewer, which fills the
// profile, the histogram and the result table, and a JPEG photo in its photo control; the
// document is printed to quickinsert.pdf. Then the layout editor is opened on the same
// layouts by a scripted user and its first page drawn to dialogs-quickinsert.png. Needs
// the SDK, the dialog manager, the table manager and QelGraphics registered, as `make demo`
// leaves them.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DemoControls.h"
#include "DemoPhoto.h"
#include "DemoScenes.h"
#include "FffSynth.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "QuickInsert.h"
#include "TavWordAddinObject.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "win/module.h"
#include "win/text.h"
#include "win/uiscript.h"
#include "win/window.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;

namespace {

namespace fs = std::filesystem;
using namespace Word;
using qeldemo::Check;
using qeldemo::Failed;
using qeldemo::Pump;

// Returns the first inline shape whose OLE ProgID equals progId and whose object answers iid. Word
// collections count from 1. A shape with a matching ProgID but without the interface is skipped,
// and Failed is thrown when none fits.
template <class Interface>
CComPtr<Interface> ControlOf(const _DocumentPtr& doc, std::u16string_view progId, const IID& iid)
{
    InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        InlineShapePtr shape = shapes.Item(i);
        if (shape.GetOLEFormat().GetProgID() != progId) continue;
        CComPtr<IDispatch> object = shape.GetOLEFormat().GetObject();
        CComPtr<Interface> control;
        if (object && SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&control)))) return control;
    }
    throw Failed("the layout holds no " + win::WideToUtf8(std::u16string(progId)));
}

// Returns the first scene with at most one frame, which skips sequences. The reference points into
// scenes, which main keeps alive while the reference is in use.
const qeldemo::Scene& StillScene(const std::vector<qeldemo::Scene>& scenes)
{
    for (const qeldemo::Scene& scene : scenes)
        if (scene.options.frames <= 1) return scene;
    throw Failed("the demo has no still image");
}

void InsertAndPrint(const fs::path& folder, const fs::path& image)
{
    _ApplicationPtr app;
    Check(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)), 0, "starting the word processor");
    CComPtr<ITavWordAddinObject> addIn;
    // The add-in is made in-process from its class, not through the registry.
    Check(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject, reinterpret_cast<void**>(&addIn)),
          0, "making the add-in");
    // The static_cast is valid because the object was just made as CTavWordAddinObject. The
    // concrete pointer is needed for OnConnection, QuickInsert and OnDisconnection.
    auto* object = static_cast<CTavWordAddinObject*>(addIn.p);
    SAFEARRAY* custom = nullptr;
    Check(object->OnConnection(app.GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom), 0,
          "connecting the add-in");
    _DocumentPtr doc = app.GetDocuments().Add();
    Check(static_cast<word::DocObj*>(doc.GetInterfacePtr())->displayControls(), 0, "showing the controls");
    doc.GetContent().PutText(u"Quick Insert of the default layout:\r");
    // The content ends with a paragraph mark, so End - 1 puts the caret on the empty paragraph
    // after the heading line, and the layout goes there.
    const long end = doc.GetContent().GetEnd() - 1;
    app.GetSelection().SetRange(end, end);

    QuickInsert(object, 1);
    // Pump runs pending messages so that the inserted controls have loaded before the tables and
    // shapes are counted.
    Pump();
    const long tables = doc.GetTables().GetCount();
    const long shapes = doc.GetInlineShapes().GetCount();
    std::printf("quick insert: layout \"QI1\" gave %ld tables and %ld controls\n", tables, shapes);
    // The expected counts: 2 tables and 4 inline controls.
    if (tables != 2 || shapes != 4) throw Failed("the default layout is a 2 x 2 table of 4 controls and a result table");

    CComPtr<IQelIRViewer3> viewer = ControlOf<IQelIRViewer3>(doc, u"QelGraphics.QelIRViewer.1", IID_IQelIRViewer3);
    CComPtr<IUnknown> unknown;
    // The viewer hands out its image only as IUnknown, so it is queried for IQelImage.
    Check(viewer->get_IQelImage(&unknown), 0, "the viewer's image");
    CComQIPtr<IQelImage> qelImage{unknown.p};
    if (!qelImage) throw Failed("the viewer's image lacks its interface");
    LONG error = 0;
    Check(qelImage->OpenImgFile(CComBSTR(win::Utf8ToWide(image.string())), &error), error, "opening the image");
    Pump();
    const fs::path jpeg = folder / "quickinsert-photo.jpg";
    // The photo file is written before the photo control is asked to open it.
    qeldemo::WriteLampPhoto(jpeg);
    CComPtr<IQelPhoto3> photo = ControlOf<IQelPhoto3>(doc, u"QelGraphics.QelPhoto.1", IID_IQelPhoto3);
    Check(photo->OpenPhoto(CComBSTR(win::Utf8ToWide(jpeg.string())), &error), error, "opening the photo");
    Pump();
    std::printf("  %s in the viewer, %s in the photo\n", image.filename().string().c_str(),
                jpeg.filename().string().c_str());

    const fs::path pdf = folder / "quickinsert.pdf";
    // In Word's PrintOut order these are Background (false), OutputFileName (the PDF) and
    // PrintToFile (false); every nullptr leaves an argument out.
    CComVariant background(false), output(CComBSTR(win::Utf8ToWide(pdf.string()))), toFile(false);
    Check(doc->PrintOut(&background, nullptr, nullptr, &output, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &toFile, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
          0, "printing");
    std::printf("  printed to %s\n", pdf.string().c_str());

    // Control and image pointers are released before the add-in disconnects, and the add-in is
    // released before the document closes and Word quits, so no reference to a control outlives
    // its document.
    photo.Release();
    qelImage.Release();
    unknown.Release();
    viewer.Release();
    object->OnDisconnection(ext_dm_HostShutdown, &custom);
    addIn.Release();
    doc.Close(CComVariant(0));
    app.Quit(CComVariant(0));
}

void DrawEditor(const fs::path& folder)
{
    // The layout editor's dialogs are built from this library's resources, so it must stay loaded
    // until the sheet is gone.
    const HMODULE resources = LoadLibraryW(u"TavResources.dll");
    if (!resources) throw Failed("TavResources cannot be loaded");
    const fs::path png = folder / "dialogs-quickinsert.png";
    std::string failure;
    HRESULT drawn = E_FAIL;
    {
        win::ui::Script script;
        // Only the last failure message is kept.
        script.setFailureHandler([&](const std::string& message) { failure = message; });
        // The sheet handler is registered before DoModal, which blocks until the handler's cancel
        // closes the sheet.
        script.sheet([&](win::ui::Sheet& sheet) {
            // UpdateWindow forces any pending paint, so the capture shows the finished first page.
            UpdateWindow(sheet.hwnd());
            drawn = win::WriteWindowPng(sheet.hwnd(), win::Utf8ToWide(png.string()).c_str());
            sheet.cancel();
        });
        CQITemplateSheet sheet(resources);
        sheet.AddPages();
        // The enclosing block ends before FreeLibrary, so the sheet and the script are destroyed
        // while the resources are still loaded.
        sheet.DoModal(nullptr);
    }
    FreeLibrary(resources);
    // A script failure is reported ahead of a failed capture.
    if (!failure.empty()) throw Failed("the layout editor: " + failure);
    Check(drawn, 0, "drawing the layout editor");
    std::printf("layout editor: its first page drawn to %s\n", png.string().c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quickinsertdemo <folder>\n");
        // A usage error returns 2; every other failure returns 1.
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    // ec is not checked; if the folder cannot be made, writing the image fails next and is
    // reported as Failed.
    fs::create_directories(folder, ec);
    CoInitialize(nullptr);
    int result = 0;
    try {
        const std::vector<qeldemo::Scene> scenes = qeldemo::DemoScenes();
        const qeldemo::Scene& scene = StillScene(scenes);
        const fs::path image = folder / (std::string("quickinsert-") + scene.file);
        if (!fffsynth::WriteFile(image.string(), fffsynth::BuildFff(scene.options)))
            throw Failed("the image cannot be written to " + image.string());
        InsertAndPrint(folder, image);
        DrawEditor(folder);
    } catch (const Failed& f) {
        std::fprintf(stderr, "quickinsertdemo: %s\n", f.what().c_str());
        result = 1;
    } catch (const _com_error& e) {
        std::fprintf(stderr, "quickinsertdemo: a word processor call failed (0x%08X)\n",
                     static_cast<unsigned>(e.Error()));
        result = 1;
    }
    CoUninitialize();
    return result;
}
