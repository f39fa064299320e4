// Stored result tables brought back to life: a table record or legacy table block, decoded
// as the table manager hands it over, loaded into a result table (LoadRecord, LoadLegacy),
// given an SDK with measurements and isotherms (ReadAnalyses) and then the viewer's updates
// on a word-processor document that holds a table under the stored id's bookmark, so that
// the row writers act on whatever marks the stored bytes made; last the table is renumbered
// and rebuilt as relinking does.
//
// Input: byte 0 picks the form (bit 0: legacy block) and the document's rows (bits 1-4);
// bytes 1-3 are the change flags of the image update (shifted into place); the rest is the
// record or block from its size word.
#include <cstdlib>

#include "FuzzSupport.h"
#include "resmodule/ResourceLocator.h"
#include "ResultTable.h"
#include "TableRecords.h"
#include "bytes/ByteCursor.h"
#include "om/Objects.h"
#include "word/wrappers.h"

namespace qelfuzz {

namespace {

ItemSelList AllSelected(const CItemList& list)
{
    ItemSelList stored = StoreList(list);
    for (std::uint32_t i = 0; i < stored.count && i < ItemSelList::kEntries; ++i) stored.entries[i].selected = 1;
    return stored;
}

// A table record with every list of a fresh table, all selected.
TableRecord FullRecord()
{
    CResultTable model;
    TableRecord r;
    r.id = 4242;
    r.textCmtCount = 2;
    r.headerPresent = 1;
    r.lists[TableRecord::IMAGE] = AllSelected(model.GetImageItems());
    r.lists[TableRecord::TEXTCMTS] = AllSelected(model.GetTextcmtsItems());
    r.lists[TableRecord::OBJPARAMS] = AllSelected(model.GetObjparamsItems());
    r.lists[TableRecord::SPOT] = AllSelected(model.GetSpotItems());
    r.lists[TableRecord::LINE] = AllSelected(model.GetLineItems());
    r.lists[TableRecord::AREA] = AllSelected(model.GetAreaItems());
    r.lists[TableRecord::ISOTHERM] = AllSelected(model.GetIsothermItems());
    r.lists[TableRecord::DELTA] = AllSelected(model.GetDeltaItems());
    r.lists[TableRecord::FORMULA] = AllSelected(model.GetFormulaItems());
    r.lists[TableRecord::RESTABLE] = AllSelected(model.GetRestableItems());
    r.lists[TableRecord::ANALYSIS] = AllSelected(model.GetAnalysisItems());
    return r;
}

// A legacy block of that version written word by word, its lists those of a fresh table.
Bytes LegacyBlock(std::uint32_t version, std::int32_t headerFlag)
{
    CResultTable model;
    const ItemSelList lists[] = {
        AllSelected(model.GetImageItems()), AllSelected(model.GetTextcmtsItems()),
        AllSelected(model.GetObjparamsItems()), AllSelected(model.GetSpotItems()),
        AllSelected(model.GetLineItems()), AllSelected(model.GetAreaItems()),
        AllSelected(model.GetIsothermItems()), AllSelected(model.GetDeltaItems()),
    };
    qel::ByteWriter out;
    out.u32(LegacyTableBlock::kSize);
    out.u32(version);
    out.u32(0);
    out.i32(4343);
    out.i32(0);
    for (const ItemSelList& list : lists) {
        out.u32(list.count);
        out.i32(list.key);
        for (const ItemSelList::Entry& e : list.entries) {
            out.i32(e.key);
            out.i32(e.selected);
        }
    }
    out.i32(1);  // text comments
    out.i32(headerFlag);
    return out.take();
}

Bytes Input(std::uint8_t selector, std::uint32_t events, std::span<const std::uint8_t> body)
{
    Bytes in{selector, static_cast<std::uint8_t>(events), static_cast<std::uint8_t>(events >> 8),
             static_cast<std::uint8_t>(events >> 16)};
    in.insert(in.end(), body.begin(), body.end());
    return in;
}

// The SDK the loaded tables read: an image with two spots and an isotherm.
IUnknown* SharedSdk()
{
    static Sdk sdk;
    static const bool ready = [] {
        const auto files = SynthFffFiles();
        if (files.empty() || OpenImage(*sdk, files.front().first, files.front().second) != 0) return false;
        CComQIPtr<IQelAnalysis> analysis(static_cast<IQelIRSDK*>(&*sdk));
        CComQIPtr<IQelIsotherm> isotherms(static_cast<IQelIRSDK*>(&*sdk));
        LONG id = 0, error = 0;
        if (analysis) {
            analysis->AddSpot(3, 3, &id, &error);
            analysis->AddSpot(6, 5, &id, &error);
        }
        if (isotherms) isotherms->Add(1, &error);
        return true;
    }();
    return ready ? static_cast<IQelIRSDK*>(&*sdk) : nullptr;
}

const Word::_ApplicationPtr& SharedWord()
{
    static Word::_ApplicationPtr app = [] {
        Word::_ApplicationPtr a;
        word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&a));
        return a;
    }();
    return app;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    const auto record = EncodeTableRecord(FullRecord());
    seeds.Add("record-all.bin", Input(0x08, 0x3FFFFF, record));
    seeds.Add("record-image-update.bin", Input(0x04, 0x0100C2, record));
    for (std::uint32_t version = 1; version <= 4; ++version) {
        const Bytes block = LegacyBlock(version, 0);
        seeds.Add("legacy-v" + std::to_string(version) + ".bin", Input(0x09, 0x3FFFFF, block));
    }
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    // Every table loads the resource library and frees it when it goes; libFuzzer keeps the
    // coverage counters of each instrumented module it saw loaded, so the library must not
    // unload during the run: this reference is never given back.
    static const HMODULE heldResources = LocateResourceDllDev<char16_t>(u"QelTables.QelTableManager");
    (void)heldResources;
    if (data.size() < 4) return;
    const bool legacy = (data[0] & 1) != 0;
    const LONG rows = 1 + ((data[0] >> 1) & 0x0F);
    const LONG events = static_cast<LONG>((data[1] | (data[2] << 8) | (data[3] << 16)) << 6);
    const std::span<const std::uint8_t> body = data.subspan(4);

    CResultTable table;
    if (legacy) {
        LegacyTableBlock block;
        if (!DecodeLegacyTableBlock(body, block)) return;
        table.LoadLegacy(block);
    } else {
        TableRecord record;
        if (!DecodeTableRecord(body, record)) return;
        table.LoadRecord(record);
    }

    const Word::_ApplicationPtr& app = SharedWord();
    IUnknown* sdk = SharedSdk();
    if (!app || !sdk) std::abort();
    Word::_DocumentPtr doc;
    try {
        doc = app.GetDocuments().Add();
        // The table the stored id names, as the document saved with it would hold it (a
        // name the word processor refuses leaves the document without it).
        Word::TablePtr t = doc.GetTables().Add(app.GetSelection().GetRange(), rows, 2);
        try {
            t.GetRange().GetBookmarks().Add(table.BookmarkName());
        } catch (const _com_error&) {
        }
    } catch (const _com_error&) {
        std::abort();
    }

    table.SetWordApp(app);
    table.AttachSdk(sdk);
    table.ReadAnalyses();
    table.OnViewerUpdate(1, 0, 0, events, 100);
    table.OnViewerUpdate(1, 1, 0, 0x800 | 0x40000, 101);
    table.OnViewerUpdate(1, -1, -1, 0x40, 101);
    // Renumbered and laid out afresh, as relinking the document does.
    if (!table.IsDead()) {
        table.ChangeId(table.GetId(), table.GetId() == 1 ? 2 : 1);
        if (!table.IsDead()) table.Rebuild();
    }
    table.DetachSdk();

    try {
        doc.Close(CComVariant(0));
    } catch (const _com_error&) {
        std::abort();
    }
}

}  // namespace qelfuzz
