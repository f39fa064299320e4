// A quick report as the quick-report manager asks for one: the add-in, loaded by the word
// processor from its registration, is found in the running object table and handed a
// template and four camera-named images. The report it builds must be the report the
// builder makes when run directly on the same quick report of the real wizard, and its
// result table must show the values of the images it was given.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "PictureFiles.h"
#include "QELSDK.h"
#include "QelGraphics.h"
#include "QelTables.h"
#include "QelWizards.h"
#include "ReportBuildSupport.h"
#include "ReportBuilder.h"
#include "TavWordAddin.h"
#include "TavWordAddinObject.h"
#include "TemplateBuilder.h"
#include "WordSession.h"
#include "com/atl.h"
#include "testing/support.h"
#include "win/module.h"
#include "win/text.h"
#include "word/wrappers.h"

using namespace AddInDesignerObjects;
using namespace Word;

namespace {

namespace fs = std::filesystem;

HRESULT CallServerEntry(const char* module, const char* entry)
{
    const std::u16string path = win::Utf8ToWide((qeltest::BinDir() / module).string());
    HMODULE handle = LoadLibraryW(path.c_str());
    if (!handle) return E_FAIL;
    auto fn = reinterpret_cast<HRESULT (*)()>(GetProcAddress(handle, entry));
    const HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(handle);
    return hr;
}

HRESULT RunningAddIn(CComPtr<ITavWordAddinObject>& addIn)
{
    addIn.Release();
    CComPtr<IUnknown> running;
    if (HRESULT hr = GetActiveObject(CLSID_CTavWordAddinObject, nullptr, &running); FAILED(hr)) return hr;
    return running->QueryInterface(IID_ITavWordAddinObject, reinterpret_cast<void**>(&addIn));
}

// The inline viewers in document order.
std::vector<CComPtr<IQelIRViewer3>> InlineViewers(const _DocumentPtr& doc)
{
    std::vector<CComPtr<IQelIRViewer3>> out;
    const InlineShapesPtr shapes = doc.GetInlineShapes();
    for (long i = 1; i <= shapes.GetCount(); ++i) {
        CComPtr<OLEFormat> format;
        if (FAILED(shapes.Item(i)->get_OLEFormat(&format))) continue;
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(OLEFormatPtr(format.p).GetObject().p)};
        if (viewer) out.push_back(CComPtr<IQelIRViewer3>(viewer.p));
    }
    return out;
}

// The result tables' bookmarks carry numbers drawn at random: each is named here by the
// viewer whose table manager owns it ("_Tb(V1)"), so the dump shows which viewer a table
// follows and stays the same from run to run.
void NameTablesByViewer(const _DocumentPtr& doc, std::string& dump)
{
    const auto viewers = InlineViewers(doc);
    for (size_t v = 0; v < viewers.size(); ++v) {
        CComPtr<IUnknown> unknown;
        viewers[v]->get_IQelTableMgr(&unknown);
        CComQIPtr<IQelTableManager> manager{unknown.p};
        LONG count = 0;
        if (!manager || FAILED(manager->GetNumOfTables(&count))) continue;
        for (LONG t = 1; t <= count; ++t) {
            LONG id = 0;
            if (FAILED(manager->GetTableID(t, &id))) continue;
            const std::string mark = "_Tb" + std::to_string(id);
            const std::string name = "_Tb(V" + std::to_string(v + 1) + ")";
            for (size_t at = dump.find(mark); at != std::string::npos; at = dump.find(mark, at + name.size())) {
                const size_t after = at + mark.size();
                if (after < dump.size() && std::isdigit(static_cast<unsigned char>(dump[after]))) continue;
                dump.replace(at, mark.size(), name);
            }
        }
    }
}

// Every viewer's image file, in walking order, as the SDK gives it.
std::string ViewerFiles(const _DocumentPtr& doc)
{
    std::string out = "images:";
    for (const CComPtr<IQelIRViewer3>& viewer : InlineViewers(doc)) {
        CComPtr<IUnknown> unknown;
        viewer->get_IQelImage(&unknown);
        CComQIPtr<IQelImage> image{unknown.p};
        BSTR path = nullptr;
        LONG error = -1;
        if (!image || FAILED(image->GetImageInfoAsString(8, &path, &error)) || error != 0) {
            out += " (none)";
            continue;
        }
        out += " " + fs::path(win::WideToUtf8(TakeText(path))).filename().string();
    }
    return out + "\n";
}

class QuickReportRot : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        registered_ = wizardtest::RegisterTemplateServers() &&
                      SUCCEEDED(CallServerEntry("QelWizards.so", "DllRegisterServer"));
    }
    void SetUp() override
    {
        ASSERT_TRUE(registered_) << "the servers could not be registered";
        // A cover page, an inspection page with a viewer, a photo and the viewer's result
        // table, a closing page.
        wizardtest::TemplateBuilder b(dir.path());
        b.text(u"Survey").pageBreak().viewer({{"Location", "Template"}}).photo().text(u"");
        AddResultTable(b);
        b.pageBreak().text(u"Closing");
        templatePath = b.save("quick.dot");
        images = {IRImage("IR_0001.fff", 0.95f, 2.0f, "Pump 3"), Photo("DC_0002.jpg"),
                  IRImage("IR_0003.fff", 0.85f, 5.0f, "Valve 7"), Photo("DC_0004.jpg")};
    }

    // The template viewer's own result table, made by its table manager at the end of the
    // template, as the user's result-table command makes it.
    static void AddResultTable(wizardtest::TemplateBuilder& b)
    {
        const _DocumentPtr doc = b.doc();
        doc.Activate();
        const long end = doc.GetContent().GetEnd() - 1;
        b.app().GetSelection().SetRange(end, end);
        CComQIPtr<IQelIRViewer3> viewer{static_cast<IUnknown*>(doc.GetInlineShapes().Item(1).GetOLEFormat().GetObject().p)};
        ASSERT_TRUE(viewer);
        CComPtr<IUnknown> unknown;
        ASSERT_HR(S_OK, viewer->get_IQelTableMgr(&unknown));
        CComQIPtr<IQelTableManager> manager{unknown.p};
        ASSERT_TRUE(manager);
        ASSERT_HR(S_OK, manager->put_WordApplication(b.app().GetInterfacePtr()));
        LONG id = 0;
        ASSERT_HR(S_OK, manager->AddWordTable(nullptr, &id));
    }
    // An IR image whose object parameters its result table shows.
    std::u16string IRImage(const std::string& name, float emissivity, float distance, const std::string& location)
    {
        fffsynth::Options options;
        options.camera.emissivity = emissivity;
        options.camera.distance = distance;
        options.comments = {{"Location", location}};
        EXPECT_TRUE(fffsynth::WriteFile((dir / name).string(), fffsynth::BuildFff(options)));
        return dir.wide(name);
    }
    std::u16string Photo(const std::string& name)
    {
        const std::vector<BYTE> bytes = picturetest::MakeJpeg(32, 24, [](int x, int) { return RGB(x * 8, 120, 60); });
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir.wide(name);
    }
    static std::string Dump(const _DocumentPtr& doc)
    {
        std::string dump = buildtest::ReportDump(doc).Text() + ViewerFiles(doc);
        NameTablesByViewer(doc, dump);
        return dump;
    }
    static void Quit(wordtest::WordSession& w)
    {
        CComVariant save(static_cast<int>(wdDoNotSaveChanges));
        EXPECT_HR(S_OK, w.app()->Quit(&save, nullptr, nullptr));
    }

    static inline bool registered_ = false;
    qeltest::TempDir dir;
    std::u16string templatePath;
    std::vector<std::u16string> images;
};

TEST_F(QuickReportRot, TheAddInInTheRunningObjectTableBuildsWhatTheBuilderBuildsDirectly)
{
    ASSERT_HR(S_OK, CallServerEntry("TavWordAddin.so", "DllRegisterServer"));
    std::string viaTable;
    {
        // The word processor loads the add-in, which enters the running object table.
        wordtest::WordSession w;
        CComPtr<ITavWordAddinObject> addIn;
        ASSERT_HR(S_OK, RunningAddIn(addIn));
        ASSERT_HR(S_OK, addIn->put_QRTemplate(CComBSTR(templatePath.c_str())));
        for (const std::u16string& image : images) ASSERT_HR(S_OK, addIn->AddQRImage(CComBSTR(image.c_str())));
        ASSERT_HR(S_OK, addIn->CreateQuickReport());
        ASSERT_EQ(2, w.app().GetDocuments().GetCount());
        const _DocumentPtr report = w.app().GetActiveDocument();
        ASSERT_NE(w.doc().GetInterfacePtr(), report.GetInterfacePtr());
        viaTable = Dump(report);
        addIn.Release();
        Quit(w);
    }
    // From here the word processor starts without the add-in: the test's own object runs.
    ASSERT_HR(S_OK, CallServerEntry("TavWordAddin.so", "DllUnregisterServer"));

    std::string direct;
    {
        wordtest::WordSession w;
        CComPtr<ITavWordAddinObject> holder;
        ASSERT_HR(S_OK, com::Object<CTavWordAddinObject>::CreateInstance(IID_ITavWordAddinObject,
                                                                          reinterpret_cast<void**>(&holder)));
        auto* object = static_cast<CTavWordAddinObject*>(holder.p);
        SAFEARRAY* custom = nullptr;
        ASSERT_HR(S_OK, object->OnConnection(w.app().GetInterfacePtr(), ext_cm_AfterStartup, nullptr, &custom));
        CComPtr<IQelWordWizard2> wizard;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_QelWordWizard, nullptr, CLSCTX_ALL, IID_IQelWordWizard2,
                                         reinterpret_cast<void**>(&wizard)));
        ASSERT_HR(S_OK, wizard->put_WordApplication(w.app().GetInterfacePtr()));
        ASSERT_HR(S_OK, wizard->LoadTemplate(CComBSTR(templatePath.c_str()), VARIANT_TRUE));
        for (const std::u16string& image : images) ASSERT_HR(S_OK, wizard->AddQRImage(CComBSTR(image.c_str())));
        LONG error = -1;
        ASSERT_HR(S_OK, wizard->CreateQuickReport(&error));
        ASSERT_EQ(0, error);
        CComQIPtr<IQelWordWizard> first{wizard.p};
        object->SetBusy(true);
        ASSERT_EQ(1, BuildReport(object, first, templatePath));
        object->SetBusy(false);
        direct = Dump(w.app().GetActiveDocument());
        wizard.Release();
        object->OnDisconnection(ext_dm_HostShutdown, &custom);
        Quit(w);
    }

    EXPECT_EQ(direct, viaTable);
    // Each viewer's table is its own and shows its image's object parameters.
    EXPECT_NE(std::string::npos, viaTable.find("bookmarks: _Tb(V1) _Tb(V2)\n")) << viaTable;
    const size_t second = viaTable.find("[viewer V2");
    ASSERT_NE(std::string::npos, second);
    const std::string page1 = viaTable.substr(0, second);
    const std::string page2 = viaTable.substr(second);
    EXPECT_NE(std::string::npos, page1.find("Emissivity |0.95 ||Object distance |2.0 m")) << page1;
    EXPECT_NE(std::string::npos, page2.find("Emissivity |0.85 ||Object distance |5.0 m")) << page2;
    // Two inspection pages between the cover and the closing page, each viewer with its
    // own image, in the order of their numbers.
    EXPECT_NE(std::string::npos, viaTable.find("images: IR_0001.fff IR_0003.fff\n")) << viaTable;
    EXPECT_NE(std::string::npos, viaTable.find("Location=Pump 3")) << viaTable;
    EXPECT_NE(std::string::npos, viaTable.find("Location=Valve 7")) << viaTable;
}

}  // namespace
