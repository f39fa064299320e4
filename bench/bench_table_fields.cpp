// The table manager passing the viewer's value update of one spot on to 20 result fields
// that each show that spot's value (UpdateTableMgr: every field reads the analysis data
// stream's change, finds its record and writes its document variable and field result),
// against the same 20 variable and result puts made directly on the word processor's
// stand-in in the same run (Variable.Value, Field.Result, Range.Text on the variables and
// fields the result fields hold, as bench_tables reaches each cell through Rows.Item and
// Cells.Item). The SDK object is real, over a synthetic image.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "SdkScene.h"
#include "QelIRSDK.h"
#include "QelTableManager.h"
#include "ResultField.h"
#include "analysis/AnaItem.h"
#include "om/Objects.h"
#include "win/sync.h"
#include "win/text.h"

namespace {

constexpr int kFields = 20;
constexpr LONG kUpdAnalysis = 101;
constexpr LONG kEvAnaValue = 0x800;
constexpr LONG kSpotValue = 32;

// A field whose Field Contents dialog is answered at once: the spot's value.
class SpotField : public CResultField {
public:
    explicit SpotField(LONG spot) : spot_(spot) {}

protected:
    INT_PTR RunContentsDialog(HWND) override
    {
        contents.kind = CFieldContents::FK_SPOT;
        contents.current = contents.ListOfKind(contents.kind);
        contents.textCmtFlag = 0;
        contents.showLabel = 0;
        contents.analysisId = spot_;
        for (int i = 0; i < contents.current->Count(); ++i) {
            CItem* item = contents.current->ItemAt(i);
            item->selected = item->itemId == kSpotValue ? 1 : 0;
        }
        return IDOK;
    }

private:
    LONG spot_;
};

struct Scene {
    qelbench::OpenedSdk opened{"fields"};
    com::Object<CQelIRSDK>* sdk = opened.sdk;
    com::Object<CQelTableManager>* manager = nullptr;
    Word::_ApplicationPtr app;
    Word::_DocumentPtr doc;
    LONG spot = 0;
    // What the reference writes: each field's variable and document field, with the text it
    // shows.
    std::vector<Word::VariablePtr> variables;
    std::vector<Word::FieldPtr> fields;
    std::u16string text;
    bool ok = false;

    Scene()
    {
        // The lookup of a word processor that is not held would wait between its tries.
        win::SetSleepRecording(true);
        if (!opened.ok) return;
        LONG error = 0;
        // Other measurements beside the one shown, as a report's image has them.
        IQelAnalysis* analysis = static_cast<IQelAnalysis4*>(sdk);
        for (int i = 0; i < 10; ++i) {
            LONG id = 0;
            analysis->AddSpot(static_cast<SHORT>(4 + i * 15), 10, &id, &error);
            if (error != 0 || id == 0) return;
            if (i == 5) spot = id;
        }

        if (FAILED(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app)))) return;
        doc = app.GetDocuments().Add();
        if (FAILED(com::Object<CQelTableManager>::CreateInstance(&manager))) return;
        if (FAILED(manager->put_WordApplication(app.GetInterfacePtr()))) return;
        if (FAILED(manager->SetIRSDK(static_cast<IQelIRSDK*>(sdk), 1))) return;
        for (int i = 0; i < kFields; ++i) {
            app.GetSelection().EndKey(CComVariant(static_cast<int>(Word::wdStory)));
            auto field = std::make_unique<SpotField>(spot);
            field->SetWordApp(app);
            field->AttachSdk(static_cast<IQelIRSDK*>(sdk));
            if (!field->InsertInDocument(1, 1)) return;
            app.GetSelection().EndKey(CComVariant(static_cast<int>(Word::wdStory)));
            app.GetSelection().TypeParagraph();
            const LONG id = field->GetId();
            manager->fields[id] = std::move(field);
        }
        for (const auto& [id, field] : manager->fields) {
            variables.push_back(field->variable);
            fields.push_back(field->wordField);
        }
        text = fields.front().GetResult().GetText();
        ok = doc.GetFields().GetCount() == kFields && manager->fields.size() == kFields && !text.empty() &&
             text != CResultField().noValueText;
        if (!ok) std::fprintf(stderr, "bench_table_fields: the fields were not made as planned\n");
    }
    ~Scene()
    {
        variables.clear();
        fields.clear();
        if (manager) {
            manager->SetIRSDK(nullptr, 1);
            manager->Release();
        }
        if (doc) doc.Close(CComVariant(0));
        if (app) app.Quit(CComVariant(0));
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_FieldsSpotValueUpdate(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the scene could not be set up");
        return;
    }
    state.counters["fields_written"] = kFields;
    qelbench::MeasureBeside(
        state,
        [&] {
            for (std::size_t i = 0; i < s.variables.size(); ++i) {
                s.variables[i].PutValue(s.text);
                s.fields[i].GetResult().PutText(s.text);
            }
        },
        "ratio_to_field_puts", 0,
        [&]() -> bool {
            return s.manager->UpdateTableMgr(1, ANA_SPOT, s.spot, kEvAnaValue, kUpdAnalysis) == S_OK &&
                   s.manager->fields.size() == kFields;
        });
}

}  // namespace

BENCHMARK(BM_FieldsSpotValueUpdate);

const bool kBounded = qelbench::SetBound("BM_FieldsSpotValueUpdate", 2.0,
                                         "the 20 fields' variable and result puts made directly");

QEL_BENCH_MAIN()
