// The viewer in a document's stream: its own archive and the two foreign blocks behind it,
// and the older layout that earlier versions wrote.
#include <array>
#include <functional>
#include <utility>

#include "QelIRViewer.h"
#include "ViewerStream.h"
#include "archive/QelArchive.h"
#include "bytes/ByteCursor.h"

namespace qelviewer {

namespace {

// A short write is a failure like a failed one.
bool WriteWhole(IStream* stream, const void* bytes, ULONG size)
{
    ULONG written = 0;
    const HRESULT hr = stream->Write(bytes, size, &written);
    return SUCCEEDED(hr) && written == size;
}

// S_OK when all size bytes came, the read's failure, or S_FALSE for a stream that ended
// before.
HRESULT ReadWhole(IStream* stream, void* bytes, ULONG size)
{
    ULONG read = 0;
    const HRESULT hr = stream->Read(bytes, size, &read);
    if (FAILED(hr)) return hr;
    return read == size ? S_OK : S_FALSE;
}

bool WriteBlockHeader(IStream* stream, DWORD id)
{
    qel::ByteWriter out;
    out.u32(kStreamBlockHeaderSize);
    out.u32(id);
    out.u32(1);
    out.u32(0);
    out.u32(0);
    return WriteWhole(stream, out.data().data(), static_cast<ULONG>(out.size()));
}

std::vector<std::uint8_t> IdentifierRecord(LONG identifier)
{
    QelRecordWriter writer(kIdentifierTag, 1);
    writer.out().i32(identifier);
    return writer.bytes();
}

// Record 1000: the identifier when the version is 1 or more; a record too short for it is
// damaged.
void ReadIdentifierRecord(const QelRecord& record, ViewerStreamState& state)
{
    if (record.version < 1) return;
    qel::ByteReader in = record.fields();
    const LONG identifier = in.i32();
    if (in.failed()) throw CQelArchiveError{36, "record 1000 is shorter than its 24 bytes"};
    state.identifier = identifier;
}

// The two blocks behind the viewer's archive, in either order.
HRESULT LoadBlocks(IStream* stream, ViewerStreamParts& parts)
{
    for (int block = 0; block < 2; ++block) {
        std::array<std::uint8_t, kStreamBlockHeaderSize> header{};
        if (ReadWhole(stream, header.data(), kStreamBlockHeaderSize) != S_OK) return E_FAIL;
        qel::ByteReader in(header);
        (void)in.u32();
        const DWORD id = in.u32();
        HRESULT hr = S_OK;
        if (id == kTablesBlockId)
            hr = parts.LoadTables(stream);
        else if (id == kSdkBlockId)
            hr = parts.LoadSdk(stream, true);
        else
            return E_FAIL;
        // A block its owner could not read leaves the rest unread; what was read stays.
        if (FAILED(hr)) return S_OK;
    }
    return S_OK;
}

HRESULT LoadLegacy(IStream* stream, ViewerStreamState& state, ViewerStreamParts& parts)
{
    std::array<std::uint8_t, 4> word{};
    if (ReadWhole(stream, word.data(), 4) != S_OK) return S_OK;
    const LONG identifier = static_cast<LONG>(qel::ByteReader(word).u32());
    HRESULT hr = ReadWhole(stream, word.data(), 4);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    const DWORD version = qel::ByteReader(word).u32();
    if (version > kLegacyMaxVersion) return E_FAIL;
    std::array<std::uint8_t, 8> extent{};
    hr = ReadWhole(stream, extent.data(), 8);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    qel::ByteReader in(extent);
    state.identifier = identifier;
    state.control.extentWidth = static_cast<LONG>(in.u32());
    state.control.extentHeight = static_cast<LONG>(in.u32());

    for (int block = 0; block < 2; ++block) {
        std::array<std::uint8_t, kLegacyBlockHeaderSize> header{};
        if (ReadWhole(stream, header.data(), kLegacyBlockHeaderSize) != S_OK) continue;
        const bool compressed = (header[10] == 'C' || header[10] == 'e') && header[11] == 'O' &&
                                header[12] == 'M' && header[13] == 'P';
        if (!compressed) continue;
        const WORD type = static_cast<WORD>(header[4] | (header[5] << 8));
        HRESULT partHr = S_OK;
        if (type == kLegacyTablesBlock)
            partHr = parts.LoadTables(stream);
        else if (type == kLegacySdkBlock)
            partHr = parts.LoadSdk(stream, false);
        else
            parts.MarkDirty();
        if (FAILED(partHr)) return S_OK;
    }
    return S_OK;
}

}  // namespace

HRESULT SaveViewerStream(IStream* stream, const ViewerStreamState& state, BOOL fClearDirty, ViewerStreamParts& parts)
{
    if (!stream) return E_POINTER;
    try {
        CQelArchive archive(true, "IRViewer");
        if (!archive.Attach(stream)) return E_FAIL;
        archive.WriteBeginObject();
        archive.WriteRecord(IdentifierRecord(state.identifier));
        archive.WriteRecord(state.control.Bytes());
        archive.WriteEndObject();
        archive.Finish();
    } catch (const CQelArchiveError&) {
        return E_FAIL;
    }
    if (!WriteBlockHeader(stream, kTablesBlockId)) return E_FAIL;
    if (FAILED(parts.SaveTables(stream))) return E_FAIL;
    if (!WriteBlockHeader(stream, kSdkBlockId)) return E_FAIL;
    if (FAILED(parts.SaveSdk(stream, fClearDirty))) return E_FAIL;
    return S_OK;
}

HRESULT LoadViewerStream(IStream* stream, ViewerStreamState& state, ViewerStreamParts& parts, bool* legacy)
{
    if (legacy) *legacy = false;
    if (!stream) return E_POINTER;
    try {
        CQelArchive archive(false, "IRViewer");
        if (!archive.Attach(stream)) {
            if (legacy) *legacy = true;
            return LoadLegacy(stream, state, parts);
        }
        archive.ReadObject([&](const QelRecord& record) {
            if (record.tag == ControlStateRecord::kTag)
                (void)state.control.Read(record);
            else if (record.tag == kIdentifierTag)
                ReadIdentifierRecord(record, state);
        });
    } catch (const CQelArchiveError&) {
        return E_FAIL;
    }
    return LoadBlocks(stream, parts);
}

}  // namespace qelviewer

// ---- the viewer's own parts -------------------------------------------------------------------

namespace {

// The table manager and the SDK object of one viewer, as the owners of their blocks.
class ViewerParts final : public qelviewer::ViewerStreamParts {
public:
    ViewerParts(IQelTableManager2* tables, IQelIRSDK* sdk, std::function<void()> markDirty,
                std::function<void(bool)> sdkLoaded)
        : tables_(tables), sdk_(sdk), markDirty_(std::move(markDirty)), sdkLoaded_(std::move(sdkLoaded))
    {
    }

    HRESULT SaveTables(IStream* stream) override
    {
        if (!tables_) return E_FAIL;
        return tables_->PersistSave(reinterpret_cast<LONG*>(stream), nullptr);
    }
    HRESULT SaveSdk(IStream* stream, BOOL fClearDirty) override
    {
        if (!sdk_) return E_FAIL;
        LONG error = 0;
        const HRESULT hr = sdk_->PersistStreamSave(stream, fClearDirty, nullptr, &error);
        if (FAILED(hr)) return hr;
        // An SDK whose state did not reach the stream whole says so only here.
        return error == 0 ? S_OK : E_FAIL;
    }
    HRESULT LoadTables(IStream* stream) override
    {
        if (!tables_) return E_FAIL;
        return tables_->PersistLoad(reinterpret_cast<LONG*>(stream), nullptr);
    }
    HRESULT LoadSdk(IStream* stream, bool currentLayout) override
    {
        if (!sdk_) return E_FAIL;
        // A partly read SDK state (its plError) still shows what it holds.
        LONG error = 0;
        const HRESULT hr = sdk_->PersistStreamLoad(stream, nullptr, &error);
        if (FAILED(hr)) return hr;
        sdkLoaded_(currentLayout);
        return S_OK;
    }
    void MarkDirty() override { markDirty_(); }

private:
    IQelTableManager2* tables_;
    IQelIRSDK* sdk_;
    std::function<void()> markDirty_;
    std::function<void(bool)> sdkLoaded_;
};

}  // namespace

qelviewer::ViewerStreamState CQelIRViewer::StreamState() const
{
    qelviewer::ViewerStreamState state;
    state.identifier = m_lIdentifier;
    StoreFrameState(state.control);
    state.control.borderColor = m_clrBorderColor;
    state.control.borderStyle = m_nBorderStyle;
    state.control.borderVisible = m_bBorderVisible;
    state.control.borderWidth = m_nBorderWidth;
    return state;
}

void CQelIRViewer::ApplyStreamState(const qelviewer::ViewerStreamState& state)
{
    m_lIdentifier = state.identifier;
    m_clrBorderColor = state.control.borderColor;
    m_nBorderStyle = state.control.borderStyle;
    m_bBorderVisible = state.control.borderVisible;
    m_nBorderWidth = state.control.borderWidth;
    ApplyFrameState(state.control);
}

HRESULT CQelIRViewer::IPersistStreamInit_Save(IStream* pStm, BOOL fClearDirty)
{
    ViewerParts parts(m_spTableMgr, m_spSdk, [this] { SetDirty(TRUE); }, [](bool) {});
    // The control's base clears the dirty flag after a save that succeeded, when asked to.
    return qelviewer::SaveViewerStream(pStm, StreamState(), fClearDirty, parts);
}

HRESULT CQelIRViewer::IPersistStreamInit_Load(IStream* pStm)
{
    qelviewer::ViewerStreamState state = StreamState();
    ViewerParts parts(m_spTableMgr, m_spSdk, [this] { SetDirty(TRUE); }, [this](bool currentLayout) { OnStreamSdkLoaded(currentLayout); });
    const HRESULT hr = qelviewer::LoadViewerStream(pStm, state, parts);
    ApplyStreamState(state);
    return hr;
}

void CQelIRViewer::OnStreamSdkLoaded(bool currentLayout)
{
    // The document's image replaced whatever the viewer showed.
    ReleaseDropCopy();
    CComQIPtr<IQelImage3> image{m_spSdk.p};
    SHORT isSequence = 0;
    if (image && SUCCEEDED(image->IsSeqFile(&isSequence))) m_bIsSequence = isSequence ? 1 : 0;
    // Documents of the older layout never ran the player's layout here.
    if (m_bIsSequence && currentLayout) {
        LayoutPlayer();
        UpdateTrackbarRange();
    }
}
