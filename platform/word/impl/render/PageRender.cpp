/*
 * Draws laid-out pages with cairo. DrawPage is the one drawing step that both outputs share. It
 * clips to the body band and draws the main story's text and borders through DrawBoxes, then the
 * inline shapes. It then draws the floating shapes without that clip, and last the header and
 * footer bands moved to their places on the page. WritePdf runs DrawPage once for each listed page
 * onto a PDF surface that writes to a temporary file, and renames the file only if every step
 * succeeded. RenderPng runs DrawPage once onto a white image scaled from points to pixels and
 * streams out PNG bytes. Glyphs come from a process-wide, mutex-guarded cache of font faces keyed
 * by file name, and text goes from UTF-16 units to the UTF-8 that cairo_show_text takes.
 */
#include "render/PageRender.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace word::render {

namespace {

// The DejaVu files the layout measured with, loaded once and kept for the life of the
// process (cairo's own font lookup would go through fontconfig's caches instead, and
// could pick another face). Without the file, cairo's lookup of the name stands in.
cairo_font_face_t* Face(const char* file, const char* family, bool bold)
{
    // The shared cache: the FreeType library handle, whether its setup was already attempted, and
    // one cairo face per file name.
    struct Faces {
        std::mutex lock;
        FT_Library library = nullptr;
        bool tried = false;
        std::map<std::string, cairo_font_face_t*> faces;
    };
    // The cache is allocated and never destroyed, so a face handed out stays valid even while
    // other statics are torn down at exit.
    static auto* all = new Faces;
    std::lock_guard guard(all->lock);
    // A file asked for again returns the face made the first time, whether that face came from
    // FreeType or is the fallback.
    if (auto it = all->faces.find(file); it != all->faces.end()) return it->second;
    // FreeType setup is attempted only once; if it fails, the library stays null and every later
    // file goes straight to the fallback without retrying.
    if (!all->tried) {
        all->tried = true;
        if (FT_Init_FreeType(&all->library) != 0) all->library = nullptr;
    }
    cairo_font_face_t* face = nullptr;
    FT_Face ft = nullptr;
    const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
    // If the library is missing or the file does not open, cairo's toy face for the family name
    // and weight is used instead, and it is cached under the file name all the same.
    if (all->library && FT_New_Face(all->library, path.c_str(), 0, &ft) == 0)
        face = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    else
        face = cairo_toy_font_face_create(family, CAIRO_FONT_SLANT_NORMAL,
                                          bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    all->faces.emplace(file, face);
    return face;
}

}  // namespace

void SelectSerif(cairo_t* cr, bool bold)
{
    // The bold and regular weights are separate files, so each weight gets its own cache entry.
    cairo_set_font_face(cr, bold ? Face("DejaVuSerif-Bold.ttf", "DejaVu Serif", true)
                                 : Face("DejaVuSerif.ttf", "DejaVu Serif", false));
}

void SelectSans(cairo_t* cr) { cairo_set_font_face(cr, Face("DejaVuSans.ttf", "DejaVu Sans", false)); }

namespace {

// The colour's low byte is red, the next byte green and the next blue, so 0x0000FF draws pure red
// and 0xFF0000 pure blue.
void SetColour(cairo_t* cr, std::uint32_t colour)
{
    // Automatic (and any value with the high byte set) is black.
    if (colour & 0xFF000000u) colour = 0;
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

// The units of a box as UTF-8; control units show as blanks.
std::string Utf8(std::u16string_view units)
{
    // Each unit yields at least one byte, so reserving the unit count is a lower bound that covers
    // pure ASCII text exactly.
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t c = units[i];
        // A high surrogate followed by a low one becomes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, which encodes below as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // Tabs, line breaks and every other unit below 0x20 draw as one blank, so the box's width
        // in glyphs still matches what was measured.
        if (c < 0x20) c = ' ';
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The text and borders of a story's boxes, moved down by dy; page numbers as given.
void DrawBoxes(cairo_t* cr, const model::Story& story, const model::PageBoxes& boxes, float dy, std::uint32_t page,
               std::uint32_t pageCount)
{
    // Box offsets index this view of the story's units.
    const std::u16string_view units = story.units();
    cairo_set_font_size(cr, model::kFontSize);
    for (const model::TextBox& box : boxes.text) {
        std::string text;
        if (box.field == model::PageField::None) {
            // Empty boxes and boxes reaching past the story's end are skipped rather than read.
            if (box.start >= box.end || box.end > units.size()) continue;
            text = Utf8(units.substr(box.start, box.end - box.start));
        } else {
            // A page-number field is drawn only from its box marked first, so a field spread over
            // several boxes shows its number once.
            if (!box.first) continue;
            text = std::to_string(box.field == model::PageField::Page ? page : pageCount);
        }
        // Face, size and colour are set again for every box, because the boxes of one page can
        // switch between bold and regular.
        SelectSerif(cr, box.bold);
        cairo_set_font_size(cr, model::kFontSize);
        SetColour(cr, box.color);
        cairo_move_to(cr, box.x, box.y + dy);
        cairo_show_text(cr, text.c_str());
    }
    // Drops the path and current point that cairo_show_text leaves, so the stroke below holds only
    // border segments.
    cairo_new_path(cr);
    if (!boxes.borders.empty()) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        // All segments are stroked together in black, 0.5 pt wide; square caps extend each end by
        // half the width so segments meeting at a corner close it.
        cairo_set_line_width(cr, 0.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        for (const model::BorderSegment& s : boxes.borders) {
            cairo_move_to(cr, s.x1, s.y1 + dy);
            cairo_line_to(cr, s.x2, s.y2 + dy);
        }
        cairo_stroke(cr);
    }
}

}  // namespace

void DrawPage(cairo_t* cr, const Pages& pages, std::uint32_t page, ShapePainter& painter)
{
    // A missing main story or layout, or a page outside 1..page count, draws nothing; the context
    // is left untouched.
    if (!pages.main || !pages.layout || page < 1 || page > pages.layout->pages.size()) return;
    const std::uint32_t count = pages.layout->pageCount();
    const model::PageBoxes& boxes = pages.layout->pages[page - 1];

    // The body: a row taller than a page is clipped at the bottom margin.
    cairo_save(cr);
    // The clip is the full page width between the top margin and the bottom of the body, so text
    // and inline shapes below the body are cut off.
    cairo_rectangle(cr, 0, model::kMarginTop, model::kPageWidth, model::kBodyHeight);
    cairo_clip(cr);
    DrawBoxes(cr, *pages.main, boxes, 0, page, count);
    for (const model::ShapeBox& shape : boxes.shapes) {
        if (shape.floating) continue;
        cairo_save(cr);
        // Each shape is painted between save and restore, so whatever source, transform or clip
        // the painter sets does not reach the next shape.
        painter.Paint(cr, shape);
        cairo_restore(cr);
    }
    // This restore lifts the body clip before the floating shapes are drawn.
    cairo_restore(cr);
    // Floating shapes lie where they were put, over the text.
    for (const model::ShapeBox& shape : boxes.shapes) {
        if (!shape.floating) continue;
        cairo_save(cr);
        painter.Paint(cr, shape);
        cairo_restore(cr);
    }
    // The primary header and footer, 36 pt from the page's edges.
    if (pages.header && pages.headerLayout && !pages.headerLayout->pages.empty()) {
        cairo_save(cr);
        // The header uses only its layout's first page, moved down by the header distance; the
        // page number and count passed here fill its fields.
        DrawBoxes(cr, *pages.header, pages.headerLayout->pages[0], model::kHeaderDistance, page, count);
        cairo_restore(cr);
    }
    if (pages.footer && pages.footerLayout && !pages.footerLayout->pages.empty()) {
        cairo_save(cr);
        // The footer's bottom lies the header distance above the page's bottom edge: on a 792 pt
        // page with a 50 pt footer, dy = 792 - 36 - 50 = 706.
        const float dy = model::kPageHeight - model::kHeaderDistance - pages.footerLayout->height;
        DrawBoxes(cr, *pages.footer, pages.footerLayout->pages[0], dy, page, count);
        cairo_restore(cr);
    }
}

HRESULT WritePdf(const std::string& path, const Pages& pages, const std::vector<std::uint32_t>& list,
                 ShapePainter& painter)
{
    // An empty list returns before the path is checked, so an empty path with no pages still
    // succeeds.
    if (list.empty()) return S_OK;
    if (path.empty()) return E_INVALIDARG;
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temp = target;
    // The PDF goes to "<path>.part" first, so an existing file at the target is replaced only by a
    // complete document.
    temp += ".part";
    cairo_surface_t* surface = cairo_pdf_surface_create(temp.c_str(), model::kPageWidth, model::kPageHeight);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::error_code ec;
        fs::remove(temp, ec);
        return E_FAIL;
    }
    cairo_t* cr = cairo_create(surface);
    for (const std::uint32_t page : list) {
        // Every listed number emits a page; a number outside the layout gives a blank page,
        // because DrawPage draws nothing for it but cairo_show_page still runs.
        DrawPage(cr, pages, page, painter);
        cairo_show_page(cr);
    }
    // The context's status must be read before it is destroyed; an error in any page's drawing
    // marks the whole job as failed.
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Finishing flushes the PDF to the file, so the surface status read after it also covers the
    // file write.
    cairo_surface_finish(surface);
    const bool written = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    std::error_code ec;
    if (!drawn || !written) {
        fs::remove(temp, ec);
        return E_FAIL;
    }
    // The rename replaces the target only after both checks pass; if the rename fails, the
    // temporary file is removed.
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return E_FAIL;
    }
    return S_OK;
}

// Rounds up so a partial pixel still counts: 612 pt at 96 dpi is exactly 816 px, and 100 pt at 96
// dpi is 133.3, giving 134.
int PagePixels(float points, long dpi) { return static_cast<int>(std::ceil(points * static_cast<float>(dpi) / 72.0f)); }

HRESULT RenderPng(const Pages& pages, std::uint32_t page, long dpi, ShapePainter& painter,
                  std::vector<std::uint8_t>& png)
{
    // Cleared first, so on any error the caller is left with an empty buffer.
    png.clear();
    // Unlike DrawPage, a bad page or a dpi outside 1..1200 is reported as E_INVALIDARG instead of
    // being drawn as nothing.
    if (!pages.layout || page < 1 || page > pages.layout->pages.size() || dpi < 1 || dpi > 1200) return E_INVALIDARG;
    const int w = PagePixels(model::kPageWidth, dpi);
    const int h = PagePixels(model::kPageHeight, dpi);
    // RGB24 has no alpha channel, so the image is painted white first and the page draws over that
    // background.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return E_OUTOFMEMORY;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The scale is applied after the white paint, so from here on one unit is one point and
    // DrawPage can draw in page coordinates.
    cairo_scale(cr, dpi / 72.0, dpi / 72.0);
    DrawPage(cr, pages, page, painter);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Flushing completes the drawing on the surface before its pixels are encoded.
    cairo_surface_flush(surface);
    // The lambda captures nothing, so it converts to cairo's write-function pointer; the output
    // vector travels through the closure argument.
    const auto append = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    // If drawing failed, encoding is skipped and the call reports failure the same way as an
    // encoding error.
    const cairo_status_t status = drawn ? cairo_surface_write_to_png_stream(surface, append, &png) : CAIRO_STATUS_NO_MEMORY;
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        png.clear();
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace word::render
