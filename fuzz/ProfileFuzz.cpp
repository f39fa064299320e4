// The profile's stream as a container hands it to the profile's Load: its archive "Profile"
// (records 1000, 110 and 1003, the markers and the plot's and axis's objects) and the older
// layout (four words, then 18-byte item headers with sized blocks, 2019 the plot, 2020 the
// lines). What loads is drawn as the container's picture, with the loaded axis and plot;
// then it saves, loads into another profile and saves again to the same bytes.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "QelProfile.h"
#include "bytes/ByteCursor.h"
#include "win/clipboard.h"

namespace qelfuzz {

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "profile stream: %s\n", what);
    std::abort();
}

CComPtr<IQelProfile3> NewProfile()
{
    CComPtr<IQelProfile3> profile;
    if (FAILED(com::Object<CQelProfile>::CreateInstance(IID_IQelProfile3, reinterpret_cast<void**>(&profile))))
        return nullptr;
    return profile;
}

Bytes Saved(IQelProfile3* profile)
{
    CComPtr<IStream> stream = StreamOf({});
    if (FAILED(CComQIPtr<IPersistStreamInit>(profile)->Save(stream, TRUE))) Fail("a loaded profile does not save");
    return StreamBytes(stream);
}

void DrawPicture(IQelProfile3* profile)
{
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    if (SUCCEEDED(CComQIPtr<IDataObject>(profile)->GetData(&format, &medium))) ReleaseStgMedium(&medium);
}

// The older layout's item: header (type at 4), then the block counting itself.
void LegacyItem(qel::ByteWriter& out, std::uint16_t type, const Bytes& body)
{
    out.u32(0);
    out.u16(type);
    out.u32(0);
    out.u32(0);
    out.u32(0);
    out.u32(static_cast<std::uint32_t>(body.size() + 4));
    out.bytes(body);
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    CComPtr<IQelProfile3> profile = NewProfile();
    if (!profile) return;
    CQelProfile& p = *static_cast<CQelProfile*>(profile.p);
    (void)profile->put_IRIdentifier(0x2A2A);
    (void)profile->put_BorderWidth(3);
    p.ApplyLegacyLine(0, qelprofile::LegacyLine{1, 0x0000FF, 2, 0});
    p.ApplyLegacyLine(4, qelprofile::LegacyLine{0, 0x00FF00, 1, 1});
    (void)p.Axis().Set(AXIS_FIXED, QelStatedValue{20.0, 2, 0}, QelStatedValue{20.6, 2, 0});
    seeds.Add("current.stream", Saved(profile));

    qel::ByteWriter legacy;
    legacy.u32(1808);
    legacy.u32(6000);
    legacy.u32(3000);
    legacy.u32(77);
    qel::ByteWriter plot;
    plot.i32(2);
    for (int i = 0; i < 8; ++i) plot.i32(i == 3 ? 0xFFFFFF : 1);
    plot.i16(1);
    plot.f64(50.0);
    plot.i32(2);
    plot.u32(0);
    plot.f64(-10.0);
    plot.i32(2);
    plot.u32(0);
    plot.u32(0);
    plot.i32(-22);
    plot.zeros(16);
    plot.zeros(8);
    plot.fixedWideString(u"Arial", 32);
    for (int c = 0; c < 7; ++c) plot.i32(c % 2);
    LegacyItem(legacy, 2019, plot.take());
    for (int n = 0; n < 2; ++n) {
        qel::ByteWriter line;
        line.i32(1);
        line.i32(n);
        line.u32(0x0000FF);
        line.u32(0);
        line.i32(0);
        line.i32(1);
        LegacyItem(legacy, 2020, line.take());
    }
    seeds.Add("older.stream", legacy.take());
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    CComPtr<IQelProfile3> profile = NewProfile();
    if (!profile) return;
    CComPtr<IStream> stream = StreamOf(data);
    (void)CComQIPtr<IPersistStreamInit>(profile)->Load(stream);
    DrawPicture(profile);

    // What was loaded goes out and comes back the same.
    const Bytes first = Saved(profile);
    CComPtr<IQelProfile3> other = NewProfile();
    if (!other) return;
    CComPtr<IStream> again = StreamOf(first);
    if (CComQIPtr<IPersistStreamInit>(other)->Load(again) != S_OK) Fail("a saved profile does not load");
    if (Saved(other) != first) Fail("a saved profile loads otherwise");
}

}  // namespace qelfuzz
