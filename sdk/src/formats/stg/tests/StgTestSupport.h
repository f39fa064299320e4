// What the structured-storage tests share: compound files built element by element
// through the platform's storage, the serialized objects of the acquisition programs
// written out byte by byte, and an independent reader's view of a saved file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StgSynth.h"
#include "formats/stg/StgFile.h"
#include "radiometry/QelObjParams.h"
#include "testing/support.h"

namespace stgtest {

using Bytes = std::vector<std::uint8_t>;

// One element of a compound file, in depth-first order: a storage (no data) or a stream.
// One element of a compound file, as the synthetic-file writer lays them out.
using Element = legacysynth::StgElement;

// Writes the elements as a compound file; false when the storage refuses one.
bool WriteCompoundFile(const std::u16string& path, const std::vector<Element>& elements);

// The elements of a compound file as python3-olefile reads them, sorted by path:
// "<path joined with />|<S or D>|<hex of the content>". Empty when olefile is missing.
std::vector<std::string> ReadWithOlefile(const std::string& path);
bool HaveOlefile();
std::string Hex(const Bytes& data);
// The same form for elements the test wrote.
std::vector<std::string> Describe(const std::vector<Element>& elements);

// An "Image Block": {row length, width, height, 10 bytes, bytes per sample}, then the rows
// bottom-up; sample (x, y) of the picture, counted from the top, is value(x, y).
Bytes Picture(std::int32_t rowLength, std::int32_t width, std::int32_t height, std::uint16_t bytesPerSample,
              std::uint16_t (*value)(int x, int y));

// Serialized objects.
struct Obj {
    Bytes b;
    Obj& u8(std::uint8_t v);
    Obj& u16(std::uint16_t v);
    Obj& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    Obj& u32(std::uint32_t v);
    Obj& f32(float v);
    Obj& f64(double v);
    Obj& zeros(std::size_t n);
    Obj& text(const std::string& s);
    Obj& raw(const std::string& s);
    Obj& wide(const std::u16string& s);
    // A new class: 0xFFFF, schema 1, the name's length and the name.
    Obj& cls(const std::string& name);
    // The part every object but the polyline profile starts with.
    Obj& common(std::int16_t number, std::uint8_t shape = 0, std::size_t tail = 60);
    Obj& append(const Obj& other);
};

// Points as pairs, for comparing the items' point lists.
using PointList = std::vector<std::pair<LONG, LONG>>;
PointList Points(const std::vector<POINT>& points);

// The object-parameter defaults of a new item.
inline CQelObjParams DefaultParams() { return CQelObjParams(); }

// A file object set up as the image component sets it up.
class Harness {
public:
    Harness();
    CStgImageFile& file() { return *m_file; }
    CIRImage& image() { return *m_file->GetImage(); }
    const qeltest::TempDir& dir() const { return m_dir; }
    std::u16string Path(const std::string& name) const { return m_dir.wide(name); }
    // Writes the elements as a .tmw file and opens it.
    LONG Open(const std::vector<Element>& elements, const std::string& name = "image.tmw");
    LONG Sample(LONG x, LONG y);

private:
    qeltest::TempDir m_dir;
    CQelObjParams m_params;
    std::unique_ptr<CStgImageFile> m_file;
};

}  // namespace stgtest
