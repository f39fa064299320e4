// What the FFF tests share: a file object set up as the image component sets it up (with a
// comment list and object parameters of its own), synthetic files written into a temporary
// folder, and field access for checking written bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FffSynth.h"
#include "comments/TextCmtList.h"
#include "formats/fff/FffFile.h"
#include "radiometry/QelObjParams.h"
#include "testing/support.h"

namespace ffftest {

using Bytes = std::vector<std::uint8_t>;

class Harness {
public:
    // useFileParams: the image takes its object parameters from the camera record. type: 61,
    // or 62 for the radiometric JPEG file, which carries an FFF file.
    explicit Harness(bool useFileParams = true, LONG type = 61);

    CFffFile& file() { return *m_file; }
    CFffImage& image() { return *static_cast<CFffImage*>(m_file->GetImage()); }
    CTextCmtList& comments() { return m_comments; }
    CQelObjParams& params() { return m_params; }
    const qeltest::TempDir& dir() const { return m_dir; }

    // Writes the bytes as a file in the temporary folder and returns its path.
    std::u16string Put(const std::string& name, const Bytes& bytes);
    // Writes and opens them.
    LONG Open(const Bytes& bytes, const std::string& name = "image.fff");
    Bytes Read(const std::string& name) const;

    // The raw value at (x, y) of the valid window; -1 outside it.
    LONG Sample(LONG x, LONG y);
    // The image's value at (x, y) through the value table (with its state).
    AnaValue ValueAt(LONG x, LONG y);

private:
    qeltest::TempDir m_dir;
    CTextCmtList m_comments;
    CQelObjParams m_params;
    std::unique_ptr<CFffFile> m_file;
};

// Fields of bytes in a stated byte order.
std::uint16_t U16(const Bytes& b, std::size_t at, bool big = false);
std::uint32_t U32(const Bytes& b, std::size_t at, bool big = false);
float F32(const Bytes& b, std::size_t at, bool big = false);
void PutU16(Bytes& b, std::size_t at, std::uint16_t v, bool big = false);
void PutU32(Bytes& b, std::size_t at, std::uint32_t v, bool big = false);

// A directory entry of a file in bytes (header and directory in the file's own order).
struct Entry {
    std::uint16_t type, subtype;
    std::uint32_t version, index, offset, length, parent, objNum, checksum;
};
std::vector<Entry> Directory(const Bytes& file, std::size_t blockStart = 0);
// The data of the first record of a type, or empty.
Bytes RecordOf(const Bytes& file, std::uint16_t type, std::size_t blockStart = 0);
// The file with the first words of its camera and pixel records replaced, written in the
// file's own order (the first block only).
Bytes WithFirstWords(Bytes file, std::uint16_t camera, std::uint16_t pixels);

}  // namespace ffftest
