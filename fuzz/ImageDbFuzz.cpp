// Any bytes as the image database a user picks: the file is opened read-only and read as
// the query does it, its stored queries of type 2, the filters of each and the images
// those filters find; then the query dialog over the same file, every stored query it lists
// picked and searched (with thumbnails) and the found images accepted. A failure is an
// error the caller catches, never a crash, a write or a hang. Seeds are databases made
// from the schema script, with and without rows.
#include <cstdio>
#include <cstdlib>

#include "IRDBRecordset.h"
#include "ImageDbSupport.h"
#include "QueryDlg.h"
#include "QuerySql.h"
#include "win/uiscript.h"

namespace qelfuzz {

namespace {

template <class Fn>
void Guarded(Fn fn)
{
    try {
        fn();
    } catch (const CIRDBError&) {
    } catch (const _com_error&) {
    }
}

void ReadImages(const std::u16string& path, CImageQuery& query)
{
    std::u16string sql;
    query.BuildImageQuery(sql);
    Guarded([&] {
        CIRRecordset images;
        if (!images.OpenDatabase(path)) return;
        images.Execute(sql);
        CIRRecord row;
        if (FAILED(images.MoveFirst())) return;
        for (int n = 0; n < 64 && !images.IsEOF() && images.GetData(&row) == 1; ++n)
            if (FAILED(images.MoveNext())) break;
    });
}

// The SDK's server, which the dialog's search creates by class id.
bool RegisterSdk()
{
    static const bool registered = [] {
        const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        HMODULE h = LoadLibraryW(win::Utf8ToWide((bin / "QELSDK.so").string()).c_str());
        auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
        return reg && SUCCEEDED(reg());
    }();
    return registered;
}

void SearchInDialog(const std::u16string& path)
{
    std::vector<std::u16string> results;
    win::ui::Script script;
    size_t found = 0;
    script.dialog(IDD_QUERY, [&](win::ui::Dialog& d) {
        const int queries = static_cast<int>(std::min<size_t>(8, d.items(IDC_QUERY_LIST).size()));
        for (int i = 0; i < queries; ++i) {
            d.select(IDC_QUERY_LIST, i);
            d.click(IDC_QUERY_SEARCH);
        }
        found = d.items(IDC_QUERY_FOUND).size();
        d.click(IDC_QUERY_OK);
    });
    CQueryDlg dialog(path, results);
    dialog.DoModal();
    // What the list showed is what is accepted, each text within its 259 characters.
    if (results.size() != found) __builtin_trap();
    for (const std::u16string& r : results)
        if (r.size() > 259) __builtin_trap();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    const std::filesystem::path file = seeds.dir() / "made.db";
    std::filesystem::create_directories(seeds.dir());
    if (MakeImageDb(file, true)) seeds.Add("rows.db", FileBytes(file));
    if (MakeImageDb(file, false)) seeds.Add("empty.db", FileBytes(file));
    std::filesystem::remove(file);
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    if (!RegisterAdo() || !RegisterSdk()) std::abort();
    const std::u16string path = ScratchFile("input.db", data);
    Guarded([&] {
        CQryRecordset queries;
        if (!queries.OpenDatabase(path)) return;
        std::u16string sql;
        CQuerySql().BuildSql(sql, CComVariant(u"2"));
        queries.Execute(sql);
        if (FAILED(queries.MoveFirst())) return;
        CQueryDesc desc;
        for (int n = 0; n < 8 && !queries.IsEOF() && queries.GetData(&desc) == 1; ++n) {
            CImageQuery query;
            bool usable = true;
            Guarded([&] {
                CFltRecordset filters;
                if (!filters.OpenDatabase(path)) return;
                std::u16string fsql;
                CFilterSql().BuildSql(fsql, CComVariant(static_cast<int>(desc.qryID)));
                filters.Execute(fsql);
                if (FAILED(filters.MoveFirst())) return;
                CQueryFilter f;
                for (int k = 0; k < 16 && !filters.IsEOF() && filters.GetData(&f) == 1; ++k) {
                    const std::u16string condition(f.fltSQL.m_str ? f.fltSQL.m_str : u"", f.fltSQL.Length());
                    usable = usable && query.AddQueryFilter(condition, f.fltType);
                    if (FAILED(filters.MoveNext())) break;
                }
            });
            if (usable && !query.Where().empty()) ReadImages(path, query);
            if (FAILED(queries.MoveNext())) break;
        }
    });
    SearchInDialog(path);
    // The reader opens the file read-only: what was given is what stays.
    const Bytes after = FileBytes(win::WideToUtf8(path));
    if (after.size() != data.size() || !std::equal(after.begin(), after.end(), data.begin())) {
        std::fprintf(stderr, "imagedb fuzz finding: the database file changed\n");
        std::abort();
    }
}

}  // namespace qelfuzz
