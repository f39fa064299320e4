// What GDI asks of cairo: wide lines, polygons, ellipses and glyphs rasterised into a byte
// mask, and the DejaVu faces measured. Cairo (with fontconfig, FreeType and the X
// libraries it is built with) lives in a module of its own, libqel_gdi_cairo.so, that the
// layer loads from its own folder the first time a shape or a text needs it, so that a
// process that never draws them never loads any of that.
//
// Plain data only crosses the boundary; the module links nothing of the layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win::gdi::engine {

// An 8-bit coverage mask of `width` x `height` bytes, rows `stride` bytes apart (a
// multiple of 4), whose top-left byte is the device pixel (left, top). Shapes are given
// in device coordinates and drawn without antialiasing: a byte >= 128 is covered.
struct MaskView {
    std::uint8_t* bytes;
    int width;
    int height;
    int stride;
    long left;
    long top;
};

struct Point {
    double x;
    double y;
};

struct FontMetrics {
    double ascent;
    double descent;
    double maxAdvance;
};

struct Glyph {
    unsigned long index;
    double x;  // the glyph's origin, in mask coordinates
    double y;
};

// Family: 0 sans, 1 serif, 2 mono.
struct Engine {
    void (*strokePath)(const MaskView& mask, const Point* points, std::size_t count, bool closed, double width);
    void (*fillPath)(const MaskView& mask, const Point* points, std::size_t count, bool winding);
    void (*fillEllipse)(const MaskView& mask, double cx, double cy, double rx, double ry);
    void (*strokeEllipse)(const MaskView& mask, double cx, double cy, double rx, double ry, double width,
                          const double* dashes, int dashCount);
    // A font at one size (em pixels high, widths scaled by xScale), with its metrics; null
    // when it cannot be made. Freed by destroyFont.
    void* (*createFont)(int family, bool bold, bool italic, double em, double xScale, FontMetrics* metrics);
    void (*destroyFont)(void* font);
    // The glyph of a code point and its advance; false when the font has none.
    bool (*glyph)(void* font, char32_t code, unsigned long* index, double* advance);
    void (*showGlyphs)(const MaskView& mask, void* font, const Glyph* glyphs, std::size_t count);
};

inline constexpr const char* kModule = "libqel_gdi_cairo.so";
inline constexpr const char* kEntrySymbol = "QelGdiCairoEngine";
using EntryProc = const Engine* (*)();

// The engine, loaded on first use and kept; null when the module cannot be loaded, and
// then nothing is drawn and fonts measure nothing, but nothing fails hard.
const Engine* Get();

}  // namespace win::gdi::engine
