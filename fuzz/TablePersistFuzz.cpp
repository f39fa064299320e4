// The table manager's tables and fields as the viewer's stream hands them over: the input's
// first byte picks the layout, the rest is either the uncompressed "TABLE" archive (packed
// here, so that mutations reach the records rather than the zlib stream) or the older item
// stream, read through the manager's PersistLoad. What loaded is saved, loaded into another
// manager and saved again, which must give the same archive; then the manager attaches an
// SDK object with an image and measurements, as the viewer does, and passes an image update
// and an analysis update on to every table and field.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FuzzSupport.h"
#include "resmodule/ResourceLocator.h"
#include "QelTableManager.h"
#include "ResultField.h"
#include "ResultTable.h"
#include "TablePersist.h"
#include "TableRecords.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"
#include "win/sync.h"

#include <zlib.h>

namespace qelfuzz {

namespace {

constexpr std::uint8_t kArchiveLayout = 0;
constexpr std::uint8_t kItemLayout = 1;

class Manager {
public:
    Manager() { (void)com::Object<CQelTableManager>::CreateInstance(&object_); }
    ~Manager()
    {
        if (object_) object_->Release();
    }
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    CQelTableManager* operator->() const { return object_; }
    CQelTableManager& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    com::Object<CQelTableManager>* object_ = nullptr;
};

ItemSelList SampleList(int tag, std::uint32_t count)
{
    ItemSelList list;
    list.count = count;
    list.key = 1000 + tag;
    for (std::uint32_t i = 0; i < count && i < ItemSelList::kEntries; ++i)
        list.entries[i] = {tag * 100 + static_cast<int>(i), static_cast<int>(i % 2)};
    return list;
}

void PutList(qel::ByteWriter& out, const ItemSelList& list)
{
    out.u32(list.count);
    out.i32(list.key);
    for (const ItemSelList::Entry& e : list.entries) {
        out.i32(e.key);
        out.i32(e.selected);
    }
}

void PutHeader(qel::ByteWriter& out, std::uint16_t kind, std::uint32_t length)
{
    out.u16(kind);
    out.bytes("WROM", 4);
    out.u32(length);
}

void PutItem(qel::ByteWriter& out, std::uint16_t tag)
{
    out.u32(0);
    out.u16(tag);
    out.u32(0);
    out.bytes("VOKR", 4);
    out.u32(0);
}

// A legacy block: length, version, an unread word, the id, an unused word, `words` more
// words, `lists` lists, then `tail` words.
Bytes LegacyBlock(std::uint32_t version, std::int32_t id, int words, int lists, int tail)
{
    qel::ByteWriter out;
    out.u32(0);
    out.u32(version);
    out.u32(0);
    out.i32(id);
    out.i32(0);
    for (int i = 0; i < words; ++i) out.i32(i == 0 ? 3 : 1);
    for (int s = 0; s < lists; ++s) PutList(out, SampleList(s, 6));
    for (int i = 0; i < tail; ++i) out.i32(i == 0 ? 2 : 1);
    out.patchU32(0, static_cast<std::uint32_t>(out.size()));
    return out.take();
}

Bytes WithLayout(std::uint8_t layout, const Bytes& body)
{
    Bytes input{layout};
    input.insert(input.end(), body.begin(), body.end());
    return input;
}

// The uncompressed archive of a saved manager (the container's contents), or empty.
Bytes SavedPlain(CQelTableManager& manager)
{
    CComPtr<IStream> stream = StreamOf({});
    if (!stream || SaveTablesTo(stream, manager) != S_OK) return {};
    const Bytes container = StreamBytes(stream);
    qel::ByteReader head(container);
    head.skip(34);
    const std::uint32_t packed = head.u32();
    const std::uint32_t plain = head.u32();
    if (head.failed() || container.size() != 42u + packed + 10u) return {};
    Bytes out(plain);
    uLongf size = plain;
    if (uncompress(out.data(), &size, container.data() + 42, packed) != Z_OK || size != plain) return {};
    return out;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "table persistence: %s\n", what);
    std::abort();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    // The archive as a manager writes it: two tables and two fields, one of version 1.
    TableRecord table;
    table.id = 11;
    for (int s = 0; s < TableRecord::SLOTS; ++s) table.lists[static_cast<std::size_t>(s)] = SampleList(s, 6);
    table.textCmtCount = 2;
    table.headerPresent = 1;
    FieldRecord field;
    field.id = 21;
    field.kind = 3;
    field.analysisId = 1;
    field.listPosition = 0;
    field.showLabel = 1;
    for (int s = 0; s < FieldRecord::SLOTS; ++s) field.lists[static_cast<std::size_t>(s)] = SampleList(s, 6);
    field.linked = 1;
    field.anaType = 1;
    field.anaNumber = 1;
    field.linkKind = 3;

    qel::ByteWriter archive;
    PutHeader(archive, REC_BEGIN, 0);
    const auto t1 = EncodeTableRecord(table);
    PutHeader(archive, REC_DATA, TableRecord::kSize);
    archive.bytes(t1);
    table.id = 12;
    table.headerPresent = 0;
    const auto t2 = EncodeTableRecord(table);
    PutHeader(archive, REC_DATA, TableRecord::kSize);
    archive.bytes(t2);
    const auto f2 = EncodeFieldRecord(field);
    PutHeader(archive, REC_DATA, FieldRecord::kSize);
    archive.bytes(f2);
    field.id = 22;
    field.kind = 0;
    const auto whole = EncodeFieldRecord(field);
    Bytes f1(whole.begin(), whole.begin() + FieldRecord::kSizeV1);
    f1[0] = static_cast<std::uint8_t>(FieldRecord::kSizeV1 & 0xFF);
    f1[1] = static_cast<std::uint8_t>(FieldRecord::kSizeV1 >> 8);
    f1[8] = 1;
    PutHeader(archive, REC_DATA, FieldRecord::kSizeV1);
    archive.bytes(f1);
    PutHeader(archive, REC_END, 0);
    seeds.Add("tables.archive", WithLayout(kArchiveLayout, archive.data()));

    qel::ByteWriter empty;
    PutHeader(empty, REC_BEGIN, 0);
    PutHeader(empty, REC_END, 0);
    seeds.Add("empty.archive", WithLayout(kArchiveLayout, empty.data()));

    // The older stream: tables of versions 2 and 4, fields of versions 1 and 2, the end.
    qel::ByteWriter items;
    PutItem(items, LegacyTableBlock::kTag);
    items.bytes(LegacyBlock(2, 31, 0, 7, 1));
    PutItem(items, LegacyTableBlock::kTag);
    items.bytes(LegacyBlock(4, 32, 0, 8, 2));
    PutItem(items, LegacyFieldBlock::kTag);
    items.bytes(LegacyBlock(1, 41, 6, 6, 0));
    PutItem(items, LegacyFieldBlock::kTag);
    items.bytes(LegacyBlock(2, 42, 6, 7, 0));
    PutItem(items, 2025);
    seeds.Add("items.stream", WithLayout(kItemLayout, items.data()));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    // Every table loads the resource library and frees it when it goes; libFuzzer keeps the
    // coverage counters of each instrumented module it saw loaded, so the library must not
    // unload during the run: this reference is never given back.
    static const HMODULE heldResources = LocateResourceDllDev<char16_t>(u"QelTables.QelTableManager");
    (void)heldResources;
    if (data.empty()) return;
    // The word processor is looked up on every load and save; it is not running here.
    win::SetSleepRecording(true);
    const std::span<const std::uint8_t> body = data.subspan(1);
    Bytes stored;
    if (data[0] % 2 == kArchiveLayout) {
        if (body.empty() || body.size() > qel::kArchiveMaxBytes) return;
        stored = qel::PackArchive(body);
    } else {
        stored.assign(body.begin(), body.end());
    }

    Manager manager;
    if (!manager) return;
    CComPtr<IStream> stream = StreamOf(stored);
    (void)manager->PersistLoad(reinterpret_cast<LONG*>(stream.p), nullptr);

    // What was loaded is kept as it was: saved, loaded and saved again, the same archive.
    const Bytes once = SavedPlain(*manager);
    if (once.empty()) Fail("what was loaded does not save");
    {
        Manager again;
        if (!again) return;
        CComPtr<IStream> onceStream = StreamOf(qel::PackArchive(once));
        (void)again->PersistLoad(reinterpret_cast<LONG*>(onceStream.p), nullptr);
        if (again->tables.size() != manager->tables.size() || again->fields.size() != manager->fields.size())
            Fail("a saved manager loads other objects");
        if (SavedPlain(*again) != once) Fail("a saved manager saves otherwise after loading");
    }

    // The viewer attaches its SDK object and passes its updates on.
    Sdk sdk;
    if (!sdk) return;
    static const auto files = SynthFffFiles();
    if (!files.empty() && OpenImage(*sdk, files.front().first, files.front().second) == 0) {
        LONG id = 0, error = 0;
        IQelAnalysis* analysis = static_cast<IQelAnalysis4*>(&*sdk);
        (void)analysis->AddSpot(3, 3, &id, &error);
        (void)analysis->AddEllipse(1, 1, 6, 5, &id, &error);
    }
    IUnknown* unknown = static_cast<IQelIRSDK*>(&*sdk);
    (void)manager->SetIRSDK(unknown, 1);
    (void)manager->UpdateTableMgr(1, -1, -1, -1, 100);
    (void)manager->UpdateTableMgr(1, -1, -1, 0x1D80, 101);
    (void)manager->Reload();
    (void)manager->SetIRSDK(nullptr, 1);
}

}  // namespace qelfuzz
