// The table manager as the viewer will use it, over the demo's synthetic scenes: for each
// scene a manager made through COM on the registered server, given the scene's SDK object
// and a document of the word processor's stand-in, adds a result table and a result field
// (the Field Contents dialog played by a scripted user: a spot's value). A spot is dragged
// and both follow; the manager saves itself into a stream, a new manager reads the stream
// back, takes the SDK and the word processor over, and the next drag rewrites the same
// table rows and field. The document is saved to <folder>/tables-manager-<scene>.doc and
// printed to <folder>/tables-manager-<scene>.pdf.
#include <cstdio>
#include <string>

#include "DemoSupport.h"
#include "FieldContentsDlg.h"
#include "ItemSelection.h"
#include "QelTables.h"
#include "TablesDemo.h"
#include "win/text.h"
#include "win/uiscript.h"

namespace tablesdemo {

namespace {

// The viewer's id the manager is told and every update carries.
constexpr LONG kViewerId = 1;

CComPtr<IQelTableManager3> NewManager()
{
    CLSID clsid{};
    Check(CLSIDFromProgID(u"QelTables.QelTableManager", &clsid), 0, "looking the table manager up (is it registered?)");
    CComPtr<IQelTableManager3> manager;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQelTableManager3,
                           reinterpret_cast<void**>(&manager)),
          0, "creating the table manager");
    return manager;
}

// The manager handed the document's word processor and the SDK, in that order: the word
// processor given first is not looked for.
void Connect(IQelTableManager3* manager, const DemoDocument& d, IUnknown* sdk)
{
    Check(manager->put_WordApplication(d.app.GetInterfacePtr()), 0, "WordApplication");
    Check(manager->SetIRSDK(sdk, kViewerId), 0, "SetIRSDK");
}

// The viewer passing the SDK's updates on to the manager.
Viewer ManagerViewer(IUnknown* sdk, IQelTableManager3* manager)
{
    return Viewer(sdk, [manager](LONG lParam, LONG wParam, LONG events, LONG kind) {
        (void)manager->UpdateTableMgr(kViewerId, lParam, wParam, events, kind);
    });
}

Word::FieldPtr FieldOf(const Word::_DocumentPtr& doc, LONG id)
{
    const std::u16string name = u"_Tb" + win::Utf8ToWide(std::to_string(id));
    Word::FieldsPtr fields = doc.GetFields();
    for (long i = 1; i <= fields.GetCount(); ++i) {
        Word::FieldPtr f = fields.Item(i);
        if (f.GetCode().GetText().find(name) != std::u16string::npos) return f;
    }
    throw Failed("the result field is not in the document");
}

struct Shown {
    std::string spotRow;
    std::string field;
};

// The table's row of the spot's value and the field's result, printed.
Shown PrintShown(const Word::_DocumentPtr& doc, LONG fieldId, const std::u16string& spotLabel)
{
    const Word::TablePtr table = doc.GetTables().Item(1);
    PrintTable(table);
    Shown shown;
    const std::string label = win::WideToUtf8(spotLabel);
    for (long r = 1; r <= table.GetRows().GetCount(); ++r)
        if (CellText(table, r, 1).starts_with(label)) shown.spotRow = CellText(table, r, 2);
    shown.field = win::WideToUtf8(FieldOf(doc, fieldId).GetResult().GetText());
    std::printf("    result field: %s\n", shown.field.c_str());
    return shown;
}

void ShowScene(const std::filesystem::path& folder, const qeldemo::Scene& scene)
{
    const std::string stem = std::filesystem::path(scene.file).stem().string();
    SceneSdk s(scene, folder / ("tables-manager-" + std::string(scene.file)));
    LONG error = 0, spot = 0;
    Check(s.analysis->AddSpot(2, 2, &spot, &error), error, "placing a spot");
    const std::u16string spotLabel = u"Probe";
    Check(s.analysis->SetAnaLabel(spot, CComBSTR(spotLabel), &error), error, "labelling the spot");

    DemoDocument d("Table manager: " + std::string(scene.what));
    CComPtr<IQelTableManager3> first = NewManager();
    Connect(first, d, s.sdk);
    LONG tableId = 0, fieldId = 0;
    Check(first->AddWordTable(nullptr, &tableId), 0, "AddWordTable");
    if (tableId == 0) throw Failed("the manager made no result table");

    // The field goes into a paragraph of its own after the table, its value chosen by the user.
    End(d.doc).PutText(u"The spot " + spotLabel + u" in a result field: ");
    d.app.GetSelection().EndKey(CComVariant(static_cast<int>(Word::wdStory)));
    int failures = 0;
    {
        win::ui::Script script;
        script.setFailureHandler([&](const std::string& message) {
            std::fprintf(stderr, "manager demo: user interface: %s\n", message.c_str());
            ++failures;
        });
        script.dialog(IDD_FIELD_CONTENTS, [&](win::ui::Dialog& dlg) {
            dlg.select(IDC_FC_OBJECTS, CFieldContents::FK_SPOT);
            dlg.pick(IDC_FC_ANALYSIS, spotLabel);
            dlg.select(IDC_FC_VALUES, 0);  // the spot's value
            dlg.click(IDOK);
        });
        Check(first->AddWordField(nullptr, &fieldId), 0, "AddWordField");
        if (script.stepsLeft() != 0) ++failures;
    }
    if (failures != 0 || fieldId == 0) throw Failed("the result field was not made as the user chose");

    std::printf("%s: table %ld and field %ld of a manager made through COM\n", scene.file,
                static_cast<long>(tableId), static_cast<long>(fieldId));
    const Shown made = PrintShown(d.doc, fieldId, spotLabel);

    Hand hand(s);
    {
        Viewer viewer = ManagerViewer(s.sdk, first);
        const POINT from = SpotPixel(s.analysis, spot);
        hand.Drag(from, POINT{s.width / 4, s.height / 4});
        const POINT to = SpotPixel(s.analysis, spot);
        std::printf("  the spot %s dragged from (%ld, %ld) to (%ld, %ld) over %d updates:\n",
                    win::WideToUtf8(spotLabel).c_str(), static_cast<long>(from.x), static_cast<long>(from.y),
                    static_cast<long>(to.x), static_cast<long>(to.y), viewer.Updates());
    }
    const Shown moved = PrintShown(d.doc, fieldId, spotLabel);
    if (moved.field == made.field || moved.spotRow == made.spotRow)
        throw Failed("the table or the field did not follow the spot");

    // The viewer saves the manager with its document and lets it go.
    CComPtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), 0, "a stream");
    Check(first->PersistSave(reinterpret_cast<LONG*>(stream.p), nullptr), 0, "PersistSave");
    ULARGE_INTEGER size{};
    const LARGE_INTEGER zero{};
    Check(stream->Seek(zero, STREAM_SEEK_CUR, &size), 0, "the stream's size");
    Check(first->SetIRSDK(nullptr, kViewerId), 0, "SetIRSDK(nothing)");
    first.Release();
    std::printf("  the manager saved into %llu bytes and let go\n", static_cast<unsigned long long>(size.QuadPart));

    // Opened again: a new manager reads the stream and takes over the same table and field.
    Check(stream->Seek(zero, STREAM_SEEK_SET, nullptr), 0, "rewinding the stream");
    CComPtr<IQelTableManager3> second = NewManager();
    Check(second->PersistLoad(reinterpret_cast<LONG*>(stream.p), nullptr), 0, "PersistLoad");
    Connect(second, d, s.sdk);
    LONG count = 0, id1 = 0, id2 = 0;
    Check(second->GetNumOfTables(&count), 0, "GetNumOfTables");
    Check(second->GetTableID(1, &id1), 0, "GetTableID");
    Check(second->GetTableID(2, &id2), 0, "GetTableID");
    if (count != 2 || id1 != tableId || id2 != fieldId)
        throw Failed("the new manager did not read the table and field");
    {
        Viewer viewer = ManagerViewer(s.sdk, second);
        hand.Drag(SpotPixel(s.analysis, spot), POINT{s.width / 2 + 1, s.height / 2});
        const POINT to = SpotPixel(s.analysis, spot);
        std::printf("  a new manager read it back; the spot %s dragged to (%ld, %ld) over %d updates:\n",
                    win::WideToUtf8(spotLabel).c_str(), static_cast<long>(to.x), static_cast<long>(to.y),
                    viewer.Updates());
    }
    const Shown reloaded = PrintShown(d.doc, fieldId, spotLabel);
    if (reloaded.field == moved.field || reloaded.spotRow == moved.spotRow)
        throw Failed("the new manager's table or field did not follow the spot");
    if (d.doc.GetTables().GetCount() != 1 || d.doc.GetFields().GetCount() != 1)
        throw Failed("the new manager made other tables or fields");
    Check(second->SetIRSDK(nullptr, kViewerId), 0, "SetIRSDK(nothing)");
    second.Release();

    const std::filesystem::path saved = folder / ("tables-manager-" + stem + ".doc");
    d.doc.SaveAs(win::Utf8ToWide(saved.string()));
    std::printf("  saved to %s\n", saved.string().c_str());
    PrintAndClose(d, folder / ("tables-manager-" + stem + ".pdf"));
}

int ShowTableManager(const std::filesystem::path& folder)
{
    // make demo registers both servers; run anywhere else, the part says why it shows nothing.
    CLSID clsid{};
    if (!SdkRegistered() || FAILED(CLSIDFromProgID(u"QelTables.QelTableManager", &clsid))) {
        std::fprintf(stderr, "manager demo: the SDK or the table manager is not registered: nothing is shown\n");
        return 0;
    }
    return ForEachScene("manager demo", [&](const qeldemo::Scene& scene) { ShowScene(folder, scene); });
}

const RegisterPart kTableManager("table manager", &ShowTableManager);

}  // namespace

}  // namespace tablesdemo
