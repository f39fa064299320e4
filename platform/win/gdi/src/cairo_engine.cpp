// The module that rasterises GDI's shapes and glyphs with cairo and measures the DejaVu
// faces (see cairo_engine.h): loaded by the layer the first time something needs it.
#include "cairo_engine.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

namespace {

using win::gdi::engine::FontMetrics;
using win::gdi::engine::Glyph;
using win::gdi::engine::MaskView;
using win::gdi::engine::Point;

// The values match the family numbers the engine's callers pass: 0 sans, 1 serif, 2 mono.
enum Family { Sans = 0, Serif = 1, Mono = 2 };

// Any number other than Serif or Mono, out-of-range values included, falls back to the sans name.
// This name is used only when the font file cannot be opened.
const char* family_name(int f)
{
    switch (f) {
    case Serif: return "DejaVu Serif";
    case Mono: return "DejaVu Sans Mono";
    default: return "DejaVu Sans";
    }
}

// The font files of the DejaVu package every installation has (regular and bold);
// italics are slanted from the upright face, so that metrics never depend on which
// optional font packages a machine holds.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// face_for joins this onto kFontFolder. Bold picks the family's Bold file, and an unknown family
// again falls back to the sans files. There is no italic file because slant is synthesised.
const char* file_name(int f, bool bold)
{
    switch (f) {
    case Serif: return bold ? "DejaVuSerif-Bold.ttf" : "DejaVuSerif.ttf";
    case Mono: return bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf";
    default: return bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    }
}

// A cairo face for the family, loaded once and kept for the life of the process (the
// faces are reachable from here, so they are not leaks). Without the file, cairo's own
// lookup of the family name stands in.
cairo_font_face_t* face_for(int family, bool bold, bool italic)
{
    // One cache shared by every call, and the mutex guards every member. The FreeType library is
    // created at most once. faces maps (family, bold, italic) to its cairo face. ftFaces keeps
    // each FreeType face open as long as the cairo face made from it.
    struct Faces {
        std::mutex lock;
        FT_Library library = nullptr;
        bool libraryTried = false;
        std::map<std::tuple<int, bool, bool>, cairo_font_face_t*> faces;
        std::vector<FT_Face> ftFaces;
    };
    // Allocated on the first call and never freed, so nothing in it is torn down at process exit.
    static auto* all = new Faces;
    std::lock_guard guard(all->lock);
    const auto key = std::make_tuple(family, bold, italic);
    auto it = all->faces.find(key);
    if (it != all->faces.end()) return it->second;
    // FreeType initialisation is tried only once. If it fails, the library stays null and every
    // later request takes the toy-font branch.
    if (!all->libraryTried) {
        all->libraryTried = true;
        if (FT_Init_FreeType(&all->library) != 0) all->library = nullptr;
    }
    cairo_font_face_t* face = nullptr;
    FT_Face ft = nullptr;
    const std::string path = std::string(kFontFolder) + file_name(family, bold);
    if (all->library && FT_New_Face(all->library, path.c_str(), 0, &ft) == 0) {
        all->ftFaces.push_back(ft);
        // Outlines are loaded without hinting, matching the unhinted font options CreateFont sets.
        face = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
        // Italic is an oblique shear of the upright outline, applied by cairo.
        if (italic) cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_OBLIQUE);
    } else {
        // Fallback when FreeType is unavailable or the file is missing. Cairo resolves the family
        // name itself, so metrics then depend on what the machine provides.
        face = cairo_toy_font_face_create(family_name(family), italic ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                                          bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    }
    // The fallback face is cached too, so a missing file is looked for once per style rather than
    // on every font.
    all->faces.emplace(key, face);
    return face;
}

// A cairo context drawing opaque black into the mask, in device coordinates.
class MaskContext {
public:
    // Wraps the caller's bytes as an A8 surface without copying them. The translation makes device
    // coordinates land in the mask: with left 100, device x 105 falls on byte column 5.
    explicit MaskContext(const MaskView& mask)
    {
        surface_ = cairo_image_surface_create_for_data(mask.bytes, CAIRO_FORMAT_A8, mask.width, mask.height, mask.stride);
        cr_ = cairo_create(surface_);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_translate(cr_, -static_cast<double>(mask.left), -static_cast<double>(mask.top));
        cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    }
    // The context is destroyed before the surface. The flush pushes any pending drawing into the
    // caller's bytes, which stay owned by the caller.
    ~MaskContext()
    {
        cairo_destroy(cr_);
        cairo_surface_flush(surface_);
        cairo_surface_destroy(surface_);
    }
    // A copy would destroy the same cairo context and surface twice.
    MaskContext(const MaskContext&) = delete;
    MaskContext& operator=(const MaskContext&) = delete;
    cairo_t* get() const { return cr_; }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// Requires count >= 1, since points[0] is read unconditionally. Both callers return early on an
// empty list.
void path_of(cairo_t* cr, const Point* points, std::size_t count)
{
    cairo_move_to(cr, points[0].x, points[0].y);
    for (std::size_t i = 1; i < count; ++i) cairo_line_to(cr, points[i].x, points[i].y);
}

void StrokePath(const MaskView& mask, const Point* points, std::size_t count, bool closed, double width)
{
    // An empty list draws nothing. The round caps and joins below give wide lines rounded ends and
    // corners.
    if (count == 0) return;
    MaskContext c(mask);
    cairo_set_line_width(c.get(), width);
    cairo_set_line_cap(c.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c.get(), CAIRO_LINE_JOIN_ROUND);
    path_of(c.get(), points, count);
    if (closed) cairo_close_path(c.get());
    cairo_stroke(c.get());
}

void FillPath(const MaskView& mask, const Point* points, std::size_t count, bool winding)
{
    // Fewer than three points enclose no area, so nothing is filled.
    if (count < 3) return;
    MaskContext c(mask);
    // The winding flag picks cairo's nonzero rule. Otherwise even-odd applies, where an area
    // covered twice is left empty.
    cairo_set_fill_rule(c.get(), winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    path_of(c.get(), points, count);
    cairo_close_path(c.get());
    cairo_fill(c.get());
}

// Builds a unit circle under a temporary scale. Restoring the matrix before the caller strokes
// keeps the line width in device pixels rather than stretched by rx and ry. new_sub_path keeps the
// arc from joining any earlier point.
void ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void FillEllipse(const MaskView& mask, double cx, double cy, double rx, double ry)
{
    if (rx <= 0 || ry <= 0) return;
    MaskContext c(mask);
    ellipse_path(c.get(), cx, cy, rx, ry);
    cairo_fill(c.get());
}

void StrokeEllipse(const MaskView& mask, double cx, double cy, double rx, double ry, double width,
                   const double* dashes, int dashCount)
{
    MaskContext c(mask);
    // With a non-positive radius no path is built, so the stroke below has nothing to draw.
    if (rx > 0 && ry > 0) ellipse_path(c.get(), cx, cy, rx, ry);
    cairo_set_line_width(c.get(), width);
    // Dash lengths are in device pixels. The pattern starts at offset 0 at the arc's start, the
    // ellipse's rightmost point.
    if (dashCount > 0) cairo_set_dash(c.get(), dashes, dashCount, 0);
    cairo_stroke(c.get());
}

void* CreateFont(int family, bool bold, bool italic, double em, double xScale, FontMetrics* metrics)
{
    cairo_font_face_t* face = face_for(family, bold, italic);
    cairo_matrix_t matrix, ctm;
    // The font matrix sets the em size per axis: em 16 with xScale 0.5 gives glyphs 16 pixels tall
    // and 8 pixels per em across. The identity device matrix keeps them in device pixels.
    cairo_matrix_init_scale(&matrix, em * xScale, em);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted outlines and metrics: the same numbers on every run and machine.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &matrix, &ctm, options);
    cairo_font_options_destroy(options);
    cairo_font_extents_t e{};
    // If cairo reports an error the extents stay zero-initialised, so all three metrics come back
    // as 0.
    if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS) cairo_scaled_font_extents(font, &e);
    *metrics = FontMetrics{e.ascent, e.descent, e.max_x_advance};
    return font;
}

void DestroyFont(void* font) { cairo_scaled_font_destroy(static_cast<cairo_scaled_font_t*>(font)); }

// Encodes one code point as UTF-8 for cairo's text-to-glyph lookup; U+00E9 becomes the bytes C3
// A9.
std::string utf8_of(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // A lone surrogate has no glyph; U+FFFD stands for it.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

bool GlyphOf(void* handle, char32_t code, unsigned long* index, double* advance)
{
    auto* font = static_cast<cairo_scaled_font_t*>(handle);
    const std::string utf8 = utf8_of(code);
    cairo_glyph_t* list = nullptr;
    int count = 0;
    bool found = false;
    // Only the first glyph cairo maps the code point to is used. Its advance comes from that
    // glyph's extents at this font's scale.
    if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS &&
        cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &list, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
        count > 0) {
        *index = list[0].index;
        cairo_text_extents_t e;
        cairo_scaled_font_glyph_extents(font, list, 1, &e);
        *advance = e.x_advance;
        found = true;
    }
    cairo_glyph_free(list);
    return found;
}

void ShowGlyphs(const MaskView& mask, void* font, const Glyph* glyphs, std::size_t count)
{
    if (count == 0) return;
    std::vector<cairo_glyph_t> list;
    list.reserve(count);
    // Glyph positions are already in mask coordinates, so unlike MaskContext no translation is
    // applied.
    for (std::size_t i = 0; i < count; ++i) list.push_back(cairo_glyph_t{glyphs[i].index, glyphs[i].x, glyphs[i].y});
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(mask.bytes, CAIRO_FORMAT_A8, mask.width, mask.height, mask.stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_scaled_font(cr, static_cast<cairo_scaled_font_t*>(font));
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_show_glyphs(cr, list.data(), static_cast<int>(list.size()));
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// Positional initialisation, so this order must match the order of the function pointers in
// Engine.
const win::gdi::engine::Engine kEngine{StrokePath, FillPath,    FillEllipse, StrokeEllipse,
                                       CreateFont, DestroyFont, GlyphOf,     ShowGlyphs};

}  // namespace

// The unmangled entry point named by kEntrySymbol. It returns the module's static table, valid for
// as long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const win::gdi::engine::Engine* QelGdiCairoEngine()
{
    return &kEngine;
}
