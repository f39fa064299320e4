// Metafiles: closing a recording DC, replaying its records onto another DC, and giving
// the records out for inspection.
#include <cstring>

#include "gdi_internal.h"
#include "win/file.h"

using namespace win::gdi;
using win::MetaFunction;
using win::MetaRecord;

namespace {

// Pairs a recorded function with the printable name that MetaFunctionName hands back for it.
struct FunctionName {
    MetaFunction function;
    const char* name;
};

// MetaFunctionName searches this table from the start, so the order of entries does not matter; a
// function left out of it is reported as "?".
constexpr FunctionName kNames[] = {
    {MetaFunction::SaveDC, "SaveDC"},
    {MetaFunction::RestoreDC, "RestoreDC"},
    {MetaFunction::SetMapMode, "SetMapMode"},
    {MetaFunction::SetWindowExtEx, "SetWindowExtEx"},
    {MetaFunction::SetWindowOrgEx, "SetWindowOrgEx"},
    {MetaFunction::SetViewportExtEx, "SetViewportExtEx"},
    {MetaFunction::SetViewportOrgEx, "SetViewportOrgEx"},
    {MetaFunction::OffsetViewportOrgEx, "OffsetViewportOrgEx"},
    {MetaFunction::OffsetWindowOrgEx, "OffsetWindowOrgEx"},
    {MetaFunction::ScaleViewportExtEx, "ScaleViewportExtEx"},
    {MetaFunction::ScaleWindowExtEx, "ScaleWindowExtEx"},
    {MetaFunction::SetTextColor, "SetTextColor"},
    {MetaFunction::SetBkColor, "SetBkColor"},
    {MetaFunction::SetBkMode, "SetBkMode"},
    {MetaFunction::SetTextAlign, "SetTextAlign"},
    {MetaFunction::SetROP2, "SetROP2"},
    {MetaFunction::SetPolyFillMode, "SetPolyFillMode"},
    {MetaFunction::SetStretchBltMode, "SetStretchBltMode"},
    {MetaFunction::SelectObject, "SelectObject"},
    {MetaFunction::MoveToEx, "MoveToEx"},
    {MetaFunction::LineTo, "LineTo"},
    {MetaFunction::Polyline, "Polyline"},
    {MetaFunction::Rectangle, "Rectangle"},
    {MetaFunction::Ellipse, "Ellipse"},
    {MetaFunction::Polygon, "Polygon"},
    {MetaFunction::FillRect, "FillRect"},
    {MetaFunction::InvertRect, "InvertRect"},
    {MetaFunction::PatBlt, "PatBlt"},
    {MetaFunction::SetPixel, "SetPixel"},
    {MetaFunction::ExtTextOutW, "ExtTextOutW"},
    {MetaFunction::DrawTextW, "DrawTextW"},
    {MetaFunction::StretchDIBits, "StretchDIBits"},
    {MetaFunction::SetDIBitsToDevice, "SetDIBitsToDevice"},
    {MetaFunction::StretchBlt, "StretchBlt"},
    {MetaFunction::IntersectClipRect, "IntersectClipRect"},
    {MetaFunction::ExcludeClipRect, "ExcludeClipRect"},
    {MetaFunction::SelectClipRgn, "SelectClipRgn"},
    {MetaFunction::SetBrushOrgEx, "SetBrushOrgEx"},
};

// An object made again from its recorded description; null when the record is not one.
HGDIOBJ make_object(const std::vector<LONG>& p, size_t at, const std::u16string& face)
{
    // The description starts at index at. n counts the values from there to the end. For example,
    // a FillRect record carries four rectangle values first, so with only those four present the
    // brush call returns null here.
    if (p.size() <= at) return nullptr;
    const size_t n = p.size() - at;
    switch (p[at]) {
    case OBJ_PEN:
        // A pen needs four values: kind, style, width and colour. This is the layout
        // describe_object writes for a pen.
        return n >= 4 ? CreatePen(p[at + 1], p[at + 2], static_cast<COLORREF>(p[at + 3])) : nullptr;
    case OBJ_BRUSH: {
        // A brush needs at least kind, style and colour. A pattern brush adds width, height and
        // the packed rows after them.
        if (n < 3) return nullptr;
        if (p[at + 1] == BS_PATTERN) {
            // Width, height, then each row's bits in whole 32-bit values.
            if (n < 5) return nullptr;
            const LONG w = p[at + 3], h = p[at + 4];
            // Capping each side at 0xFFFF keeps w * h and the word index arithmetic within size_t.
            // make_pattern_brush then applies the tighter bitmap limits.
            if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return nullptr;
            // Each row is padded to whole 32-bit words. For example, w = 40 gives 2 words per row.
            const size_t words = (static_cast<size_t>(w) + 31) / 32;
            // Dividing instead of multiplying words * h cannot overflow. With w = 40 and h = 3,
            // six values must follow the five header values; if only five follow, 5 / 2 = 2 < 3
            // and the record is refused.
            if ((n - 5) / words < static_cast<size_t>(h)) return nullptr;
            std::vector<BYTE> pixels(static_cast<size_t>(w) * h);
            for (LONG y = 0; y < h; ++y)
                for (LONG x = 0; x < w; ++x) {
                    // Bits are read most significant first. For x = 33 the pixel comes from word 1
                    // of the row, tested with mask 0x80000000 >> 1.
                    const auto bits = static_cast<std::uint32_t>(p[at + 5 + y * words + x / 32]);
                    pixels[static_cast<size_t>(y) * w + x] = (bits & (0x80000000u >> (x % 32))) ? 1 : 0;
                }
            // The 0/1 pixel vector moves into the brush. make_pattern_brush returns null if the
            // size is refused, and that null reaches the caller like any other refusal.
            return make_pattern_brush(w, h, std::move(pixels));
        }
        // Non-pattern styles go through CreateBrushIndirect. That function accepts only BS_SOLID
        // and BS_NULL, so any other recorded style yields null. The hatch field is left 0.
        LOGBRUSH lb{static_cast<UINT>(p[at + 1]), static_cast<COLORREF>(p[at + 2]), 0};
        return CreateBrushIndirect(&lb);
    }
    case OBJ_FONT: {
        // Kind plus the thirteen LOGFONTW numeric fields in describe_object's order. The face name
        // comes from the record's text, cut to LF_FACESIZE - 1 characters; lf{} leaves the rest
        // zero, so the name stays terminated.
        if (n < 14) return nullptr;
        LOGFONTW lf{};
        lf.lfHeight = p[at + 1];
        lf.lfWidth = p[at + 2];
        lf.lfEscapement = p[at + 3];
        lf.lfOrientation = p[at + 4];
        lf.lfWeight = p[at + 5];
        lf.lfItalic = static_cast<BYTE>(p[at + 6]);
        lf.lfUnderline = static_cast<BYTE>(p[at + 7]);
        lf.lfStrikeOut = static_cast<BYTE>(p[at + 8]);
        lf.lfCharSet = static_cast<BYTE>(p[at + 9]);
        lf.lfOutPrecision = static_cast<BYTE>(p[at + 10]);
        lf.lfClipPrecision = static_cast<BYTE>(p[at + 11]);
        lf.lfQuality = static_cast<BYTE>(p[at + 12]);
        lf.lfPitchAndFamily = static_cast<BYTE>(p[at + 13]);
        for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
        return CreateFontIndirectW(&lf);
    }
    // Other kinds, such as bitmaps and regions, give null; the callers then skip the record.
    default:
        return nullptr;
    }
}

// The header, colours and bits of a recorded DIB, when the record holds all of them.
bool dib_of(const MetaRecord& r, const BITMAPINFO*& info, const BYTE*& bits, size_t rowsHeld)
{
    // info and bits point into r.data, so they are valid only while the record lives.
    if (r.data.size() < sizeof(BITMAPINFOHEADER)) return false;
    info = reinterpret_cast<const BITMAPINFO*>(r.data.data());
    const size_t image = dib_image_size(info->bmiHeader);
    // An exact BITMAPINFOHEADER size is required, because the colour table is taken to follow it
    // directly; an image size of zero is refused as well.
    if (image == 0 || info->bmiHeader.biSize != sizeof(BITMAPINFOHEADER)) return false;
    const size_t colors = dib_colors_size(info->bmiHeader);
    const size_t rows = static_cast<size_t>(std::abs(info->bmiHeader.biHeight));
    // rowsHeld == 0 asks for the whole image; otherwise the per-row share is scaled. For example,
    // image 4000 bytes over 100 rows is 40 bytes per row, so rowsHeld 10 needs 400 bytes.
    const size_t needed = rowsHeld == 0 ? image : image / rows * rowsHeld;
    if (r.data.size() - sizeof(BITMAPINFOHEADER) < colors || r.data.size() - sizeof(BITMAPINFOHEADER) - colors < needed)
        return false;
    bits = r.data.data() + sizeof(BITMAPINFOHEADER) + colors;
    return true;
}

// Replays one record onto hdc. A record with too few parameters is skipped without notice. Objects
// made for SelectObject are added to created, because they stay selected; PlayMetaFile deletes
// them only after it restores the DC.
void play(HDC hdc, const MetaRecord& r, int baseLevel, std::vector<HGDIOBJ>& created)
{
    const std::vector<LONG>& p = r.params;
    auto has = [&p](size_t n) { return p.size() >= n; };
    switch (r.function) {
    case MetaFunction::SaveDC: SaveDC(hdc); break;
    case MetaFunction::RestoreDC:
        // A level counts from the metafile's own first save.
        if (has(1)) RestoreDC(hdc, p[0] > 0 ? p[0] + baseLevel : p[0]);
        break;
    case MetaFunction::SetMapMode: if (has(1)) SetMapMode(hdc, p[0]); break;
    case MetaFunction::SetWindowExtEx: if (has(2)) SetWindowExtEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::SetWindowOrgEx: if (has(2)) SetWindowOrgEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::SetViewportExtEx: if (has(2)) SetViewportExtEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::SetViewportOrgEx: if (has(2)) SetViewportOrgEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::OffsetViewportOrgEx: if (has(2)) OffsetViewportOrgEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::OffsetWindowOrgEx: if (has(2)) OffsetWindowOrgEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::ScaleViewportExtEx: if (has(4)) ScaleViewportExtEx(hdc, p[0], p[1], p[2], p[3], nullptr); break;
    case MetaFunction::ScaleWindowExtEx: if (has(4)) ScaleWindowExtEx(hdc, p[0], p[1], p[2], p[3], nullptr); break;
    case MetaFunction::SetTextColor: if (has(1)) SetTextColor(hdc, static_cast<COLORREF>(p[0])); break;
    case MetaFunction::SetBkColor: if (has(1)) SetBkColor(hdc, static_cast<COLORREF>(p[0])); break;
    case MetaFunction::SetBkMode: if (has(1)) SetBkMode(hdc, p[0]); break;
    case MetaFunction::SetTextAlign: if (has(1)) SetTextAlign(hdc, static_cast<UINT>(p[0])); break;
    case MetaFunction::SetROP2: if (has(1)) SetROP2(hdc, p[0]); break;
    case MetaFunction::SetPolyFillMode: if (has(1)) SetPolyFillMode(hdc, p[0]); break;
    case MetaFunction::SetStretchBltMode: if (has(1)) SetStretchBltMode(hdc, p[0]); break;
    case MetaFunction::SelectObject:
        // Selection failures are ignored; the record's object is rebuilt from index 0, with the
        // face name taken from the record text.
        if (HGDIOBJ object = make_object(p, 0, r.text)) {
            created.push_back(object);
            SelectObject(hdc, object);
        }
        break;
    case MetaFunction::MoveToEx: if (has(2)) MoveToEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::LineTo: if (has(2)) LineTo(hdc, p[0], p[1]); break;
    case MetaFunction::Polyline:
    case MetaFunction::Polygon: {
        std::vector<POINT> points;
        // Coordinates are taken in x, y pairs. An odd trailing value is dropped, and a record with
        // no pairs passes a count of 0.
        for (size_t i = 0; i + 1 < p.size(); i += 2) points.push_back(POINT{p[i], p[i + 1]});
        if (r.function == MetaFunction::Polyline)
            Polyline(hdc, points.data(), static_cast<int>(points.size()));
        else
            Polygon(hdc, points.data(), static_cast<int>(points.size()));
        break;
    }
    case MetaFunction::Rectangle: if (has(4)) Rectangle(hdc, p[0], p[1], p[2], p[3]); break;
    case MetaFunction::Ellipse: if (has(4)) Ellipse(hdc, p[0], p[1], p[2], p[3]); break;
    case MetaFunction::FillRect:
        if (has(4)) {
            // The brush description follows the four rectangle values. This brush is temporary and
            // is deleted right after the fill, unlike a selected one.
            HGDIOBJ brush = make_object(p, 4, r.text);
            if (!brush) break;
            const RECT rect{p[0], p[1], p[2], p[3]};
            FillRect(hdc, &rect, static_cast<HBRUSH>(brush));
            DeleteObject(brush);
        }
        break;
    case MetaFunction::InvertRect:
        if (has(4)) {
            const RECT rect{p[0], p[1], p[2], p[3]};
            InvertRect(hdc, &rect);
        }
        break;
    case MetaFunction::PatBlt: if (has(5)) PatBlt(hdc, p[0], p[1], p[2], p[3], static_cast<DWORD>(p[4])); break;
    case MetaFunction::SetPixel: if (has(3)) SetPixel(hdc, p[0], p[1], static_cast<COLORREF>(p[2])); break;
    case MetaFunction::ExtTextOutW:
        if (has(8)) {
            const RECT rect{p[4], p[5], p[6], p[7]};
            const UINT count = static_cast<UINT>(r.text.size());
            // Values after the first eight are per-character advances. They are used only when
            // there is exactly one per character: text "abc" with 11 parameters is spaced, with 10
            // it gets default spacing.
            const bool spaced = !r.text.empty() && p.size() == 8 + r.text.size();
            std::vector<INT> dx(p.begin() + 8, p.end());
            // A nonzero p[3] means the recorded rectangle is passed; otherwise no rectangle is
            // given.
            ExtTextOutW(hdc, p[0], p[1], static_cast<UINT>(p[2]), p[3] ? &rect : nullptr, r.text.data(), count,
                        spaced ? dx.data() : nullptr);
        }
        break;
    case MetaFunction::DrawTextW:
        if (has(5)) {
            // Not const, because DrawTextW takes a writable rectangle.
            RECT rect{p[0], p[1], p[2], p[3]};
            DrawTextW(hdc, r.text.data(), static_cast<int>(r.text.size()), &rect, static_cast<UINT>(p[4]));
        }
        break;
    case MetaFunction::StretchDIBits:
    case MetaFunction::StretchBlt: {
        // A blit's source pixels are a top-down DIB: its y counts from the top, as recorded.
        const BITMAPINFO* info = nullptr;
        const BYTE* bits = nullptr;
        // Both blit kinds are replayed as StretchDIBits of the whole recorded image. p[8] is
        // passed as the raster operation.
        if (has(9) && dib_of(r, info, bits, 0))
            StretchDIBits(hdc, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], bits, info, DIB_RGB_COLORS,
                          static_cast<DWORD>(p[8]));
        break;
    }
    case MetaFunction::SetDIBitsToDevice: {
        const BITMAPINFO* info = nullptr;
        const BYTE* bits = nullptr;
        // p[7] is the number of scan lines the record carries, and dib_of checks only that many
        // rows. Zero is refused first, since dib_of would read it as the whole image.
        if (has(8) && p[7] > 0 && dib_of(r, info, bits, static_cast<size_t>(p[7])))
            SetDIBitsToDevice(hdc, p[0], p[1], static_cast<DWORD>(p[2]), static_cast<DWORD>(p[3]), p[4], p[5],
                              static_cast<UINT>(p[6]), static_cast<UINT>(p[7]), bits, info, DIB_RGB_COLORS);
        break;
    }
    case MetaFunction::IntersectClipRect: if (has(4)) IntersectClipRect(hdc, p[0], p[1], p[2], p[3]); break;
    case MetaFunction::ExcludeClipRect: if (has(4)) ExcludeClipRect(hdc, p[0], p[1], p[2], p[3]); break;
    case MetaFunction::SetBrushOrgEx: if (has(2)) SetBrushOrgEx(hdc, p[0], p[1], nullptr); break;
    case MetaFunction::SelectClipRgn: {
        // A record with no rectangles clears the clip region.
        if (p.empty()) {
            SelectClipRgn(hdc, nullptr);
            break;
        }
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        // The clip region is the union of the rectangles, four values each; an incomplete final
        // group is ignored.
        for (size_t i = 0; i + 3 < p.size(); i += 4) {
            HRGN piece = CreateRectRgn(p[i], p[i + 1], p[i + 2], p[i + 3]);
            CombineRgn(region, region, piece, RGN_OR);
            DeleteObject(piece);
        }
        SelectClipRgn(hdc, region);
        // Both the pieces and the union are deleted once they have been used.
        DeleteObject(region);
        break;
    }
    }
}

}  // namespace

// Ends recording on a metafile DC. The records move into a new MetaFile and the DC handle is
// removed, so hdc is invalid afterwards. Any other handle, or a DC that is not recording, fails
// with ERROR_INVALID_HANDLE.
HMETAFILE CloseMetaFile(HDC hdc)
{
    auto dc = lookup_dc(hdc);
    if (!dc || !dc->recording()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto metafile = std::make_shared<MetaFile>();
    metafile->records = std::move(dc->records);
    // Drops this function's reference before the handle is removed from the table.
    dc.reset();
    remove(hdc);
    return static_cast<HMETAFILE>(insert(metafile));
}

// DeleteObject refuses metafile handles, so this is the only shown way to free one.
BOOL DeleteMetaFile(HMETAFILE hmf)
{
    if (!lookup_as<MetaFile>(hmf, Kind::MetaFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return remove(hmf) ? TRUE : FALSE;
}

HMETAFILE CopyMetaFileW(HMETAFILE hmfSrc, LPCWSTR lpszFile)
{
    auto source = lookup_as<MetaFile>(hmfSrc, Kind::MetaFile);
    // Only in-memory copies are supported. A file name fails with ERROR_INVALID_PARAMETER, a bad
    // source with ERROR_INVALID_HANDLE.
    if (!source || lpszFile) {
        SetLastError(source ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto metafile = std::make_shared<MetaFile>();
    // The records are copied, so the copy and the source can be deleted independently.
    metafile->records = source->records;
    return static_cast<HMETAFILE>(insert(metafile));
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf)
{
    auto metafile = lookup_as<MetaFile>(hmf, Kind::MetaFile);
    if (!metafile || !lookup_dc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Saving first lets RestoreDC undo every state change the records make. The saved level is
    // also the base for recorded RestoreDC levels.
    const int level = SaveDC(hdc);
    std::vector<HGDIOBJ> created;
    for (const MetaRecord& r : metafile->records) play(hdc, r, level, created);
    RestoreDC(hdc, level);
    // Deletion comes after the restore, so none of these objects is still selected into hdc. The
    // result is TRUE once both handles are valid, whatever individual records did.
    for (HGDIOBJ object : created) DeleteObject(object);
    return TRUE;
}

namespace win {

// Linear search of kNames; "?" for any function not listed.
const char* MetaFunctionName(MetaFunction function)
{
    for (const FunctionName& n : kNames)
        if (n.function == function) return n.name;
    return "?";
}

bool GetMetaFileRecords(HMETAFILE hmf, std::vector<MetaRecord>& records)
{
    auto metafile = lookup_as<MetaFile>(hmf, Kind::MetaFile);
    if (!metafile) return false;
    // The caller's vector is replaced by a copy. On failure it is left untouched.
    records = metafile->records;
    return true;
}

}  // namespace win
