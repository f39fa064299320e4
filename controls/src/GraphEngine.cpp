/*
 * Handles the graph side of drawing. It sizes the graph's anisotropic space and maps mouse points
 * back into it, then lays out and draws the result table under the plot. It also keeps a
 * frequency-table request in a memory stream and picks records from an analysis reader.
 * ComputeGraphSpace feeds ApplyGraphSpace. For the table, Layout must run before Draw because it
 * sets visible_, the row count and rect_, and DrawRows stores each row's check rectangle, which
 * HitTest later searches. The request store's ResetFrequency sizes the buffer that ReadRecord and
 * WriteRecord use, and ReadCount must run before GetValue. CAnaList::Select fills the map that
 * SortedByKey and GetAt read.
 */
#include "GraphEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "QELSDK.h"
#include "anadata/AnaDataReader.h"
#include "win/dialog.h"
#include "win/module.h"
#include "win/text.h"

using namespace qel::anadata;

// ---- the drawing space ----------------------------------------------------------------------

namespace {

// Computes logPixels * zoomNum * extent / (254 * zoomDenom) in 64 bits. For example, 96, 1/1 and
// 2540 give 960. A zero denominator counts as 1, and results are clamped to at least 1 and at most
// INT_MAX, so a negative product also becomes 1.
int ViewportExtent(int logPixels, int zoomNum, int zoomDenom, int extent)
{
    const long long denom = 254LL * (zoomDenom == 0 ? 1 : zoomDenom);
    const long long v = static_cast<long long>(logPixels) * zoomNum * extent / denom;
    return static_cast<int>(std::clamp<long long>(v, 1, std::numeric_limits<int>::max()));
}

}  // namespace

GraphSpace ComputeGraphSpace(SIZE extentPixels, int logPixelsX, int logPixelsY, int zoomNumX, int zoomDenomX,
                             int zoomNumY, int zoomDenomY)
{
    GraphSpace space;
    // The window keeps the extent in pixels while the viewport gets the zoomed size, so drawing in
    // extent pixels fills the zoomed area.
    space.window = extentPixels;
    space.viewport.cx = ViewportExtent(logPixelsX, zoomNumX, zoomDenomX, extentPixels.cx);
    space.viewport.cy = ViewportExtent(logPixelsY, zoomNumY, zoomDenomY, extentPixels.cy);
    return space;
}

void ApplyGraphSpace(CQelDC& dc, const GraphSpace& space, POINT origin)
{
    // The map mode is set first because GDI ignores the window and viewport extents outside
    // MM_ANISOTROPIC and MM_ISOTROPIC.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(space.window.cx, space.window.cy);
    dc.SetViewportExt(space.viewport.cx, space.viewport.cy);
    dc.SetViewportOrg(origin.x, origin.y);
}

GraphScale ComputeGraphScale(const RECT& devicePixels, SIZE logicalExtent)
{
    GraphScale scale;
    const LONG w = devicePixels.right - devicePixels.left;
    const LONG h = devicePixels.bottom - devicePixels.top;
    // A zero width or height leaves that axis at GraphScale's default. For example, 1000 logical
    // units over 500 pixels gives 2.0.
    if (w != 0) scale.x = static_cast<float>(logicalExtent.cx) / static_cast<float>(w);
    if (h != 0) scale.y = static_cast<float>(logicalExtent.cy) / static_cast<float>(h);
    return scale;
}

POINT GraphPointFromMouse(POINT devicePixels, const GraphScale& scale)
{
    // std::lround rounds halves away from zero.
    const auto toInt = [](double v) {
        // The rounded value is clamped into LONG range before narrowing.
        return static_cast<LONG>(std::clamp(std::lround(v), static_cast<long>(std::numeric_limits<LONG>::min()),
                                            static_cast<long>(std::numeric_limits<LONG>::max())));
    };
    return POINT{toInt(static_cast<double>(devicePixels.x) * scale.x),
                 toInt(static_cast<double>(devicePixels.y) * scale.y)};
}

// ---- the result table -----------------------------------------------------------------------

namespace {

// These are logical units of the table DC. Layout and clipping reserve 45 per line, while drawn
// rows step 41 apart.
constexpr int kLineHeight = 45;
constexpr int kRowAdvance = 41;
// This is the least height that must remain for the plot above the table.
constexpr int kPlotMinimum = 200;
constexpr int kMargin = 5;
constexpr int kLineSampleLength = 30;

// What a row's size word says: the 36-byte record and 136 bytes per cell.
LONG RowSize(int columns)
{
    // For example, 3 columns give 36 + 408 = 444.
    return 36 + 136 * columns;
}

void CopyCellText(std::array<char16_t, kGraphCellUnits>& cell, std::u16string_view text)
{
    // Zero-filling first and copying at most kGraphCellUnits - 1 units keeps every cell
    // null-terminated.
    cell.fill(u'\0');
    const std::size_t n = std::min(text.size(), kGraphCellUnits - 1);
    std::copy_n(text.begin(), n, cell.begin());
}

SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP info{};
    if (!bitmap || GetObjectW(bitmap, sizeof(info), &info) == 0) return SIZE{0, 0};
    // The height is made absolute so that a negative bmHeight still gives a positive size.
    return SIZE{info.bmWidth, std::abs(info.bmHeight)};
}

void TextAt(CQelDC& dc, int x, int y, const RECT& clip, std::u16string_view text, UINT options)
{
    // With options 0 the clip rectangle is not applied by ExtTextOut; only ETO_CLIPPED callers are
    // clipped.
    dc.ExtTextOut(x, y, options, &clip, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()),
                  nullptr);
}

void SetBackground(CQelDC& dc, COLORREF color)
{
    if (dc.m_hDC) ::SetBkColor(dc.m_hDC, color);
    if (dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC) ::SetBkColor(dc.m_hAttribDC, color);
}

}  // namespace

std::u16string_view GraphCell::Text() const
{
    // The text runs up to the first null, or over the whole array when there is none.
    const auto end = std::find(text.begin(), text.end(), u'\0');
    return std::u16string_view(text.data(), static_cast<std::size_t>(end - text.begin()));
}

// A negative column count becomes 0. The colours are read from the system once, at construction.
CGraphTable::CGraphTable(int columnCount, bool lineSample, bool bitmapSet)
    : columnCount_(std::max(columnCount, 0)),
      backColor_(GetSysColor(COLOR_WINDOW)),
      textColor_(GetSysColor(COLOR_WINDOWTEXT)),
      lineSample_(lineSample ? 1 : 0),
      bitmapSet_(bitmapSet ? 1 : 0)
{
    // backBrush_ is owned and deleted in the destructor; the system colour brush is not owned and
    // is never deleted.
    backBrush_ = CreateSolidBrush(backColor_);
    headerBrush_ = GetSysColorBrush(COLOR_BTNFACE);
}

CGraphTable::~CGraphTable()
{
    if (backBrush_) DeleteObject(backBrush_);
    if (checkedBitmap_) DeleteObject(checkedBitmap_);
    if (uncheckedBitmap_) DeleteObject(uncheckedBitmap_);
}

void CGraphTable::LoadResources(HMODULE resourceModule)
{
    // The previous bitmaps are released first, so calling this again does not leak handles.
    if (checkedBitmap_) DeleteObject(checkedBitmap_);
    if (uncheckedBitmap_) DeleteObject(uncheckedBitmap_);
    checkedBitmap_ = LoadBitmapW(resourceModule, MAKEINTRESOURCEW(bitmapSet_ ? 5073 : 402));
    uncheckedBitmap_ = LoadBitmapW(resourceModule, MAKEINTRESOURCEW(bitmapSet_ ? 5074 : 403));

    // try_emplace adds default columns 0 to count-1 but keeps any column already set.
    for (int i = 0; i < columnCount_; ++i) columns_.try_emplace(i, GraphColumn{});

    // On code page 932 the font's own face name is kept; on any other code page it is replaced by
    // arial.
    const bool japanese = GetOEMCP() == 932;
    const auto remake = [japanese](CQelFont& font, LONG weight) {
        LOGFONTW lf = font.m_logFont;
        // A negative lfHeight asks for a character height of 32 rather than a cell height.
        lf.lfHeight = -32;
        lf.lfWeight = weight;
        if (!japanese) {
            std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
            const std::u16string_view face = u"arial";
            std::copy(face.begin(), face.end(), lf.lfFaceName);
        }
        // The old handle is deleted and cleared first, so the wrapper holds only the new font.
        if (font.m_hFont) {
            DeleteObject(font.m_hFont);
            font.m_hFont = nullptr;
        }
        font.CreateFromLogFont(lf);
    };
    remake(headerFont_, 600);
    remake(bodyFont_, FW_NORMAL);
}

bool CGraphTable::SetColumn(int index, std::u16string_view title, LONG width, LONG align)
{
    // A column past the slots would have no cell in the rows.
    if (index < 0 || index >= columnCount_) return false;
    GraphColumn& column = columns_[index];
    column.title.assign(title.substr(0, kGraphTextUnits - 1));
    column.width = width;
    column.align = align;
    // Setting a column also shows it.
    column.shown = 1;
    return true;
}

void CGraphTable::SetColumnShown(int index, bool shown)
{
    // An index of -1 applies to every column held in the map; any other index not held is ignored.
    if (index == -1) {
        for (auto& [i, column] : columns_) column.shown = shown ? 1 : 0;
        return;
    }
    if (const auto it = columns_.find(index); it != columns_.end()) it->second.shown = shown ? 1 : 0;
}

bool CGraphTable::IsColumnShown(int index) const
{
    const auto it = columns_.find(index);
    return it != columns_.end() && it->second.shown != 0;
}

bool CGraphTable::GetColumn(int index, GraphColumn& out) const
{
    const auto it = columns_.find(index);
    if (it == columns_.end()) return false;
    out = it->second;
    return true;
}

void CGraphTable::AddRow(int rowNumber, const GraphRowRecord& record)
{
    auto row = std::make_unique<GraphRow>();
    // Reusing a row number replaces the old row, dropping its texts and check rectangle.
    row->size = RowSize(columnCount_);
    row->record = record;
    row->cells.resize(static_cast<std::size_t>(columnCount_));
    rows_[rowNumber] = std::move(row);
}

int CGraphTable::SetCellText(int rowNumber, int column, std::u16string_view text)
{
    // The row number is checked against how many rows are held, not against their keys. With rows
    // 0 and 5 held, row 5 gives 0 because 5 >= 2.
    if (columns_.empty() || column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return 0;
    if (rows_.empty() || rowNumber < 0 || static_cast<std::size_t>(rowNumber) >= rows_.size()) return 0;
    if (column >= columnCount_) return 0;
    const auto it = rows_.find(rowNumber);
    // A row number within range but not held returns 1 with nothing written.
    if (it == rows_.end()) return 1;
    GraphCell& cell = it->second->cells[static_cast<std::size_t>(column)];
    CopyCellText(cell.text, text);
    // Cells take the table's colours at the time of writing, so a later SetBackColor does not
    // recolour text already set.
    cell.textColor = textColor_;
    cell.backColor = backColor_;
    return 1;
}

void CGraphTable::ClearRows()
{
    rows_.clear();
}

void CGraphTable::SetOverflowText(std::u16string_view text)
{
    overflowText_.assign(text.substr(0, kGraphTextUnits - 1));
}

void CGraphTable::SetBackColor(COLORREF color)
{
    backColor_ = color;
    if (backBrush_) DeleteObject(backBrush_);
    // Only the fill brush follows the new colour; colours already stored in cells stay.
    backBrush_ = CreateSolidBrush(color);
}

const GraphRow* CGraphTable::Row(int rowNumber) const
{
    const auto it = rows_.find(rowNumber);
    return it == rows_.end() ? nullptr : it->second.get();
}

void CGraphTable::Layout(CQelDC* /*dc*/, int rowCount, RECT& area)
{
    const long long h = static_cast<long long>(area.bottom) - area.top;
    const long long n = rowCount;
    // With no rows, or less than two lines plus the plot minimum, the table is hidden and area is
    // left unchanged.
    if (n < 1 || h - 2 * kLineHeight < kPlotMinimum) {
        visible_ = 0;
        tableTop_ = area.bottom;
        return;
    }
    // For example, a height of 1000 with 10 rows: 1000 - 450 - 1 = 549 >= 200, so all fit and the
    // table is 45 * 11 = 495 high.
    allFit_ = h - kLineHeight * n - 1 >= kPlotMinimum ? 1 : 0;
    long long height = 0;
    if (allFit_) {
        rowsShown_ = rowCount;
        height = kLineHeight * (n + 1);
    } else {
        // For example, a height of 500 with 10 rows: the loop stops at k = 6 (height 315, 500 -
        // 315 <= 200), so 5 rows show plus the header and the overflow line.
        long long k = 1;
        for (; k <= n; ++k) {
            height = kLineHeight * (k + 1);
            if (h - height <= kPlotMinimum) break;
        }
        rowsShown_ = static_cast<int>(std::min(k - 1, n));
    }
    rect_ = RECT{area.left, static_cast<LONG>(area.bottom - height), area.right, area.bottom};
    reserved_ = 0;
    tableTop_ = rect_.top;
    // Shrinking area hands the caller the space above the table for the plot.
    area.bottom = rect_.top;
    visible_ = 1;
}

void CGraphTable::Draw(CQelDC& dc)
{
    // Nothing is drawn until a Layout has shown the table.
    if (!visible_) return;
    SetBackground(dc, backColor_);
    dc.FillRect(rect_, backBrush_);
    DrawHeader(dc);
    const int y = DrawRows(dc);
    if (!allFit_) {
        // When not all rows fit, the overflow text goes on the line just after the last drawn row.
        const RECT clip{kMargin, y, rect_.right, y + kLineHeight};
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        TextAt(dc, kMargin, y, clip, overflowText_, 0);
    }
}

void CGraphTable::DrawHeader(CQelDC& dc)
{
    const int top = rect_.top;
    const RECT header{rect_.left, top, rect_.right, top + kLineHeight};
    dc.FillRect(header, headerBrush_);
    // A null brush makes Rectangle draw only the outline over the filled header band.
    const HGDIOBJ oldBrush = dc.SelectObject(GetStockObject(NULL_BRUSH));
    dc.Rectangle(header);
    dc.SelectObject(oldBrush);

    const HGDIOBJ oldFont = dc.SelectObject(headerFont_.m_hFont);
    dc.SetTextColor(textColor_);
    dc.SetBkMode(TRANSPARENT);
    int x = rect_.left + kMargin;
    for (int i = 0; i < columnCount_; ++i) {
        const auto it = columns_.find(i);
        // Hidden columns are skipped without advancing x, so the shown columns close up.
        if (it == columns_.end() || !it->second.shown) continue;
        const GraphColumn& column = it->second;
        const RECT clip{x, top, x + column.width, top + kLineHeight};
        if (column.align == kGraphAlignCentre) {
            dc.SetTextAlign(TA_CENTER | TA_TOP);
            TextAt(dc, x + column.width / 2, top, clip, column.title, ETO_CLIPPED);
        } else {
            dc.SetTextAlign(TA_LEFT | TA_TOP);
            TextAt(dc, x, top, clip, column.title, ETO_CLIPPED);
        }
        x += column.width;
    }
    dc.SelectObject(oldFont);
}

int CGraphTable::DrawRows(CQelDC& dc)
{
    const HGDIOBJ oldFont = dc.SelectObject(bodyFont_.m_hFont);
    dc.SetBkMode(OPAQUE);
    // Images are drawn only when enabled and both bitmaps loaded.
    const bool images = useBitmaps_ && checkedBitmap_ && uncheckedBitmap_;

    // The first row starts 48 below the table top, just under the 45-high header.
    int y = rect_.top + 48;
    for (int r = 0; r < rowsShown_; ++r) {
        const auto found = rows_.find(r);
        // Rows are looked up by number from 0; the first missing number ends the drawing.
        if (found == rows_.end()) break;
        GraphRow& row = *found->second;
        // A hidden row is not drawn but still advances y, leaving its line blank.
        if (row.record.shown) {
            int x = rect_.left + kMargin;
            for (int c = 0; c < columnCount_; ++c) {
                const auto it = columns_.find(c);
                if (it == columns_.end()) break;
                const GraphColumn& column = it->second;
                if (!column.shown) continue;
                const GraphCell& cell = row.cells[static_cast<std::size_t>(c)];
                if (c == 0) {
                    SIZE image{0, 0};
                    if (images) {
                        const HBITMAP bitmap = row.record.checked == 1 ? checkedBitmap_ : uncheckedBitmap_;
                        image = BitmapSize(bitmap);
                        CQelDC memory;
                        if (memory.CreateCompatibleDC(&dc)) {
                            const HGDIOBJ old = memory.SelectObject(bitmap);
                            dc.BitBlt(x, y + 2, image.cx, image.cy, &memory, 0, 0, SRCCOPY);
                            memory.SelectObject(old);
                        }
                    }
                    // The check rectangle is recorded even with no image, as a zero-size rectangle
                    // that HitTest never matches.
                    row.checkRect = RECT{x, y, x + image.cx, y + image.cy};
                    const int x2 = x + image.cx + kMargin;
                    if (lineSample_) {
                        // The pen for the line sample is made in the row's colour and deleted
                        // again for each row.
                        const HPEN pen = CreatePen(PS_SOLID, 1, row.record.color);
                        const HGDIOBJ oldPen = dc.SelectObject(pen);
                        dc.MoveTo(x2, y + 18);
                        dc.LineTo(x2 + kLineSampleLength, y + 18);
                        dc.SelectObject(oldPen);
                        DeleteObject(pen);
                    }
                    // The text sits after the line sample (35) or after a gap (15), and its clip
                    // is narrowed to match.
                    const int textX = x2 + (lineSample_ ? 35 : 15);
                    const RECT clip{x2, y, x2 + column.width - (lineSample_ ? 30 : 10), y + kLineHeight};
                    dc.SetTextColor(cell.textColor);
                    SetBackground(dc, cell.backColor);
                    dc.SetTextAlign(TA_LEFT | TA_TOP);
                    TextAt(dc, textX, y, clip, cell.Text(), ETO_CLIPPED);
                } else {
                    const RECT clip{x, y, x + column.width, y + kLineHeight};
                    dc.SetTextColor(cell.textColor);
                    SetBackground(dc, cell.backColor);
                    if (column.align == kGraphAlignCentre) {
                        dc.SetTextAlign(TA_CENTER | TA_TOP);
                        TextAt(dc, x + column.width / 2, y, clip, cell.Text(), ETO_CLIPPED);
                    } else {
                        dc.SetTextAlign(TA_LEFT | TA_TOP);
                        TextAt(dc, x, y, clip, cell.Text(), ETO_CLIPPED);
                    }
                }
                x += column.width;
            }
        }
        y += kRowAdvance;
        // Drawing stops once the next row's start plus the margin passes the table bottom. The y
        // returned places the overflow line.
        if (y + kMargin > rect_.bottom) break;
    }
    dc.SelectObject(oldFont);
    return y;
}

LONG CGraphTable::HitTest(int x, int y) const
{
    const long long py = std::llabs(static_cast<long long>(y));
    for (const auto& [number, row] : rows_) {
        const RECT& r = row->checkRect;
        const long long bottom = std::llabs(static_cast<long long>(r.bottom));
        // y and each bottom are compared as absolute values. Rows are searched in ascending
        // number, and the first match gives its itemId.
        if (x >= r.left && x < r.right && py >= r.top && py < bottom) return row->record.itemId;
    }
    return -1;
}

// ---- the request stream ---------------------------------------------------------------------

IStream* CAnaRequestStore::GetStream()
{
    if (!stream_) {
        CComPtr<IStream> stream;
        // The stream is created lazily on first use; TRUE makes it free its memory when released.
        // A failure gives null.
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return nullptr;
        stream_ = stream;
    }
    return stream_;
}

HRESULT CAnaRequestStore::ResetFrequency(std::uint32_t classes)
{
    buffer_.clear();
    constexpr std::uint32_t fixed = kStreamHeaderSize + kRecordHeadSize + kFreqTableFixedSize;
    // This rejects any class count for which fixed + 4 * classes would overflow 32 bits.
    if (classes > (std::numeric_limits<std::uint32_t>::max() - fixed) / 4) return E_INVALIDARG;
    if (!GetStream()) return E_FAIL;
    const std::uint32_t dataSize = kFreqTableFixedSize + 4 * classes;
    header_ = StreamHeader{};
    header_.headSize = kRecordHeadSize;
    header_.dataSize = dataSize;
    header_.count = 1;
    header_.streamSize = fixed + 4 * classes;
    firstHead_ = lastHead_ = RecordHead{};
    // The single record starts right after the stream header, so the first and last heads share
    // that offset.
    firstHead_.self = lastHead_.self = kStreamHeaderSize;
    buffer_.assign(std::size_t{kRecordHeadSize} + dataSize, 0);
    // The stream header is written first, then the record head at its offset, and then the stream
    // is sized to streamSize.
    if (FAILED(WriteHeader())) return E_FAIL;
    if (FAILED(Seek(kStreamHeaderSize)) || FAILED(Write(buffer_.data(), kRecordHeadSize))) return E_FAIL;
    return SetStreamSize(header_.streamSize);
}

std::span<std::uint8_t> CAnaRequestStore::ReadRecord()
{
    // The buffer exists only after ResetFrequency; the whole buffer is read from the first
    // record's offset.
    if (!stream_ || buffer_.empty()) return {};
    if (FAILED(Seek(header_.first)) || FAILED(Read(buffer_.data(), static_cast<std::uint32_t>(buffer_.size()))))
        return {};
    return GetBuffer();
}

HRESULT CAnaRequestStore::WriteRecord()
{
    const std::span<std::uint8_t> record = GetBuffer();
    // At least 8 bytes are needed for the two words. put writes little-endian, so 0x01020304
    // becomes 04 03 02 01.
    if (!stream_ || record.size() < 8) return E_FAIL;
    const auto put = [&record](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) record[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<std::uint32_t>(record.size()));
    put(4, kFreqTableMagic);
    return WriteBuffer();
}

std::uint32_t CAnaRequestStore::ReadCount()
{
    valueCount_ = 0;
    valueOffset_ = 0;
    // A first offset of 0 means no record is held, and the count is 0.
    if (!stream_ || FAILED(ReadHeader()) || header_.first == 0) return 0;
    std::uint8_t bytes[4] = {};
    if (FAILED(Seek(header_.first)) || FAILED(Read(bytes, 4))) return 0;
    const std::uint32_t stated = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[2]) << 16 |
                                 static_cast<std::uint32_t>(bytes[3]) << 24;
    // The count is only believed as far as the stream really holds values.
    std::uint64_t size = 0;
    if (FAILED(StreamLength(stream_, size))) return 0;
    const std::uint64_t start = std::uint64_t{header_.first} + 4;
    // Values are 16 bytes each after a 4-byte count. For example, a size of 100 and first 16 give
    // start 20 and 80 / 16 = 5 held, so a stated 9 becomes 5.
    const std::uint64_t held = size > start ? (size - start) / 16 : 0;
    valueOffset_ = header_.first;
    valueCount_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(stated, held));
    return valueCount_;
}

bool CAnaRequestStore::GetValue(std::uint32_t i, QelStatedValue& out)
{
    if (i >= valueCount_ || !stream_) return false;
    std::uint8_t bytes[16] = {};
    // The offset is computed in 64 bits: value i lies at first + 4 + 16 * i.
    const std::uint64_t at = std::uint64_t{valueOffset_} + 4 + std::uint64_t{16} * i;
    if (FAILED(SeekTo(stream_, at)) || FAILED(Read(bytes, 16))) return false;
    QelStatedValue v;
    // The layout is an 8-byte value, a 4-byte state and 4 reserved bytes, and memcpy avoids
    // unaligned reads. out is written only on success.
    std::memcpy(&v.value, bytes, 8);
    std::memcpy(&v.state, bytes + 8, 4);
    std::memcpy(&v.reserved, bytes + 12, 4);
    out = v;
    return true;
}

// ---- the analysis series --------------------------------------------------------------------

CAnaList::CAnaList(IUnknown* analysis)
{
    Subscribe(analysis);
}

bool CAnaList::Select(LONG typeMask)
{
    // The selection is rebuilt from a fresh read. A duplicate id keeps its first record because
    // try_emplace does not overwrite.
    selected_.clear();
    Read();
    for (const AnaDataRecord* r = First(); r; r = Next())
        if ((r->type & typeMask) != 0) selected_.try_emplace(r->id, *r);
    return !selected_.empty();
}

bool CAnaList::SortedByKey(LONG typeMask, std::vector<AnaDataRecord>& out) const
{
    out.clear();
    // The map walks in ascending id order, so a stable sort keeps that order among equal keys.
    for (const auto& [id, record] : selected_)
        if ((record.type & typeMask) != 0) out.push_back(record);
    // The records are ordered by number; equal numbers stay in ascending id order.
    std::stable_sort(out.begin(), out.end(),
                     [](const AnaDataRecord& a, const AnaDataRecord& b) { return a.number < b.number; });
    return !out.empty();
}

bool CAnaList::GetAt(std::size_t n, AnaDataRecord& out) const
{
    if (n >= selected_.size()) return false;
    // n counts positions in id order, reached by walking the map.
    out = std::next(selected_.begin(), static_cast<std::ptrdiff_t>(n))->second;
    return true;
}

CAnaSeries::CAnaSeries(IUnknown* analysis, LONG analysisId) : analysisId_(analysisId)
{
    Subscribe(analysis);
    CAnaSeries::Refresh();
}

CAnaSeries::~CAnaSeries()
{
    Unsubscribe();
}

void CAnaSeries::Refresh()
{
    // record_ is cleared first, so a failed Read leaves the accessors giving their empty defaults.
    record_ = nullptr;
    if (FAILED(Read())) return;
    for (const AnaDataRecord* r = First(); r; r = Next()) {
        // The first record whose id matches is taken.
        if (r->id == analysisId_) {
            record_ = r;
            return;
        }
    }
}

std::u16string CAnaSeries::GetLabel() const
{
    return record_ ? record_->label : std::u16string();
}

LONG CAnaSeries::GetCursorEnabled() const
{
    return record_ ? record_->cursorShown : 0;
}

LONG CAnaSeries::GetCursorIndex() const
{
    return record_ ? record_->cursorIndex : 0;
}

POINT CAnaSeries::GetCursorPos() const
{
    return record_ ? POINT{record_->cursorPoint[0], record_->cursorPoint[1]} : POINT{0, 0};
}

std::array<QelStatedValue, 9> CAnaSeries::GetStatistics() const
{
    std::array<QelStatedValue, 9> out{};
    if (!record_) return out;
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = QelStatedValue{record_->values[i].value, record_->values[i].state, record_->values[i].word};
    return out;
}
