// Fonts realised through cairo (the DejaVu faces, in the engine module loaded on first
// use), text metrics, extents and output.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

#include "cairo_engine.h"
#include "gdi_internal.h"
#include "win/file.h"
#include "win/text.h"

using namespace win::gdi;

namespace {

// Faces the engine can realise; the enumerator's int value is what createFont receives and what
// the font cache key holds.
enum class Family { Sans, Serif, Mono };

// Case-insensitive substring test: slides a window the needle's length along the haystack and
// compares each slice with WideCompareNoCase.
bool contains_no_case(const std::u16string& haystack, std::u16string_view needle)
{
    // A needle longer than the haystack can never match.
    if (needle.size() > haystack.size()) return false;
    for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (win::WideCompareNoCase(std::u16string_view(haystack).substr(i, needle.size()), needle) == 0) return true;
    return false;
}

// Chooses a face family from the LOGFONT's name and, for an empty name, from its pitch and family
// bits; the first rule that matches wins.
Family family_of(const LOGFONTW& lf)
{
    std::u16string face;
    // The face name is not always terminated inside the array, so copying stops at LF_FACESIZE
    // units or at the first NUL, whichever comes first.
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i] != 0; ++i) face.push_back(lf.lfFaceName[i]);
    // The monospace names are checked first, so a name holding both "Mono" and "Serif" counts as
    // Mono, and "Courier New" never reaches the serif rules.
    for (auto name : {u"Courier", u"Mono", u"Console", u"Consolas", u"Fixedsys"})
        if (contains_no_case(face, name)) return Family::Mono;
    for (auto name : {u"Times", u"Roman", u"Georgia"})
        if (contains_no_case(face, name)) return Family::Serif;
    // "Sans Serif" names a sans face.
    if (contains_no_case(face, u"Serif") && !contains_no_case(face, u"Sans")) return Family::Serif;
    if (face.empty()) {
        // The low two bits of lfPitchAndFamily hold the pitch and the high nibble the family.
        // Either a fixed pitch or FF_MODERN picks the monospace face.
        if ((lf.lfPitchAndFamily & 0x3) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) return Family::Mono;
        if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN) return Family::Serif;
    }
    // Any name that matches no rule, and an empty name with other pitch or family bits, falls back
    // to the sans face.
    return Family::Sans;
}

// A font at one device size: the engine's font and its metrics in device pixels.
class Realized {
public:
    // engine::Get() may give null. With no engine, or when createFont gives no font, the metrics
    // stay zero and every glyph lookup gives index 0 and advance 0.
    Realized(Family family, bool bold, bool italic, double em, double xScale) : engine_(engine::Get())
    {
        engine::FontMetrics m{};
        if (engine_) font_ = engine_->createFont(static_cast<int>(family), bold, italic, em, xScale, &m);
        // createFont may have written partial metrics before failing, so they are reset to zero.
        if (!font_) m = engine::FontMetrics{};
        ascentExact = m.ascent;
        descentExact = m.descent;
        maxAdvance = std::lround(m.maxAdvance);
    }
    // font_ is only set when engine_ is non-null, so the engine is always there when a font must
    // be destroyed.
    ~Realized()
    {
        if (font_) engine_->destroyFont(font_);
    }
    // Each instance owns its engine font handle; a copy would destroy that handle twice.
    Realized(const Realized&) = delete;
    Realized& operator=(const Realized&) = delete;

    // Gives null whenever no font was realised, so one pointer test covers both a missing engine
    // and a failed font.
    const engine::Engine* api() const { return font_ ? engine_ : nullptr; }
    void* font() const { return font_; }

    struct Glyph {
        unsigned long index = 0;
        LONG advance = 0;
    };

    // Memoises one lookup per code point. The lock is needed because one Realized is shared
    // through the cache and may be used from several threads.
    Glyph glyph(char32_t code)
    {
        std::lock_guard guard(lock_);
        auto it = glyphs_.find(code);
        if (it != glyphs_.end()) return it->second;
        Glyph g;
        unsigned long index = 0;
        double advance = 0;
        // A code point the engine cannot map is still stored, with index 0 and advance 0, so the
        // engine is not asked again.
        if (font_ && engine_->glyph(font_, code, &index, &advance)) {
            g.index = index;
            // Advances are rounded to whole device pixels, for example 7.5 becomes 8. Layout
            // therefore adds these rounded values, not the exact ones.
            g.advance = std::lround(advance);
        }
        glyphs_.emplace(code, g);
        return g;
    }

    // The exact ascent and descent are kept unrounded because device_font divides by them to get
    // the face's cell-to-em ratio.
    double ascentExact = 0;
    double descentExact = 0;
    LONG maxAdvance = 0;

private:
    const engine::Engine* engine_;
    void* font_ = nullptr;
    std::mutex lock_;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

using FontKey = std::tuple<int, bool, bool, long long, long long>;

// Keeps one Realized per family, weight, slant, em size and horizontal scale for the whole
// process. em and xScale enter the key in 1/1024 steps, so 12.0004 and 12.0 both become 12288 and
// share a font.
std::shared_ptr<Realized> realize(Family family, bool bold, bool italic, double em, double xScale)
{
    static std::mutex lock;
    // The map is allocated on the heap and never freed, so it is never destroyed at exit.
    static auto* cache = new std::map<FontKey, std::shared_ptr<Realized>>;
    const FontKey key{static_cast<int>(family), bold, italic, std::llround(em * 1024), std::llround(xScale * 1024)};
    // The lookup and the creation happen under one lock, so two threads asking for the same key
    // cannot build two fonts.
    std::lock_guard guard(lock);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
    // When the cache holds more than 512 entries it is emptied whole before the new font is added.
    // Fonts still held by a DeviceFont stay alive through their shared_ptr.
    if (cache->size() > 512) cache->clear();
    auto font = std::make_shared<Realized>(family, bold, italic, em, xScale);
    cache->emplace(key, font);
    return font;
}

// The selected font at the DC's current scale, with its metrics in device pixels.
struct DeviceFont {
    std::shared_ptr<Realized> realized;
    LOGFONTW log{};
    LONG ascent = 0;
    LONG descent = 0;
    // The cell height (ascent plus descent) in device pixels, also used as the line height.
    LONG height = 0;
    LONG internalLeading = 0;
    LONG aveCharWidth = 0;
    LONG maxCharWidth = 0;
};

// The cell height in device pixels used when lfHeight is 0; it is not passed through the mapping
// mode.
constexpr LONG kDefaultCellHeight = 16;
constexpr LONG kMaxFontPixels = 4096;

// Turns the selected LOGFONT into device pixels. It first picks the pixel size, then the em size,
// then an optional horizontal scale, and finally realises the face and derives the metrics from
// it.
DeviceFont device_font(const DCState& s)
{
    DeviceFont f;
    f.log = s.font ? s.font->log : default_font();
    const Family family = family_of(f.log);
    // A weight of 600 or more is drawn bold; there is no finer gradation.
    const bool bold = f.log.lfWeight >= 600;
    const bool italic = f.log.lfItalic != 0;
    // INT32_MIN has no positive absolute value, so it is taken as INT32_MAX before conversion.
    const LONG height = f.log.lfHeight == INT32_MIN ? INT32_MAX : std::abs(f.log.lfHeight);
    LONG pixels = f.log.lfHeight == 0 ? kDefaultCellHeight : length_to_device_y(s, height);
    // Whatever the mapping gives is clamped to 1..4096 pixels, so a zero or huge size still
    // realises a usable font.
    pixels = std::clamp<LONG>(pixels, 1, kMaxFontPixels);
    // A positive lfHeight asks for a cell height and a negative one for an em (character) height;
    // zero was already given the default cell height.
    const bool cell = f.log.lfHeight >= 0;

    // The ratio of cell to em comes from the face itself.
    std::shared_ptr<Realized> unit = realize(family, bold, italic, 1024, 1);
    // The face is measured once at em 1024. For example, ascent 950 plus descent 250 gives
    // 1200/1024 ≈ 1.17. A cell of 20 pixels then needs an em of about 17.07. With no engine the
    // ratio is 0 and em falls back to pixels.
    const double cellPerEm = (unit->ascentExact + unit->descentExact) / 1024;
    const double em = cell && cellPerEm > 0 ? pixels / cellPerEm : pixels;

    double xScale = 1;
    // A non-zero lfWidth stretches the face so that the rounded advance of 'x' matches it. For
    // example, a wanted width of 10 over a natural 8 gives xScale 1.25.
    if (f.log.lfWidth != 0) {
        const LONG wanted = std::clamp<LONG>(length_to_device_x(s, std::abs(f.log.lfWidth == INT32_MIN ? INT32_MAX : f.log.lfWidth)), 1, kMaxFontPixels);
        const double natural = realize(family, bold, italic, em, 1)->glyph(U'x').advance;
        if (natural > 0) xScale = wanted / natural;
    }
    f.realized = realize(family, bold, italic, em, xScale);
    f.ascent = std::lround(f.realized->ascentExact);
    // For a cell request the height is exactly the requested pixels and the descent takes the
    // remainder. Ascent plus descent then equals height despite rounding, with descent never below
    // 0.
    if (cell) {
        f.height = pixels;
        f.descent = std::max<LONG>(0, pixels - f.ascent);
    } else {
        f.descent = std::lround(f.realized->descentExact);
        f.height = f.ascent + f.descent;
    }
    // Internal leading is the cell beyond the em. For example, height 20 with em 17.07 rounded to
    // 17 gives 3; it is never negative.
    f.internalLeading = std::max<LONG>(0, f.height - std::lround(em));
    // The average character width is taken as the advance of 'x'.
    f.aveCharWidth = f.realized->glyph(U'x').advance;
    f.maxCharWidth = f.realized->maxAdvance;
    return f;
}

// UTF-16 to code points; a lone surrogate stands for itself.
std::vector<char32_t> code_points(const char16_t* text, size_t count, std::vector<size_t>* units = nullptr)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < count; ++i) {
        char32_t c = text[i];
        // units[k] records the index of the first UTF-16 unit of chars[k]; ExtTextOutW relies on
        // this to place per-unit spacing.
        if (units) units->push_back(i);
        // Only a high surrogate followed directly by a low one is combined. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Any other surrogate passes through as
        // its own code point.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Skips the low surrogate that was just consumed.
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

// Device x offsets of each character from the start, and the total width.
std::vector<LONG> layout(const DeviceFont& f, const std::vector<char32_t>& chars, LONG& width)
{
    std::vector<LONG> positions;
    positions.reserve(chars.size());
    // The pen position is summed in 64 bits, and both positions and width are capped at INT32_MAX,
    // so very long runs cannot wrap. Advances 7, 5 and 9 give positions 0, 7, 12 and width 21.
    std::int64_t x = 0;
    for (char32_t c : chars) {
        positions.push_back(static_cast<LONG>(std::min<std::int64_t>(x, INT32_MAX)));
        x += f.realized->glyph(c).advance;
    }
    width = static_cast<LONG>(std::min<std::int64_t>(x, INT32_MAX));
    return positions;
}

// Draws glyphs with their baseline at device y, each at left + positions[i], in the text
// colour; the background of the cell (left..left + width) when opaque; all within clip.
void draw_glyphs(DC& dc, const DeviceFont& f, const std::vector<char32_t>& chars, const std::vector<LONG>& positions,
                 LONG left, LONG width, LONG baseline, const RECT* clip, bool opaque)
{
    const DCState& s = dc.state;
    // The cell's top is the baseline minus the ascent, computed in 64 bits because the baseline
    // may lie at the edge of the LONG range.
    const std::int64_t top = std::int64_t{baseline} - f.ascent;
    auto to_long = [](std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The background is filled before the glyphs so that the glyphs are painted over it.
    if (opaque) {
        RECT cell{left, to_long(top), to_long(std::int64_t{left} + width), to_long(top + f.height)};
        if (clip) cell = intersect(cell, *clip);
        fill_device_rect(dc, cell, to_pixel(s.bkColor), R2_COPYPEN);
    }
    // With no characters only the background is drawn.
    if (chars.empty()) return;
    // Glyph ink can reach past its advance box and its cell, so the area worked on is widened on
    // every side by the cell height plus the widest advance.
    const LONG margin = f.height + f.maxCharWidth;
    RECT reach{to_long(std::int64_t{left} - margin), to_long(top - margin), to_long(std::int64_t{left} + width + margin),
               to_long(top + f.height + margin)};
    if (clip) reach = intersect(reach, *clip);
    Mask mask = mask_for(dc, reach);
    // An empty mask means nothing in reach can be painted, so the engine is not called.
    if (mask.empty()) return;
    const engine::Engine* e = f.realized->api();
    if (!e) return;
    std::vector<engine::Glyph> glyphs;
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::int64_t x = std::int64_t{left} + positions[i];
        // A glyph whose pen position lies more than the margin outside the mask cannot touch it,
        // so it is skipped.
        if (x < mask.area.left - margin || x > mask.area.right + margin) continue;
        // Positions are made relative to the mask's top-left corner to match the view passed
        // below.
        glyphs.push_back(engine::Glyph{f.realized->glyph(chars[i]).index, static_cast<double>(x - mask.area.left),
                                       static_cast<double>(std::int64_t{baseline} - mask.area.top)});
    }
    // The glyphs are placed in mask coordinates: the view's own origin is the mask's corner.
    e->showGlyphs(engine::MaskView{mask.bytes.data(), mask.width(), mask.height(), mask.stride, 0, 0}, f.realized->font(),
                  glyphs.data(), glyphs.size());
    // The mask filled by the engine is painted in the text colour.
    paint_mask(dc, mask, to_pixel(s.textColor), R2_COPYPEN);
}

// A negative count means the string is NUL-terminated; any other value is used as the length.
size_t text_length(LPCWSTR text, int count) { return count < 0 ? win::WideLength(text) : static_cast<size_t>(count); }

}  // namespace

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* lptm)
{
    auto dc = dc_or_fail(hdc);
    if (!dc || !lptm) return FALSE;
    const DCState& s = dc->state;
    const DeviceFont f = device_font(s);
    TEXTMETRICW tm{};
    // Every metric is measured in device pixels and then converted back to the DC's logical units.
    tm.tmHeight = length_to_logical_y(s, f.height);
    tm.tmAscent = length_to_logical_y(s, f.ascent);
    // The descent is the logical height minus the logical ascent, so the two always add up to
    // tmHeight even when the conversions round differently.
    tm.tmDescent = tm.tmHeight - tm.tmAscent;
    tm.tmInternalLeading = length_to_logical_y(s, f.internalLeading);
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = length_to_logical_x(s, f.aveCharWidth);
    tm.tmMaxCharWidth = length_to_logical_x(s, f.maxCharWidth);
    // A weight of 0 (FW_DONTCARE) is reported as FW_NORMAL.
    tm.tmWeight = f.log.lfWeight == 0 ? FW_NORMAL : f.log.lfWeight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = f.log.lfItalic;
    tm.tmUnderlined = f.log.lfUnderline;
    tm.tmStruckOut = f.log.lfStrikeOut;
    // The platform's pitch bit is set for variable-pitch faces; TrueType outlines (4).
    const bool mono = family_of(f.log) == Family::Mono;
    // The value is the family plus the pitch bit plus 4. For example, serif gives FF_ROMAN | 1 | 4
    // = 0x15, sans 0x25 and monospace FF_MODERN | 4 = 0x34.
    tm.tmPitchAndFamily = static_cast<BYTE>((mono ? FF_MODERN : family_of(f.log) == Family::Serif ? FF_ROMAN : FF_SWISS) |
                                            (mono ? 0 : 1) | 4);
    tm.tmCharSet = f.log.lfCharSet;
    *lptm = tm;
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, SIZE* psizl)
{
    auto dc = dc_or_fail(hdc);
    // A negative count, or a null string with a positive count, fails. A count of 0 succeeds with
    // width 0 and the cell height.
    if (!dc || !psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
    const DeviceFont f = device_font(dc->state);
    LONG width = 0;
    layout(f, code_points(lpString, static_cast<size_t>(c)), width);
    psizl->cx = length_to_logical_x(dc->state, width);
    // The height is the font's cell height whatever the text holds.
    psizl->cy = length_to_logical_y(dc->state, f.height);
    return TRUE;
}

int GetTextFaceW(HDC hdc, int c, LPWSTR lpName)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return 0;
    const LOGFONTW log = dc->state.font ? dc->state.font->log : default_font();
    int length = 0;
    while (length < LF_FACESIZE - 1 && log.lfFaceName[length] != 0) ++length;
    // With no buffer, the result is the size needed including the terminator.
    if (!lpName) return length + 1;
    if (c <= 0) return 0;
    // The name is truncated to c - 1 units plus a terminator, and the result excludes the
    // terminator. For example, a 5-unit name with c = 3 copies 2 units and returns 2.
    const int n = std::min(length, c - 1);
    std::copy(log.lfFaceName, log.lfFaceName + n, lpName);
    lpName[n] = 0;
    return n;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c, const INT* lpDx)
{
    auto dc = dc_or_fail(hdc);
    if (!dc) return FALSE;
    // Unlike a bad handle, these argument errors set ERROR_INVALID_PARAMETER.
    if ((c > 0 && !lpString) || c > INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // When recording, the call is stored and the text is still drawn. The parameters are x, y,
    // options, a flag for the rectangle, its four values (zero when absent), then c spacing values
    // if lpDx is given.
    if (dc->recording()) {
        std::vector<LONG> params{x, y, static_cast<LONG>(options), lprect ? 1 : 0};
        const RECT r = lprect ? *lprect : RECT{0, 0, 0, 0};
        params.insert(params.end(), {r.left, r.top, r.right, r.bottom});
        if (lpDx) params.insert(params.end(), lpDx, lpDx + c);
        dc->record(win::MetaFunction::ExtTextOutW, std::move(params), std::u16string(lpString ? lpString : u"", c));
    }
    DCState& s = dc->state;
    // The rectangle is converted to device pixels once and used both for the opaque fill and for
    // clipping.
    const RECT rect = lprect ? rect_to_device(s, lprect->left, lprect->top, lprect->right, lprect->bottom) : RECT{};
    // ETO_OPAQUE fills the whole rectangle in the background colour whatever the background mode,
    // before any text is drawn.
    if (lprect && (options & ETO_OPAQUE)) fill_device_rect(*dc, rect, to_pixel(s.bkColor), R2_COPYPEN);

    const DeviceFont f = device_font(s);
    std::vector<size_t> units;
    const std::vector<char32_t> chars = code_points(lpString, c, &units);
    LONG width = 0;
    std::vector<LONG> positions = layout(f, chars, width);
    // Each code point is placed at the sum of the spacings of all units before its first unit, so
    // a surrogate pair's two spacings both count. For example, "a" plus a pair with lpDx {10, 4,
    // 6} gives positions 0 and 10 and width 20, each converted separately.
    if (lpDx) {
        // Spacing is given per UTF-16 unit in logical units; positions follow their sums.
        std::int64_t sum = 0;
        size_t k = 0;
        for (UINT i = 0; i < c; ++i) {
            if (k < units.size() && units[k] == i) positions[k++] = length_to_device_x(s, static_cast<LONG>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX)));
            sum += lpDx[i];
        }
        width = length_to_device_x(s, static_cast<LONG>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX)));
    }

    // With TA_UPDATECP the current position replaces x and y as the reference point.
    const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
    const POINT reference = lp_to_dp(s, updateCp ? s.position : POINT{x, y});
    // Reference points near the ends of the coordinate range must not overflow.
    std::int64_t left64 = reference.x;
    // Masking with TA_CENTER separates left (0), right (TA_RIGHT) and centre (both bits). A
    // centred run starts half its width to the left, rounded toward zero.
    switch (s.textAlign & TA_CENTER) {
    case TA_CENTER: left64 -= width / 2; break;
    case TA_RIGHT: left64 -= width; break;
    default: break;
    }
    std::int64_t baseline64 = reference.y;
    // TA_TOP, the default, makes the reference the cell's top, so the baseline lies one ascent
    // below it. TA_BOTTOM makes it the cell's bottom, one descent below the baseline.
    switch (s.textAlign & TA_BASELINE) {
    case TA_BASELINE: break;
    case TA_BOTTOM: baseline64 -= f.descent; break;
    default: baseline64 += f.ascent; break;
    }
    const LONG left = static_cast<LONG>(std::clamp<std::int64_t>(left64, INT32_MIN, INT32_MAX));
    const LONG baseline = static_cast<LONG>(std::clamp<std::int64_t>(baseline64, INT32_MIN, INT32_MAX));
    // The rectangle clips only with ETO_CLIPPED; an OPAQUE background mode also fills the text's
    // own cell.
    draw_glyphs(*dc, f, chars, positions, left, width, baseline, lprect && (options & ETO_CLIPPED) ? &rect : nullptr,
                s.bkMode == OPAQUE);
    // Only left- and right-aligned text moves the current position; centred text leaves it.
    if (updateCp && (s.textAlign & TA_CENTER) != TA_CENTER) {
        const LONG advance = length_to_logical_x(s, width);
        const bool rightwards = (s.textAlign & TA_CENTER) == TA_LEFT;
        const bool flipped = (s.viewportExt.cx < 0) != (s.windowExt.cx < 0);
        // Left alignment moves the position forward by the width and right alignment moves it
        // back. When exactly one of the viewport and window x extents is negative, logical x runs
        // against the device and the sign flips.
        const LONG step = rightwards != flipped ? advance : -advance;
        s.position.x = static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{s.position.x} + step, INT32_MIN, INT32_MAX));
    }
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    // A negative count is refused here rather than read as a NUL-terminated length.
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, RECT* lprc, UINT format)
{
    auto dc = dc_or_fail(hdc);
    // A null string is allowed only with a count of 0; a null rectangle fails.
    if (!dc || !lprc || (!lpchText && cchText != 0)) return 0;
    const size_t length = lpchText ? text_length(lpchText, cchText) : 0;
    std::u16string text(lpchText ? lpchText : u"", length);
    // DT_CALCRECT only measures, so it is not recorded. What is recorded is the text before prefix
    // and line processing.
    if (dc->recording() && !(format & DT_CALCRECT))
        dc->record(win::MetaFunction::DrawTextW, {lprc->left, lprc->top, lprc->right, lprc->bottom, static_cast<LONG>(format)},
                   text);

    // An '&' marks the next character (drawn without its underline); "&&" is one '&'.
    if (!(format & DT_NOPREFIX)) {
        // An '&' before any character is dropped and that character kept; a final lone '&' is
        // dropped. For example, "&File && Edit&" becomes "File & Edit".
        std::u16string plain;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && i + 1 < text.size()) ++i;
            else if (text[i] == u'&') continue;
            plain.push_back(text[i]);
        }
        text = plain;
    }
    std::vector<std::u16string> lines;
    // Single-line text removes CR and LF outright without putting a space in their place, so
    // "a\r\nb" becomes "ab".
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t ch : text)
            if (ch != u'\r' && ch != u'\n') one.push_back(ch);
        lines.push_back(one);
    } else {
        // Lines split at LF, and one CR just before an LF is removed; a CR anywhere else stays in
        // the line.
        std::u16string current;
        for (char16_t ch : text) {
            if (ch == u'\n') {
                if (!current.empty() && current.back() == u'\r') current.pop_back();
                lines.push_back(current);
                current.clear();
            } else {
                current.push_back(ch);
            }
        }
        // The text after the last LF is always kept, so empty text gives one empty line and a
        // trailing LF gives an empty last line.
        lines.push_back(current);
    }

    DCState& s = dc->state;
    const DeviceFont f = device_font(s);
    const RECT box = rect_to_device(s, lprc->left, lprc->top, lprc->right, lprc->bottom);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
        // Each line is broken at blanks so that it fits the rectangle's width; a word wider
        // than that stands on a line of its own.
        const std::int64_t room = std::int64_t{box.right} - box.left;
        const auto width_of = [&](const std::u16string& part) {
            LONG w = 0;
            layout(f, code_points(part.data(), part.size()), w);
            return std::int64_t{w};
        };
        std::vector<std::u16string> wrapped;
        for (const std::u16string& line : lines) {
            std::u16string current;
            size_t start = 0;
            // Running to start == size handles the last word, and also an empty line or a trailing
            // blank, exactly once. Doubled blanks yield empty words, so the extra blanks stay
            // inside the joined text.
            while (start <= line.size()) {
                size_t end = line.find(u' ', start);
                if (end == std::u16string::npos) end = line.size();
                const std::u16string word = line.substr(start, end - start);
                const std::u16string joined = current.empty() ? word : current + u' ' + word;
                // A word is only moved to a new line when the current line is non-empty. For
                // example, with room 50, "aa bb" (45) fits, but adding " cc" (70) pushes "cc" to
                // the next line, and the blank at the break is dropped.
                if (!current.empty() && width_of(joined) > room) {
                    wrapped.push_back(current);
                    current = word;
                } else {
                    current = joined;
                }
                // After the last word end is size, so start becomes size + 1 and the loop ends.
                start = end + 1;
            }
            wrapped.push_back(current);
        }
        lines = std::move(wrapped);
    }
    // Lines are spaced by the cell height with no external leading.
    const LONG lineHeight = f.height;
    const std::int64_t total = std::int64_t{lineHeight} * static_cast<std::int64_t>(lines.size());
    auto to_long = [](std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };

    // Only the right and bottom edges change, and nothing is drawn. Measuring uses the same
    // prefix, line and wrap processing as drawing.
    if (format & DT_CALCRECT) {
        LONG widest = 0;
        for (const auto& line : lines) {
            LONG w = 0;
            layout(f, code_points(line.data(), line.size()), w);
            widest = std::max(widest, w);
        }
        // The text grows right and down on the device from the rectangle's left-top
        // corner, whatever the logical axes' directions.
        const POINT corner = lp_to_dp(s, POINT{lprc->left, lprc->top});
        const LONG right = to_long(std::int64_t{corner.x} + widest);
        const LONG bottom = to_long(std::int64_t{corner.y} + total);
        lprc->right = dp_to_lp_x(s, right);
        lprc->bottom = dp_to_lp_y(s, bottom);
        // The result is the height of all lines in logical units, the same value the drawing path
        // returns.
        return length_to_logical_y(s, to_long(total));
    }

    std::int64_t top = box.top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies only to single-line text. For example, a box from 0 to 30
        // with a line height of 16 puts the top at 7; multiple lines always start at the box's
        // top.
        if (format & DT_VCENTER) top = box.top + (std::int64_t{box.bottom} - box.top - lineHeight) / 2;
        else if (format & DT_BOTTOM) top = std::int64_t{box.bottom} - lineHeight;
    }
    for (const auto& line : lines) {
        const std::vector<char32_t> chars = code_points(line.data(), line.size());
        LONG width = 0;
        const std::vector<LONG> positions = layout(f, chars, width);
        std::int64_t left = box.left;
        // Horizontal alignment is worked out separately for each line from its own width.
        if (format & DT_CENTER) left = box.left + (std::int64_t{box.right} - box.left - width) / 2;
        else if (format & DT_RIGHT) left = std::int64_t{box.right} - width;
        // The baseline is one ascent below the line's top, and the box clips every line unless
        // DT_NOCLIP is given.
        draw_glyphs(*dc, f, chars, positions, to_long(left), width, to_long(top + f.ascent),
                    (format & DT_NOCLIP) ? nullptr : &box, s.bkMode == OPAQUE);
        top += lineHeight;
    }
    // The height counts every line even if lines run past the box.
    return length_to_logical_y(s, to_long(total));
}
