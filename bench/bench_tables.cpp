// Result tables on the word processor's stand-in over a real SDK object with 50 spots and 10
// boxes on a synthetic image: the viewer's value update of one spot, and an image update
// that rewrites every row, each against the same cell writes (Rows.Item, Cells.Item,
// Range.Bold, Range.Text) made directly on the same table in the same run. The table's
// update also finds its table through the bookmark, reads the units and the analysis data
// stream once, and makes the texts.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "SdkScene.h"
#include "QelIRSDK.h"
#include "ResultTable.h"
#include "analysis/AnaItem.h"
#include "anatools/AnaTool.h"
#include "om/Objects.h"
#include "win/text.h"

namespace {

constexpr LONG kUpdAnalysis = 101;
constexpr LONG kUpdImage = 100;
constexpr LONG kEvAnaValue = 0x800;
constexpr LONG kEvImgData = 0x2;

struct Scene {
    qelbench::OpenedSdk opened{"tables"};
    com::Object<CQelIRSDK>* sdk = opened.sdk;
    Word::_ApplicationPtr app;
    Word::_DocumentPtr doc;
    std::unique_ptr<CResultTable> table;
    std::vector<LONG> spots;
    std::vector<LONG> boxes;
    bool ok = false;

    Scene()
    {
        if (!opened.ok) return;
        LONG error = 0;

        IQelAnalysis* analysis = static_cast<IQelAnalysis4*>(sdk);
        for (int i = 0; i < 50; ++i) {
            LONG id = 0;
            analysis->AddSpot(static_cast<SHORT>(4 + (i % 10) * 15), static_cast<SHORT>(4 + (i / 10) * 20), &id, &error);
            if (error != 0 || id == 0) return;
            spots.push_back(id);
        }
        CQelAnalysis& filed = sdk->Analysis();
        for (int i = 0; i < 10; ++i) {
            std::unique_ptr<CAnaItem> item = filed.NewItem(ANA_BOX);
            if (!item || !item->GetToolShape()) return;
            const LONG x = 2 + i * 15;
            (void)item->GetToolShape()->SetPoints({POINT{x, 100}, POINT{x + 10, 115}});
            const CAnaItem* box = filed.InsertItem(std::move(item), true);
            if (!box) return;
            boxes.push_back(box->GetId());
        }

        if (FAILED(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app)))) return;
        doc = app.GetDocuments().Add();
        table = std::make_unique<CResultTable>();
        table->SetWordApp(app);
        table->AttachSdk(static_cast<IQelIRSDK*>(sdk));
        table->CreateInDocument(1, 2);
        ok = table->dead == 0 && Rows() == 6 + 1 + 50 + 10;
        if (!ok) std::fprintf(stderr, "bench_tables: the table has %ld rows, not 67\n", Rows());
    }
    ~Scene()
    {
        table.reset();
        if (doc) doc.Close(CComVariant(0));
        if (app) app.Quit(CComVariant(0));
    }
    long Rows() const { return doc ? doc.GetTables().Item(1).GetRows().GetCount() : 0; }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

// What the table writes into one row, made directly: both cells' bold and text.
void WriteRowDirectly(const Word::RowsPtr& rows, long index, const std::u16string& label, const std::u16string& value)
{
    Word::CellsPtr cells = rows.Item(index).GetCells();
    Word::RangePtr first = cells.Item(1).GetRange();
    first.PutBold(0);
    first.PutText(label);
    Word::RangePtr second = cells.Item(2).GetRange();
    second.PutBold(0);
    second.PutText(value);
}

// The texts of a data row as they stand, so that the reference writes what the table does.
struct RowText {
    long index;
    std::u16string label;
    std::u16string value;
};

std::vector<RowText> DataRows(const Word::TablePtr& table, const CResultTable& result, bool spotOnly, LONG spotId)
{
    std::vector<RowText> rows;
    for (const auto& [key, mark] : result.rowMarks) {
        if (key.objectId == 0 && key.category != IC_OBJPARAMS) continue;  // header rows
        if (key.category == IC_OBJPARAMS && key.itemKey == result.objparamsItems->key) continue;
        if (spotOnly && !(key.category == IC_SPOT && key.objectId == spotId)) continue;
        Word::CellsPtr cells = table.GetRows().Item(mark.row).GetCells();
        auto text = [&](long n) {
            std::u16string t = cells.Item(n).GetRange().GetText();
            return t.size() >= 2 ? t.substr(0, t.size() - 2) : t;
        };
        rows.push_back({mark.row, text(1), text(2)});
    }
    return rows;
}

void Reference(const Scene& s, const std::vector<RowText>& rows)
{
    Word::RowsPtr tableRows = s.doc.GetTables().Item(1).GetRows();
    for (const RowText& r : rows) WriteRowDirectly(tableRows, r.index, r.label, r.value);
}

void BM_TableSpotValueUpdate(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the scene could not be set up");
        return;
    }
    const LONG spot = s.spots[25];
    const std::vector<RowText> rows = DataRows(s.doc.GetTables().Item(1), *s.table, true, spot);
    if (rows.size() != 1) {
        state.SkipWithError("the spot has no single row");
        return;
    }
    state.counters["rows_written"] = static_cast<double>(rows.size());
    qelbench::MeasureBeside(
        state, [&] { Reference(s, rows); }, "ratio_to_cell_writes", 0, [&]() -> bool {
            s.table->OnViewerUpdate(1, ANA_SPOT, spot, kEvAnaValue, kUpdAnalysis);
            return s.table->dead == 0;
        });
}

void BM_TableImageUpdate(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("the scene could not be set up");
        return;
    }
    const std::vector<RowText> rows = DataRows(s.doc.GetTables().Item(1), *s.table, false, 0);
    if (rows.size() != 5 + 50 + 10) {
        state.SkipWithError("the table does not have 65 data rows");
        return;
    }
    state.counters["rows_written"] = static_cast<double>(rows.size());
    qelbench::MeasureBeside(
        state, [&] { Reference(s, rows); }, "ratio_to_cell_writes", 0, [&]() -> bool {
            s.table->OnViewerUpdate(1, 0, 0, kEvImgData, kUpdImage);
            return s.table->dead == 0;
        });
}

}  // namespace

BENCHMARK(BM_TableSpotValueUpdate);
BENCHMARK(BM_TableImageUpdate);

const bool kBounded =
    qelbench::SetBound("BM_TableSpotValueUpdate", 2.0, "the spot row's cell writes made directly") &&
    qelbench::SetBound("BM_TableImageUpdate", 2.0, "every data row's cell writes made directly");

QEL_BENCH_MAIN()
