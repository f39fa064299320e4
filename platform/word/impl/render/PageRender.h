// Draws laid-out pages with cairo: onto a PDF file (the printed job) or an image (what a
// test looks at). Both draw the same boxes in the same order, so a pixel of a rendered
// page is where the printed page has it.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/Layout.h"
#include "model/Story.h"
#include "win/types.h"

namespace word::render {

// Draws a shape's content into its box (points, on the page); the renderer has set no
// clip for it.
class ShapePainter {
public:
    virtual void Paint(cairo_t* cr, const model::ShapeBox& box) = 0;

protected:
    ~ShapePainter() = default;
};

// A document as the renderer sees it: the main story with its layout, and the primary
// header and footer bands (null when the document has none).
struct Pages {
    const model::Story* main = nullptr;
    const model::Layout* layout = nullptr;
    const model::Story* header = nullptr;
    const model::Layout* headerLayout = nullptr;
    const model::Story* footer = nullptr;
    const model::Layout* footerLayout = nullptr;
};

// Page k (1-based, within the layout) onto a context whose user space is the page in
// points.
void DrawPage(cairo_t* cr, const Pages& pages, std::uint32_t page, ShapePainter& painter);

// A PDF of the given pages, in the order given, written to `path` through a temporary file
// beside it. An empty list writes nothing and succeeds. S_OK, or E_FAIL / the file's error.
HRESULT WritePdf(const std::string& path, const Pages& pages, const std::vector<std::uint32_t>& list,
                 ShapePainter& painter);

// Page k at dpi dots per inch on a white RGB image, as PNG file bytes. E_INVALIDARG for a
// page outside the layout or a dpi outside 1..1200.
HRESULT RenderPng(const Pages& pages, std::uint32_t page, long dpi, ShapePainter& painter,
                  std::vector<std::uint8_t>& png);

// The body font (DejaVu Serif, regular or bold) and the label font (DejaVu Sans).
void SelectSerif(cairo_t* cr, bool bold);
void SelectSans(cairo_t* cr);

// The pixel size of a page at dpi.
int PagePixels(float points, long dpi);

}  // namespace word::render
