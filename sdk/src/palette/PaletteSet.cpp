// The bitmap component's palette: loading, the render colour table, palettes of images,
// the stored forms and the IQelPalette methods.
#include "palette/PaletteSet.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "QelError.h"
#include "QelRecords.h"
#include "imagefile/ImgFile.h"
#include "palette/PaletteFff.h"
#include "palette/PaletteFile.h"

namespace {

using qelsdk::kMaxPaletteColors;

// ---- stored form -----------------------------------------------------------------------

constexpr DWORD kPaletteRecordTag = 1000;
// Version 1 is the least version the loader accepts for the palette record; a later version is
// read with the same layout.
constexpr DWORD kPaletteRecordVersion = 1;
// A 20-byte common head followed by eight 4-byte fields and the 24 special colour bytes: 20 + 32 +
// 24 = 76.
constexpr DWORD kPaletteRecordSize = 76;
constexpr DWORD kColorTableTag = 106;
// Like the palette record, the colour table is read at this version or later.
constexpr DWORD kColorTableVersion = 1;
// The common head and the colour count.
constexpr DWORD kColorTableFixedSize = 24;
// Serialize writes each marker as a bare record just ahead of the string record it names; the
// loader reads neither.
constexpr DWORD kFileNameMarker = 1001;
constexpr DWORD kFolderMarker = 1002;

// ---- the palette record of the older record stream --------------------------------------

constexpr std::size_t kLegacyPresentationOffset = 12;
// Offsets into the older record; the LONG fields take 4 bytes each and the kind and
// high-resolution flags one byte each.
constexpr std::size_t kLegacyKindFlagOffset = 16;
// The inverted flag is a 4-byte LONG here, unlike the single byte in the FFF header.
constexpr std::size_t kLegacyInvertedOffset = 20;
// The kind and the high-resolution flag are single bytes at 24 and 25, so the count can follow at
// 26.
constexpr std::size_t kLegacyKindOffset = 24;
// Read as one byte and stored into the high-resolution BOOL.
constexpr std::size_t kLegacyHighResOffset = 25;
// A 4-byte count of colours, checked against kMaxPaletteColors before any colour is read.
constexpr std::size_t kLegacyCountOffset = 26;
// How many special colours the record gives, clamped to the special colour count when read.
constexpr std::size_t kLegacySpecialCountOffset = 30;
// Room for eight 3-byte special colours, bytes 74 to 97, which ends where the saturation flag
// begins.
constexpr std::size_t kLegacySpecialOffset = 74;
// The source-saturation flag, a 4-byte LONG that follows the special colour area.
constexpr std::size_t kLegacySaturationOffset = 98;
// The fixed part ends here; the counted colours follow, 3 bytes each.
constexpr std::size_t kLegacyColorsOffset = 130;

// ---- palettes of images ------------------------------------------------------------------

// The measurement colour that goes with a palette, chosen by the palette's name.
std::array<BYTE, 3> MeasurementColorForName(const std::string& name)
{
    // Only ASCII capitals are folded, so "Rainbow" and "GRAY" match but a name with other letters
    // does not; the name comes from FromFff's header text.
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Bytes are in stored order blue, green, red, as CSpecialColors::Set takes them; any name that
    // matches neither case gets the last colour.
    if (lower == "rainbow") return {233, 233, 233};
    if (lower == "gray" || lower == "grey") return {255, 0, 255};
    return {255, 255, 0};
}

// Writes one render table entry of 3 bytes; there is no bounds check, so callers first make sure
// the table is long enough.
void PutEntry(std::span<BYTE> table, int entry, std::span<const BYTE> bgr)
{
    // Entry n starts at byte n × 3, so the first palette colour, entry 8, starts at byte 24.
    std::copy_n(bgr.begin(), 3, table.begin() + entry * 3);
}

// The part after the last separator is the name, the part up to and including it the
// folder; without a separator both are the whole path.
void SplitPalettePath(std::u16string_view path, std::u16string& name, std::u16string& folder)
{
    // Both slash kinds count as separators, and the last one wins.
    const std::size_t cut = path.find_last_of(u"\\/");
    if (cut == std::u16string_view::npos) {
        // This case also covers an empty path, which leaves both the name and the folder empty.
        name = folder = std::u16string(path);
        return;
    }
    // For "C:\pal\iron.pal" the name is "iron.pal" and the folder is "C:\pal\", trailing separator
    // included.
    name = std::u16string(path.substr(cut + 1));
    folder = std::u16string(path.substr(0, cut + 1));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Palette files

namespace {

// Reads a palette file for LoadFile: 2 when the file cannot be read or is refused, 5 when
// it gives no colours or memory runs out.
LONG ReadPaletteFile(LPCWSTR pszPath, CPaletteFile::Content& content, CSpecialColors& special)
{
    // Only allocation failure is caught here; any other exception leaves this function.
    try {
        // Colours the file does not give are black.
        special.Clear();
        // A false return from the reader, whether the file cannot be opened or is not a palette,
        // becomes QERR_OPEN_FAILED (2).
        if (!CPaletteFile::Read(pszPath, content, &special)) return QERR_OPEN_FAILED;
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    // A file that reads but gives no colours is reported with the same code as running out of
    // memory.
    if (content.colors.empty()) return QERR_NO_MEMORY;
    return QERR_OK;
}

}  // namespace

LONG CPaletteSet::LoadFile(LPCWSTR pszPath)
{
    // The file is read into locals first, so a failed read leaves every member as it was.
    CPaletteFile::Content content;
    CSpecialColors special;
    if (const LONG err = ReadPaletteFile(pszPath, content, special); err != QERR_OK) return err;
    return ApplyFile(pszPath, std::move(content), special);
}

// The only step that can fail, the path split, runs before any member is assigned, so a failure
// changes nothing.
LONG CPaletteSet::ApplyFile(LPCWSTR pszPath, CPaletteFile::Content&& content, const CSpecialColors& special)
{
    std::u16string name, folder;
    try {
        // A null path is treated as empty and gives an empty name and folder.
        SplitPalettePath(pszPath ? std::u16string_view(pszPath) : std::u16string_view(), name, folder);
    } catch (const std::bad_alloc&) {
        return QERR_NO_MEMORY;
    }
    m_data.SetColors(std::move(content.colors));
    m_data.SetFileName(std::move(name));
    m_data.SetFolder(std::move(folder));
    m_special = special;
    // The file's colour order is taken as the current order, so the inverted flag starts cleared.
    m_data.m_bInverted = FALSE;
    // Only a binary file supplies a kind; any other file gives kind 0 and therefore a cleared kind
    // flag.
    m_data.m_nKind = content.bBinary ? content.nKind : 0;
    m_data.m_bKindFlag = m_data.m_nKind != 0;
    // The palette is no longer the one taken from an image.
    m_bFromImage = FALSE;
    return QERR_OK;
}

// ---------------------------------------------------------------------------------------
// Rendering

BOOL CPaletteSet::BuildColorHead(std::span<BYTE> table) const
{
    // A null table is refused before anything else, even for a palette without colours.
    if (!table.data()) return FALSE;
    const std::span<const BYTE> colors = m_data.GetColors();
    // An empty palette needs no table, so it is reported as done with nothing written.
    if (colors.empty()) return TRUE;
    // For 224 colours the table must hold (8 + 224) × 3 = 696 bytes.
    if (table.size() < ColorHeadBytes()) return FALSE;

    // The palette colours go in from byte 24 onward, the entry after the eight special entries.
    std::copy(colors.begin(), colors.end(), table.begin() + qelsdk::kColorHeadEntries * 3);
    // These entries come straight from the special colours, whatever the flags say.
    for (const int entry : {0, 5, 6, 7}) PutEntry(table, entry, m_special.Get(entry));
    // Below and above the scale.
    if (m_bSourceSaturation) {
        // Invert reverses the colours, so with the inverted flag set, special colours 3 and 4 swap
        // entries to stay with their ends of the scale.
        const bool swap = m_data.m_bInverted != 0;
        PutEntry(table, 3, m_special.Get(swap ? 4 : 3));
        PutEntry(table, 4, m_special.Get(swap ? 3 : 4));
    } else {
        // Without source saturation, the first and last palette colours serve as the below-scale
        // and above-scale colours.
        PutEntry(table, 3, colors.first(3));
        PutEntry(table, 4, colors.last(3));
    }
    // Outside the camera range.
    if (m_bPresentationOfUf) {
        PutEntry(table, 1, m_special.Get(1));
        PutEntry(table, 2, m_special.Get(2));
    } else {
        // Copies the 6 bytes of entries 3 and 4 onto entries 1 and 2; this relies on entries 3 and
        // 4 having been written just above.
        std::copy_n(table.begin() + 3 * 3, 6, table.begin() + 1 * 3);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Palettes of images

BOOL CPaletteSet::FromFff(std::span<const BYTE> block)
{
    // The reader flags a short read as failed rather than reading past the block.
    qel::ByteReader r(block);
    // The count is the header's first 32 bits; the block holds the header and every
    // colour it announces, at least one.
    const DWORD count = r.u32();
    // A zero or too-large count is refused before any colour is read.
    if (r.failed() || count == 0 || count > static_cast<DWORD>(kMaxPaletteColors)) return FALSE;
    // The seek fails for a block shorter than the 112-byte header.
    if (!r.seek(qelsdk::kFffHeaderSize)) return FALSE;
    // For 3 colours the block must hold 112 + 9 = 121 bytes.
    const std::span<const BYTE> ycc = r.bytes(std::size_t{count} * 3);
    if (r.failed()) return FALSE;

    // The header is reread through its own reader; the earlier seek already proved the block holds
    // all 112 bytes.
    qel::ByteReader header(block.first(qelsdk::kFffHeaderSize));
    // The inverted byte at 4 and the presentation byte at 5 are adjacent, so two u8 reads take
    // both.
    header.seek(qelsdk::kFffInvertedOffset);
    const BYTE inverted = header.u8();
    const BYTE presentation = header.u8();
    CSpecialColors special;
    // Special colour 0 is black whatever the block holds.
    special.Set(0, 0, 0, 0);
    auto toBgr = [](std::span<const BYTE> c) {
        const qelsdk::RgbBytes rgb = qelsdk::YCbCrToRgb(c[0], c[1], c[2]);
        return std::array<BYTE, 3>{rgb.blue, rgb.green, rgb.red};
    };
    // The reads continue from offset 6, where the presentation read left the reader, and take 18
    // bytes in the role order of kFffSpecialOrder.
    for (const int index : qelsdk::kFffSpecialOrder) special.Set(index, toBgr(header.bytes(3)).data());
    header.seek(qelsdk::kFffKindOffset);
    const BYTE kind = header.u8();
    header.seek(qelsdk::kFffNameOffset);
    // The name takes the last 32 header bytes, from 80 to 112.
    const std::string name = header.fixedString(qelsdk::kFffHeaderSize - qelsdk::kFffNameOffset);
    special.Set(7, MeasurementColorForName(name).data());

    // Each 3-byte Y, Cr, Cb colour becomes a blue, green, red colour in the same position.
    std::vector<BYTE> colors(ycc.size());
    for (std::size_t i = 0; i < ycc.size(); i += 3) {
        const std::array<BYTE, 3> bgr = toBgr(ycc.subspan(i, 3));
        std::copy(bgr.begin(), bgr.end(), colors.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Every member is assigned only after every check has passed, so a refused block leaves the
    // palette as it was.
    m_data.SetColors(std::move(colors));
    m_data.m_bInverted = inverted != 0;
    // The presentation byte is stored as it is, so any non-zero value turns the flag on.
    m_bPresentationOfUf = presentation;
    m_special = special;
    m_data.m_nKind = kind;
    m_data.m_bKindFlag = kind != 0;
    // The file name is cleared by FromImage, not here.
    m_bFromImage = TRUE;
    return TRUE;
}

BOOL CPaletteSet::FromImage(CImgFile* pImgFile)
{
    // With the flag off or no image, the palette stays as it is.
    if (!m_bUsePalFromNewImg || !pImgFile) return FALSE;
    DWORD size = 0;
    // An image that reports no palette block, or fails to report its size, keeps the current
    // palette.
    if (pImgFile->GetPaletteSize(size) != QERR_OK || size == 0) return FALSE;
    std::vector<BYTE> block;
    try {
        // An allocation failure is reported as false, like any other reason for keeping the
        // palette.
        block.resize(size);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (pImgFile->GetPalette(block.data(), size) != QERR_OK) return FALSE;
    // A block that FromFff refuses leaves the palette unchanged, and the file name with it.
    if (!FromFff(block)) return FALSE;
    // The name is cleared so that GetFileName reports no palette file; the folder is kept.
    m_data.SetFileName({});
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Stored forms

void CPaletteSet::Serialize(CQelArchive& ar)
{
    if (ar.IsStoring()) {
        // The same count goes into the palette record and the colour table, which the loader
        // checks against each other.
        const LONG count = GetCount();
        ar.WriteBeginObject();
        QelRecordWriter head(kPaletteRecordTag, kPaletteRecordVersion);
        // The order of these eight fields must match the order in which the loader's Head reads
        // them.
        head.out().i32(count);
        head.out().i32(m_data.m_bInverted);
        head.out().i32(m_data.m_bKindFlag);
        head.out().i32(m_data.m_bHighResolution);
        head.out().i32(m_data.m_nKind);
        head.out().i32(m_bUsePalFromNewImg);
        head.out().i32(m_bPresentationOfUf);
        head.out().i32(m_bSourceSaturation);
        // The 24 special colour bytes complete the 76-byte record.
        head.out().bytes(m_special.Bytes());
        ar.WriteRecord(head.bytes());

        qelsdk::WriteBareRecord(ar, kColorTableTag, 0);
        QelRecordWriter table(kColorTableTag, kColorTableVersion);
        // The count is repeated as an unsigned value ahead of count × 3 colour bytes.
        table.out().u32(static_cast<DWORD>(count));
        table.out().bytes(m_data.GetColors());
        ar.WriteRecord(table.bytes());

        qelsdk::WriteBareRecord(ar, kFileNameMarker, 0);
        // The names are written, but the loader passes over them.
        ar.WriteRecord(qel::CStringRecord(m_data.GetFileName()).Bytes());
        qelsdk::WriteBareRecord(ar, kFolderMarker, 0);
        ar.WriteRecord(qel::CStringRecord(m_data.GetFolder()).Bytes());
        ar.WriteEndObject();
        return;
    }

    // Everything is read before anything is taken, so a refused object leaves the palette
    // as it was. The markers and the two names are passed over: a loaded palette has no
    // file name.
    struct Head {
        LONG count, inverted, kindFlag, highRes, kind, usePal, presentation, saturation;
        std::array<BYTE, 24> special;
    };
    std::optional<Head> head;
    std::vector<BYTE> colors;
    ar.ReadObject([&](const QelRecord& rec) {
        // A later palette record replaces an earlier one inside the same object; records with any
        // other tag are ignored.
        if (rec.tag == kPaletteRecordTag && rec.version >= kPaletteRecordVersion) {
            // A record shorter than 76 bytes is refused.
            qelsdk::RequireRecordSize(rec, kPaletteRecordSize);
            qel::ByteReader r = rec.fields();
            Head h{};
            for (LONG* field : {&h.count, &h.inverted, &h.kindFlag, &h.highRes, &h.kind, &h.usePal, &h.presentation,
                                &h.saturation})
                *field = r.i32();
            // The last 24 bytes are the special colours, copied as they stand.
            r.copy(h.special.data(), h.special.size());
            head = h;
        } else if (rec.tag == kColorTableTag && rec.version >= kColorTableVersion) {
            // The colour count never exceeds the colours the table holds.
            qelsdk::RequireRecordSize(rec, kColorTableFixedSize);
            qel::ByteReader r = rec.fields();
            const DWORD n = r.u32();
            // Checked before the bytes are taken: a count of 224 needs at least 672 bytes after
            // the count.
            if (n > static_cast<DWORD>(kMaxPaletteColors) || std::size_t{n} * 3 > r.remaining())
                throw CQelArchiveError{QERR_ARCHIVE_FORMAT, "the colour table holds every colour it counts"};
            const std::span<const BYTE> bytes = r.bytes(std::size_t{n} * 3);
            // A later colour table replaces an earlier one.
            colors.assign(bytes.begin(), bytes.end());
        }
    });
    // Without a palette record nothing changes, even when a colour table was read.
    if (!head) return;
    // The palette record and the colour table agree on the number of colours.
    if (head->count < 0 || static_cast<std::size_t>(head->count) * 3 != colors.size())
        throw CQelArchiveError{QERR_ARCHIVE_FORMAT, "the palette record counts the colours of its table"};

    m_data.SetColors(std::move(colors));
    m_data.m_bInverted = head->inverted;
    m_data.m_bKindFlag = head->kindFlag;
    m_data.m_bHighResolution = head->highRes;
    // The stored LONG kind keeps only its low byte.
    m_data.m_nKind = static_cast<BYTE>(head->kind);
    m_bUsePalFromNewImg = head->usePal;
    m_bPresentationOfUf = head->presentation;
    m_bSourceSaturation = head->saturation;
    m_special.SetBytes(head->special);
    // The loaded palette has neither a file name nor a folder.
    m_data.SetFileName({});
    m_data.SetFolder({});
}

LONG CPaletteSet::LegacyLoad(CLegacyStream& stream)
{
    std::vector<std::uint8_t> block;
    // Errors from reading the sized block are passed on unchanged.
    if (const LONG err = stream.ReadSizedBlock(block); err != QERR_OK) return err;
    // An empty block is refused as damage.
    if (block.empty()) return QERR_ARCHIVE_FORMAT;
    return LoadLegacyRecord(block);
}

LONG CPaletteSet::LoadLegacyRecord(std::span<const BYTE> record)
{
    qel::ByteReader r(record);
    // The fixed part is complete and the colours it counts follow it.
    if (record.size() < kLegacyColorsOffset) return QERR_ARCHIVE_FORMAT;
    r.seek(kLegacyCountOffset);
    const LONG count = r.i32();
    // A negative count or one above kMaxPaletteColors is refused before any colour is read.
    if (count < 0 || count > kMaxPaletteColors) return QERR_ARCHIVE_FORMAT;
    r.seek(kLegacyColorsOffset);
    // For 224 colours the record must hold 130 + 672 = 802 bytes.
    const std::span<const BYTE> colors = r.bytes(static_cast<std::size_t>(count) * 3);
    // Every check comes before the first member is assigned, so a refused record changes nothing.
    if (r.failed()) return QERR_ARCHIVE_FORMAT;

    // Each field is reached by its own seek, so the order of the reads below does not matter.
    r.seek(kLegacyPresentationOffset);
    const LONG presentation = r.i32();
    r.seek(kLegacyKindFlagOffset);
    const LONG kindFlag = r.i32();
    r.seek(kLegacyInvertedOffset);
    const LONG inverted = r.i32();
    r.seek(kLegacyKindOffset);
    const BYTE kind = r.u8();
    r.seek(kLegacyHighResOffset);
    const BYTE highRes = r.u8();
    r.seek(kLegacySpecialCountOffset);
    // A negative count gives no special colours; a count above the special colour count is cut to
    // it.
    const LONG nSpecial = std::clamp<LONG>(r.i32(), 0, qelsdk::kSpecialColorCount);
    r.seek(kLegacySaturationOffset);
    const LONG saturation = r.i32();
    r.seek(kLegacySpecialOffset);
    // Special colours that the record does not give keep their current values.
    CSpecialColors special = m_special;
    // Three bytes per colour from offset 74, which the size check has already covered.
    for (LONG i = 0; i < nSpecial; ++i) special.Set(i, r.bytes(3).data());

    // The colours are copied out of the record, so the caller's buffer need not outlive the call.
    m_data.SetColors(std::vector<BYTE>(colors.begin(), colors.end()));
    m_data.m_bInverted = inverted;
    m_data.m_bKindFlag = kindFlag;
    m_data.m_nKind = kind;
    m_data.m_bHighResolution = highRes;
    m_bPresentationOfUf = presentation;
    m_bSourceSaturation = saturation;
    m_special = special;
    return QERR_OK;
}

// ---------------------------------------------------------------------------------------
// IQelPalette

void CPaletteSet::NotifyChanged()
{
    // Without an owner a change goes unreported.
    if (m_pOwner) m_pOwner->OnPaletteChanged(*this);
}

HRESULT CPaletteSet::LoadFromFile(BSTR sPath, LONG* plError)
{
    // Only a null error pointer fails the call; every load error goes into plError.
    if (!plError) return E_POINTER;
    // The file is read without the lock; the palette is replaced, and the owner follows
    // up, under it.
    CPaletteFile::Content content;
    CSpecialColors special;
    // ReadPaletteFile leaves the palette untouched, so it needs no lock.
    LONG err = ReadPaletteFile(sPath, content, special);
    if (err == QERR_OK) {
        // Without a registered lock the palette is replaced unlocked; the lock is released on
        // leaving this block, after OnPaletteLoaded returns.
        std::optional<CCritSecLock> lock;
        if (m_pSdkLock) lock.emplace(*m_pSdkLock);
        err = ApplyFile(sPath, std::move(content), special);
        // The owner is told only about a successful replacement.
        if (err == QERR_OK && m_pOwner) m_pOwner->OnPaletteLoaded(*this);
    }
    *plError = err;
    // S_OK even when the load failed; callers read the outcome from plError.
    return S_OK;
}

namespace {

// A flag as the interface reads it.
HRESULT GetFlag(SHORT* pOut, LONG value)
{
    // Every getter refuses a null output pointer this way.
    if (!pOut) return E_POINTER;
    *pOut = static_cast<SHORT>(value);
    return S_OK;
}

}  // namespace

// The inverted flag is reported as 0 or 1.
HRESULT CPaletteSet::get_Invert(SHORT* pbInvert) { return GetFlag(pbInvert, m_data.m_bInverted ? 1 : 0); }

HRESULT CPaletteSet::put_Invert(SHORT newVal)
{
    // Compared as truth values: newVal 5 against a set flag changes nothing and reports nothing.
    if ((newVal != 0) == (m_data.m_bInverted != 0)) return S_OK;
    // For a palette without colours Invert leaves the flag alone, but the change is still
    // reported.
    m_data.Invert();
    NotifyChanged();
    return S_OK;
}

HRESULT CPaletteSet::get_HighResolution(SHORT* pbHighResolution)
{
    return GetFlag(pbHighResolution, m_data.m_bHighResolution);
}

// The value is ignored; the high-resolution flag comes only from the stored forms.
HRESULT CPaletteSet::put_HighResolution(SHORT) { return S_OK; }

HRESULT CPaletteSet::get_PresentationOfUf(SHORT* pbPresentation)
{
    return GetFlag(pbPresentation, m_bPresentationOfUf);
}

// PresentationOfUf and SourceSaturation report every put, also one that changes nothing.
HRESULT CPaletteSet::put_PresentationOfUf(SHORT newVal)
{
    // Stored as given, so the getter returns the same SHORT value.
    m_bPresentationOfUf = newVal;
    NotifyChanged();
    return S_OK;
}

HRESULT CPaletteSet::get_SourceSaturation(SHORT* pbSaturation) { return GetFlag(pbSaturation, m_bSourceSaturation); }

HRESULT CPaletteSet::put_SourceSaturation(SHORT newVal)
{
    m_bSourceSaturation = newVal;
    NotifyChanged();
    return S_OK;
}

HRESULT CPaletteSet::get_UsePalFromNewImg(SHORT* pbUse) { return GetFlag(pbUse, m_bUsePalFromNewImg); }

// Takes effect with the next image; nothing is drawn differently now.
HRESULT CPaletteSet::put_UsePalFromNewImg(SHORT newVal)
{
    // The value is only consulted by FromImage.
    m_bUsePalFromNewImg = newVal;
    return S_OK;
}

HRESULT CPaletteSet::GetFileName(BSTR* psFileName, LONG* plError)
{
    // A null pointer is refused before either output is written.
    if (!psFileName || !plError) return E_POINTER;
    *psFileName = nullptr;
    const std::u16string& name = m_data.GetFileName();
    // A palette taken from an image or loaded from an archive has no file name.
    if (name.empty()) {
        *plError = QERR_NO_PALETTE_FILE;
        return S_OK;
    }
    *psFileName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    *plError = *psFileName ? QERR_OK : QERR_NO_MEMORY;
    return S_OK;
}

HRESULT CPaletteSet::GetPalLUT(LONG_PTR plLUT, LONG* plError)
{
    // The buffer address arrives as an integer; 0 is refused like a null pointer.
    if (!plLUT || !plError) return E_POINTER;
    const std::span<const BYTE> colors = m_data.GetColors();
    // An empty palette gives an error code and writes nothing to the buffer.
    if (colors.empty()) {
        *plError = QERR_FAILED;
        return S_OK;
    }
    // The caller's buffer holds count × 3 bytes.
    std::memcpy(reinterpret_cast<BYTE*>(plLUT), colors.data(), colors.size());
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CPaletteSet::GetSpecialColorLUT(LONG_PTR plLUT, LONG* plError)
{
    if (!plLUT || !plError) return E_POINTER;
    // Always the 24 bytes of the eight special colours.
    const std::span<const BYTE, 24> bytes = m_special.Bytes();
    std::memcpy(reinterpret_cast<BYTE*>(plLUT), bytes.data(), bytes.size());
    *plError = QERR_OK;
    return S_OK;
}

HRESULT CPaletteSet::get_NumberOfColors(LONG* plCount)
{
    if (!plCount) return E_POINTER;
    *plCount = GetCount();
    return S_OK;
}
