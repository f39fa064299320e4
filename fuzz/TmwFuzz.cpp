// Structured-storage (.tmw) image files as a client opens them: OpenImgFile, then the
// loaded image drawn and queried. The compound file itself is read by the platform's
// storage; the picture, the derived record, the tools and the SDK's measurement stream by
// the format.
#include "FuzzSupport.h"
#include "com/ptr.h"
#include "com/storage.h"
#include "win/text.h"

#include <fstream>
#include <iterator>

namespace qelfuzz {

namespace {

void PutStream(IStorage* stg, const char16_t* name, const Bytes& data)
{
    CComPtr<IStream> stream;
    if (FAILED(stg->CreateStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream))) return;
    ULONG put = 0;
    if (!data.empty()) stream->Write(data.data(), static_cast<ULONG>(data.size()), &put);
}

Bytes Le(std::initializer_list<std::uint32_t> words)
{
    Bytes out;
    for (std::uint32_t w : words)
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
    return out;
}

// A small .tmw: a 16-bit picture, a spot tool, an unknown stream and a nested storage.
Bytes SmallTmw(bool withMeasurements)
{
    Bytes picture = Le({8, 6, 4});
    picture.resize(22, 0);
    picture.push_back(2);
    picture.push_back(0);
    for (int i = 0; i < 8 * 4; ++i) {
        picture.push_back(static_cast<std::uint8_t>(i * 7));
        picture.push_back(static_cast<std::uint8_t>(i));
    }
    Bytes tools = {1, 0, 0xFF, 0xFF, 1, 0, 12, 0};
    const std::string cls = "CSpotToolObj";
    tools.insert(tools.end(), cls.begin(), cls.end());
    tools.insert(tools.end(), {0, 0, 1, 0, 0, 1, 'a', 1, 'b', 0, 0, 0, 0, 0, 0, 0, 1, 'c'});
    tools.resize(tools.size() + 60 + 36, 0);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "qelfuzz-seed.tmw";
    const std::u16string wide = win::Utf8ToWide(path.string());
    {
        CComPtr<IStorage> root;
        if (FAILED(StgCreateDocfile(wide.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_TRANSACTED,
                                    0, &root)))
            return {};
        PutStream(root, u"Image Block", picture);
        PutStream(root, u"Image Tools", tools);
        PutStream(root, u"Unknown", Bytes(10, 0x42));
        if (withMeasurements) PutStream(root, u"VOKR Mdef Data", Le({1, 24, 1, 1, 0, 0}));
        CComPtr<IStorage> sub;
        if (SUCCEEDED(root->CreateStorage(u"Nested", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub)))
            PutStream(sub, u"Deep", Bytes(5000, 0x17));
        root->Commit(STGC_DEFAULT);
    }
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);
    return bytes;
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    seeds.Add("tools.tmw", SmallTmw(false));
    seeds.Add("measurements.tmw", SmallTmw(true));
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk) return;
    if (OpenImage(*sdk, "input.tmw", data) != 0) return;
    Exercise(*sdk);
    CheckRoundTrips(*sdk, "tmw");
}

}  // namespace qelfuzz
