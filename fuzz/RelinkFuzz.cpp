// Report documents as the add-in meets them: the bytes are a document file opened in the
// word processor's stand-in with the add-in connected and the real display controls and
// table manager registered. A marked document is relinked as it opens; then the user
// right-clicks into it and saves it, and it is closed. Whatever the file holds, the open
// either refuses it (WDE_BAD_FILE) or the add-in ends each step with its busy flag clear
// and its bars enabled. Seeds are reports the stand-in saved: marked and unmarked, with a
// copied viewer, and the stand-in's plain documents.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSupport.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "TavWordAddinObject.h"
#include "WordFuzz.h"
#include "WordSession.h"
#include "com/atl.h"
#include "om/Objects.h"
#include "win/module.h"
#include "win/text.h"
#include "word/wrappers.h"

namespace qelfuzz {

namespace {

using namespace Word;

[[noreturn]] void Finding(const std::string& what)
{
    std::fprintf(stderr, "relink fuzz finding: %s\n", what.c_str());
    std::abort();
}

using RegisterProc = HRESULT (*)();

// Registered from the program's folder and kept loaded: a module freed between inputs
// would take its coverage counters with it.
bool RegisterServers()
{
    static const bool registered = [] {
        const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        for (const char* module : {"QELSDK.so", "QelIRDlgMgr.so", "QelTables.so", "QelGraphics.so"}) {
            HMODULE h = LoadLibraryW(win::Utf8ToWide((bin / module).string()).c_str());
            auto reg = h ? reinterpret_cast<RegisterProc>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
            if (!reg || FAILED(reg())) return false;
        }
        return true;
    }();
    return registered;
}

Bytes ReadBytes(const std::u16string& path)
{
    std::ifstream in(win::WideToUtf8(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class I>
CComPtr<I> LastControl(const _DocumentPtr& doc)
{
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    CComPtr<IDispatch> object = shapes.Item(shapes.GetCount()).GetOLEFormat().GetObject();
    CComQIPtr<I> control{static_cast<IUnknown*>(object.p)};
    return CComPtr<I>(control.p);
}

// A report page: a viewer with a profile and a histogram following it, a photo, and two
// of the viewer's result tables.
void ReportPage(wordtest::WordSession& w)
{
    w.paragraph(u"Page").control(u"QelGraphics.QelIRViewer.1");
    CComPtr<IQelIRViewer3> viewer = LastControl<IQelIRViewer3>(w.doc());
    LONG id = 0;
    CheckHr(viewer->get_IRIdentifier(&id));
    w.control(u"QelGraphics.QelProfile.1");
    CComPtr<IQelProfile3> profile = LastControl<IQelProfile3>(w.doc());
    CheckHr(profile->put_IRIdentifier(id));
    w.control(u"QelGraphics.QelHistogram.1");
    CComPtr<IQelHistogram3> histogram = LastControl<IQelHistogram3>(w.doc());
    CheckHr(histogram->put_IRIdentifier(id));
    w.control(u"QelGraphics.QelPhoto.1").paragraph();
    CComPtr<IUnknown> manager;
    CheckHr(viewer->get_IQelTableMgr(&manager));
    CComQIPtr<IQelTableManager3> tables{manager.p};
    if (!tables) CheckHr(E_NOINTERFACE);
    for (int table = 0; table < 2; ++table) {
        const long end = w.length() - 1;
        w.app().GetSelection().SetRange(end, end);
        LONG made = 0;
        CheckHr(tables->AddWordTable(viewer, &made));
    }
    w.pageBreak();
}

Bytes SavedReport(wordtest::WordSession& w, const std::string& name)
{
    const std::u16string path = ScratchFile(name, {});
    w.doc().SaveAs(path);
    return ReadBytes(path);
}

// The word processor with the add-in connected, kept from input to input.
struct Host {
    _ApplicationPtr app;
    CComPtr<ITavWordAddinObject> addIn;
    CTavWordAddinObject* object = nullptr;
    SAFEARRAY* custom = nullptr;
    CComPtr<IWordStandInTest> test;

    Host()
    {
        if (!RegisterServers()) Finding("the controls' servers could not be registered");
        CheckHr(word::CreateApplication(IID__Application, reinterpret_cast<void**>(&app)));
        CheckHr(app->QueryInterface(IID_IWordStandInTest, reinterpret_cast<void**>(&test)));
        CheckHr(test->SetMeasurer(6.0f));
        CheckHr(com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                  reinterpret_cast<void**>(&addIn)));
        object = static_cast<CTavWordAddinObject*>(addIn.p);
        CheckHr(object->OnConnection(app.GetInterfacePtr(), AddInDesignerObjects::ext_cm_AfterStartup, nullptr,
                                     &custom));
    }
};

Host& TheHost()
{
    static Host host;
    return host;
}

void ExpectIdle(const Host& host, const char* after)
{
    if (host.object->IsBusy()) Finding(std::string("the add-in stayed busy after ") + after);
    if (host.object->Bars().IsBusy()) Finding(std::string("the bars stayed disabled after ") + after);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    if (!RegisterServers()) Finding("the controls' servers could not be registered");
    {
        wordtest::WordSession w;
        ReportPage(w);
        const Bytes plain = SavedReport(w, "plain.doc");
        seeds.Add("report-unmarked.doc", plain);
        w.property(u"VOKR", CComVariant(reinterpret_cast<const OLECHAR*>(u"VOKR")));
        w.property(u"VokrTempUnit", CComVariant(static_cast<short>(1)));
        seeds.Add("report-marked.doc", SavedReport(w, "marked.doc"));
        // A copied page: two viewers of one identifier and their graphs.
        w.doc().GetContent().Copy();
        const long end = w.length() - 1;
        w.doc().Range(CComVariant(static_cast<int>(end)), CComVariant(static_cast<int>(end))).Paste();
        seeds.Add("report-copied.doc", SavedReport(w, "copied.doc"));
        CComVariant save(static_cast<int>(wdDoNotSaveChanges));
        (void)w.app()->Quit(&save, nullptr, nullptr);
    }
    for (const auto& [name, bytes] : WordDocumentFiles()) seeds.Add(name, bytes);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Host& host = TheHost();
    const std::u16string path = ScratchFile("input.doc", data);
    DocumentsPtr docs = host.app.GetDocuments();
    const long before = docs.GetCount();
    _DocumentPtr doc;
    try {
        doc = docs.Open(path);
    } catch (const _com_error& e) {
        if (e.Error() != WDE_BAD_FILE) Finding("Open refused a file with " + std::to_string(e.Error()));
        if (docs.GetCount() != before) Finding("a refused file left a document open");
        ExpectIdle(host, "a refused file");
        return;
    }
    ExpectIdle(host, "the open");

    VARIANT_BOOL cancel = VARIANT_FALSE;
    (void)host.test->RightClick(doc.GetInterfacePtr(), &cancel);
    ExpectIdle(host, "the right click");
    try {
        doc.SaveAs(ScratchFile("saved.doc", {}));
    } catch (const _com_error&) {
    }
    ExpectIdle(host, "the save");
    CComVariant noSave(static_cast<int>(wdDoNotSaveChanges));
    if (FAILED(doc->Close(&noSave, nullptr, nullptr))) Finding("the opened document could not be closed");
    if (docs.GetCount() != before) Finding("the document stayed open after its close");
}

}  // namespace qelfuzz
