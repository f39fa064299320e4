// The viewer's stream inside a document: its own record archive (records 1000 and 110),
// then the table manager's block and the SDK's block, each behind a 20-byte block header,
// and the older layout of earlier versions, which is still read. The foreign blocks are
// written and read by their owners through ViewerStreamParts, so that the layout can be
// exercised without the servers behind them.
#pragma once

#include <cstdint>

#include "ControlShared.h"
#include "com/objidl.h"

namespace qelviewer {

// The block ids of the current layout, and the block types of the older one.
inline constexpr DWORD kTablesBlockId = 1001;
inline constexpr DWORD kSdkBlockId = 1002;
inline constexpr DWORD kStreamBlockHeaderSize = 20;
inline constexpr WORD kLegacyTablesBlock = 2023;
inline constexpr WORD kLegacySdkBlock = 2024;
inline constexpr DWORD kLegacyMaxVersion = 0x710;
inline constexpr DWORD kLegacyBlockHeaderSize = 18;

// Record 1000 of the viewer's archive: the common head {24, 1000, 1, 0, 0} and the
// identifier.
inline constexpr DWORD kIdentifierTag = 1000;
inline constexpr DWORD kIdentifierRecordSize = 24;

// What of the viewer its own archive carries. The border's BorderVisible is held as the
// viewer holds it (-1 for true).
struct ViewerStreamState {
    LONG identifier = 0;
    ControlStateRecord control;
};

// The owners of the two foreign blocks. Each reads or writes its block at the stream's
// position and leaves the position behind it; a failure is an HRESULT that failed (an SDK
// part whose plError is not 0 is a failure too).
class ViewerStreamParts {
public:
    virtual HRESULT SaveTables(IStream* stream) = 0;
    virtual HRESULT SaveSdk(IStream* stream, BOOL fClearDirty) = 0;
    virtual HRESULT LoadTables(IStream* stream) = 0;
    // currentLayout: the block came behind the viewer's archive (not from the older layout).
    virtual HRESULT LoadSdk(IStream* stream, bool currentLayout) = 0;
    // The older layout held a block of a type this version does not know: the document
    // should be saved again in the current layout.
    virtual void MarkDirty() = 0;

protected:
    ~ViewerStreamParts() = default;
};

// Writes the current layout. S_OK only when the archive, both headers and both foreign
// blocks were written whole; E_FAIL otherwise.
HRESULT SaveViewerStream(IStream* stream, const ViewerStreamState& state, BOOL fClearDirty,
                         ViewerStreamParts& parts);

// Reads either layout into state (what was read before a failure stays). The current
// layout: E_FAIL for a damaged archive, a short block header, or a block id other than
// 1001 and 1002, S_OK after both blocks. A foreign block that fails ends the load with
// S_OK: a document whose image cannot be read still opens with what could be read. The
// older layout: S_OK with nothing changed for a stream too short to hold an identifier,
// E_FAIL for a version above 0x710, a failed read's HRESULT (E_FAIL for a short one)
// when the version or the extent cannot be read. legacy tells which layout was met.
HRESULT LoadViewerStream(IStream* stream, ViewerStreamState& state, ViewerStreamParts& parts, bool* legacy = nullptr);

}  // namespace qelviewer
