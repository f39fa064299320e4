// The table manager's save of 50 result tables and 50 result fields into the viewer's
// stream (PersistSave: the records filled from the objects' item lists, the archive
// collected, compressed and written), against packing the same uncompressed archive bytes
// with the archive's own PackArchive in the same run. The word processor is held, as it is
// while a report is saved.
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "BenchSupport.h"
#include "QelTableManager.h"
#include "ResultField.h"
#include "ResultTable.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"
#include "om/Objects.h"
#include "random/RandomId.h"
#include "win/sync.h"

namespace {

constexpr int kTables = 50;
constexpr int kFields = 50;

struct Scene {
    com::Object<CQelTableManager>* manager = nullptr;
    Word::_ApplicationPtr app;
    CComPtr<IStream> stream;
    std::vector<std::uint8_t> plain;
    bool ok = false;

    Scene()
    {
        // The lookup of a word processor that is not held would wait between its tries.
        win::SetSleepRecording(true);
        qel::SeedRandomId(1234);
        if (FAILED(com::Object<CQelTableManager>::CreateInstance(&manager))) return;
        if (FAILED(word::CreateApplication(Word::IID__Application, reinterpret_cast<void**>(&app)))) return;
        manager->word = app;
        for (int i = 0; i < kTables; ++i) {
            auto table = std::make_unique<CResultTable>();
            // Selections differ from table to table, as users set them.
            for (int item = 0; item < table->GetImageItems().Count(); ++item)
                table->GetImageItems().ItemAt(item)->selected = (item + i) % 3 == 0;
            table->textCmtCount = i % 4;
            const LONG id = table->GetId();
            manager->tables[id] = std::move(table);
        }
        for (int i = 0; i < kFields; ++i) {
            auto field = std::make_unique<CResultField>();
            field->contents.kind = i % 9;
            field->shownAnaId = 100 + i;
            const LONG id = field->GetId();
            manager->fields[id] = std::move(field);
        }
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return;
        if (!Save()) return;
        plain = Inflated();
        ok = manager->tables.size() == kTables && manager->fields.size() == kFields && !plain.empty();
        if (!ok) std::fprintf(stderr, "bench_table_persist: the manager's archive was not written\n");
    }
    ~Scene()
    {
        if (manager) manager->Release();
        if (app) app.Quit(CComVariant(0));
    }

    // One save from the stream's start, as the viewer saves into a fresh stream.
    bool Save()
    {
        LARGE_INTEGER zero{};
        ULARGE_INTEGER empty{};
        if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) || FAILED(stream->SetSize(empty))) return false;
        manager->dirty = true;
        return manager->PersistSave(reinterpret_cast<LONG*>(stream.p), nullptr) == S_OK && !manager->dirty;
    }

    // The uncompressed archive of the last save.
    std::vector<std::uint8_t> Inflated()
    {
        STATSTG stat{};
        if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return {};
        std::vector<std::uint8_t> container(static_cast<std::size_t>(stat.cbSize.QuadPart));
        LARGE_INTEGER zero{};
        ULONG got = 0;
        if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) ||
            FAILED(stream->Read(container.data(), static_cast<ULONG>(container.size()), &got)) ||
            got != container.size())
            return {};
        qel::ByteReader head(container);
        head.skip(34);
        const std::uint32_t packed = head.u32();
        const std::uint32_t size = head.u32();
        if (head.failed() || container.size() != 42u + packed + 10u) return {};
        std::vector<std::uint8_t> out(size);
        uLongf outSize = size;
        if (uncompress(out.data(), &outSize, container.data() + 42, packed) != Z_OK || outSize != size) return {};
        return out;
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_PersistSave(benchmark::State& state)
{
    Scene& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no scene");
        return;
    }
    state.counters["archive_bytes"] = static_cast<double>(s.plain.size());
    qelbench::MeasureBeside(
        state, [&] { benchmark::DoNotOptimize(qel::PackArchive(s.plain).size()); }, "ratio_to_pack",
        static_cast<std::int64_t>(s.plain.size()), [&] { return s.Save(); });
}

const bool kBounded =
    qelbench::SetBound("BM_PersistSave", 1.3, "PackArchive of the same uncompressed archive bytes");

}  // namespace

BENCHMARK(BM_PersistSave);

QEL_BENCH_MAIN()
