#include "TablePersist.h"

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "QelTableManager.h"
#include "ResultField.h"
#include "ResultTable.h"
#include "TableRecords.h"
#include "archive/QelArchive.h"

namespace {

// Item tags of the older raw stream.
enum : WORD {
    ITEM_TABLE = 2014,
    ITEM_FIELD = 2021,
    ITEM_END = 2025,
};

TableRecord TableRecordOf(CResultTable& table)
{
    TableRecord record;
    record.id = table.GetId();
    // The record's order of the lists, which is not the order of the accessors.
    CItemList* const lists[TableRecord::SLOTS] = {
        &table.GetImageItems(),  &table.GetTextcmtsItems(), &table.GetObjparamsItems(), &table.GetSpotItems(),
        &table.GetLineItems(),   &table.GetAreaItems(),     &table.GetIsothermItems(),  &table.GetDeltaItems(),
        &table.GetFormulaItems(), &table.GetRestableItems(), &table.GetAnalysisItems(),
    };
    for (int slot = 0; slot < TableRecord::SLOTS; ++slot)
        record.lists[static_cast<std::size_t>(slot)] = StoreList(*lists[slot]);
    record.textCmtCount = table.textCmtCount;
    record.headerPresent = table.resultsHeader != nullptr && table.resultsHeader->present != 0 ? 1 : 0;
    return record;
}

// A new object goes under its own id; one already there under that id is destroyed.
template <class Object>
void File(std::map<LONG, std::unique_ptr<Object>>& map, std::unique_ptr<Object> object)
{
    const LONG id = object->GetId();
    map[id] = std::move(object);
}

void ReadArchive(CQelArchive& archive, CQelTableManager& manager)
{
    archive.ReadObject([&](const QelRecord& rec) {
        // A record of version 0 carries nothing to load, and one shorter than its layout
        // is refused by its decoder: neither makes an object.
        if (rec.tag == TableRecord::kTag) {
            TableRecord record;
            if (!DecodeTableRecord(rec.bytes, record) || record.version == 0) return;
            auto table = std::make_unique<CResultTable>();
            table->LoadRecord(record);
            table->NoteReadBeside(manager.word);
            File(manager.tables, std::move(table));
        } else if (rec.tag == FieldRecord::kTag) {
            FieldRecord record;
            if (!DecodeFieldRecord(rec.bytes, record) || record.version == 0) return;
            auto field = std::make_unique<CResultField>();
            field->LoadRecord(record);
            field->NoteReadBeside(manager.word);
            File(manager.fields, std::move(field));
        }
    });
}

// The older stream holds items up to its end item. An item without the stream's mark, or
// of a tag this reader does not know, is not followed: nothing tells how much data belongs
// to it, so the reading stops there rather than read that data as item headers.
void ReadLegacy(IStream* stream, CQelTableManager& manager)
{
    CLegacyStream legacy(stream, false);
    for (;;) {
        std::uint8_t head[18];
        if (legacy.ReadItemHeader(head) != 0) return;
        const LegacyHeader item = ParseLegacyHeader(head);
        if (!item.marked || item.id == ITEM_END) return;
        if (item.id != ITEM_TABLE && item.id != ITEM_FIELD) return;
        std::vector<std::uint8_t> block;
        if (legacy.ReadSizedBlock(block) != 0 || block.empty()) return;
        if (item.id == ITEM_TABLE) {
            LegacyTableBlock stored;
            if (!DecodeLegacyTableBlock(block, stored) || stored.version == 0) continue;
            auto table = std::make_unique<CResultTable>();
            table->LoadLegacy(stored);
            table->NoteReadBeside(manager.word);
            File(manager.tables, std::move(table));
        } else {
            LegacyFieldBlock stored;
            if (!DecodeLegacyFieldBlock(block, stored) || stored.version == 0) continue;
            auto field = std::make_unique<CResultField>();
            field->SetWordApp(manager.word);
            field->AttachSdk(manager.sdk.p);
            field->LoadLegacy(stored);
            field->NoteReadBeside(manager.word);
            File(manager.fields, std::move(field));
        }
    }
}

// The word processor is looked up for the objects that come after; a failing lookup leaves
// them without it, as the manager works on without the word processor anyway.
void LookUpWord(CQelTableManager& manager)
{
    try {
        manager.GetWordApp();
    } catch (const _com_error&) {
    }
}

}  // namespace

HRESULT SaveTablesTo(IStream* stream, CQelTableManager& manager)
{
    if (stream == nullptr) return E_POINTER;
    try {
        CQelArchive archive(true, "TABLE");
        if (!archive.Attach(stream)) return STG_E_WRITEFAULT;
        archive.WriteBeginObject();
        for (auto& [id, table] : manager.tables) archive.WriteRecord(EncodeTableRecord(TableRecordOf(*table)));
        LookUpWord(manager);
        for (auto& [id, field] : manager.fields) archive.WriteRecord(EncodeFieldRecord(field->StoreRecord()));
        archive.WriteEndObject();
        archive.Finish();
        return S_OK;
    } catch (const CQelArchiveError&) {
        return STG_E_WRITEFAULT;
    } catch (const _com_error& e) {
        return FAILED(e.Error()) ? e.Error() : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LoadTablesFrom(IStream* stream, CQelTableManager& manager)
{
    if (stream == nullptr) return E_POINTER;
    // Whatever was read before a failure stays filed.
    LookUpWord(manager);
    try {
        CQelArchive archive(false, "TABLE");
        if (archive.Attach(stream))
            ReadArchive(archive, manager);
        else
            ReadLegacy(stream, manager);
    } catch (const CQelArchiveError&) {
    } catch (const _com_error&) {
    } catch (const std::bad_alloc&) {
    }
    return S_OK;
}
