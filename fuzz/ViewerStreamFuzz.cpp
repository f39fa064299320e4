// The viewer's stream as a container hands it to the viewer's Load: the viewer's archive
// (records 1000 and 110), the block headers in either order and the older layout with its
// 18-byte headers. The SDK's block goes to a real SDK object, which is then drawn and
// queried; the table manager's block has a target of its own (tablepersist), so here a
// stand-in takes a length-prefixed block. What loads from the current layout saves and
// loads again to the same state.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "ViewerStream.h"
#include "bytes/ByteCursor.h"

namespace qelfuzz {

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "viewer stream: %s\n", what);
    std::abort();
}

// The table manager's block as a stand-in reads it: a u32 length (at most 4096), then that
// many bytes.
HRESULT SkipTablesBlock(IStream* stream)
{
    std::uint8_t head[4] = {};
    ULONG read = 0;
    if (FAILED(stream->Read(head, 4, &read)) || read != 4) return E_FAIL;
    std::uint32_t n = 0;
    std::memcpy(&n, head, 4);
    if (n > 4096) return E_FAIL;
    std::vector<std::uint8_t> body(n);
    if (n && (FAILED(stream->Read(body.data(), n, &read)) || read != n)) return E_FAIL;
    return S_OK;
}

class FuzzParts final : public qelviewer::ViewerStreamParts {
public:
    explicit FuzzParts(CQelIRSDK* sdk) : sdk_(sdk) {}
    HRESULT SaveTables(IStream* stream) override
    {
        const std::uint8_t empty[4] = {};
        ULONG written = 0;
        return stream->Write(empty, 4, &written);
    }
    HRESULT SaveSdk(IStream* stream, BOOL fClearDirty) override
    {
        LONG error = 0;
        const HRESULT hr = sdk_->PersistStreamSave(stream, fClearDirty, nullptr, &error);
        return FAILED(hr) || error ? E_FAIL : S_OK;
    }
    HRESULT LoadTables(IStream* stream) override { return SkipTablesBlock(stream); }
    HRESULT LoadSdk(IStream* stream, bool) override
    {
        LONG error = 0;
        const HRESULT hr = sdk_->PersistStreamLoad(stream, nullptr, &error);
        if (SUCCEEDED(hr)) sdkLoaded = true;
        return hr;
    }
    void MarkDirty() override { dirty = true; }

    bool sdkLoaded = false;
    bool dirty = false;

private:
    CQelIRSDK* sdk_;
};

bool SameState(const qelviewer::ViewerStreamState& a, const qelviewer::ViewerStreamState& b)
{
    return a.identifier == b.identifier && a.control.Bytes() == b.control.Bytes();
}

}  // namespace

void WriteSeeds(Seeds& seeds)
{
    Sdk sdk;
    if (!sdk) return;
    const auto files = SynthFffFiles();
    if (!files.empty()) (void)OpenImage(*sdk, files.front().first, files.front().second);
    qelviewer::ViewerStreamState state;
    state.identifier = 0x1234567;
    state.control.extentWidth = 8731;
    state.control.extentHeight = 5503;
    state.control.borderVisible = -1;
    FuzzParts parts(&*sdk);
    CComPtr<IStream> stream = StreamOf({});
    if (SUCCEEDED(qelviewer::SaveViewerStream(stream, state, TRUE, parts))) seeds.Add("current.stream", StreamBytes(stream));

    // The older layout: identifier, version, extent, then two tagged block headers.
    qel::ByteWriter legacy;
    legacy.u32(0x2A2A);
    legacy.u32(0x710);
    legacy.u32(5000);
    legacy.u32(3000);
    for (std::uint16_t type : {std::uint16_t{2023}, std::uint16_t{2025}}) {
        legacy.u32(0);
        legacy.u16(type);
        legacy.u32(0);
        legacy.bytes("COMP", 4);
        legacy.u32(0);
        if (type == 2023) legacy.u32(0);
    }
    seeds.Add("older.stream", legacy.take());
}

void FuzzOne(std::span<const std::uint8_t> data)
{
    Sdk sdk;
    if (!sdk) return;
    CComPtr<IStream> stream = StreamOf(data);
    qelviewer::ViewerStreamState state;
    FuzzParts parts(&*sdk);
    bool legacy = false;
    const HRESULT hr = qelviewer::LoadViewerStream(stream, state, parts, &legacy);
    if (parts.sdkLoaded) Exercise(*sdk);
    if (legacy || hr != S_OK) return;

    // The viewer's own state goes out and comes back the same.
    Sdk empty;
    if (!empty) return;
    FuzzParts saving(&*empty);
    CComPtr<IStream> saved = StreamOf({});
    if (FAILED(qelviewer::SaveViewerStream(saved, state, TRUE, saving))) Fail("a loaded state does not save");
    LARGE_INTEGER zero{};
    saved->Seek(zero, STREAM_SEEK_SET, nullptr);
    qelviewer::ViewerStreamState again;
    FuzzParts loading(&*empty);
    if (qelviewer::LoadViewerStream(saved, again, loading) != S_OK) Fail("a saved state does not load");
    if (!SameState(state, again)) Fail("a saved state loads otherwise");
}

}  // namespace qelfuzz
