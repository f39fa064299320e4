/*
 * Provides what the structured-storage tests share: a little-endian byte writer for serialized
 * objects, a harness that writes a list of elements as a compound file through the synthetic-file
 * writer and opens it with a fresh file object, and two renderings of a compound file as sorted
 * "path|S or D|hex" lines, one built from the elements a test wrote and one read back by python3's
 * olefile. Sorting both sides makes a comparison independent of the order in which elements are
 * listed.
 */
#include "StgTestSupport.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>

#include "com/ptr.h"
#include "com/storage.h"
#include "StgSynth.h"
#include "imagefile/ImageTypeDetector.h"
#include "win/text.h"

namespace stgtest {

namespace {

// Collects everything the command writes to standard output. A failed popen gives an empty string,
// and pclose's exit status is dropped, so callers judge success only by the text.
std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

}  // namespace

bool WriteCompoundFile(const std::u16string& path, const std::vector<Element>& elements)
{
    return legacysynth::WriteCompoundFile(win::WideToUtf8(path), elements);
}

// The exact match with "1\n" covers print's trailing newline; stderr is discarded, so a missing
// module leaves the output empty and gives false.
bool HaveOlefile() { return RunCommand("/usr/bin/python3 -c 'import olefile; print(1)' 2>/dev/null") == "1\n"; }

// Two lowercase digits per byte, high nibble first (0xAB gives "ab"), the same form python's
// bytes.hex() prints, so both renderings can be compared as strings.
std::string Hex(const Bytes& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : data) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::string> ReadWithOlefile(const std::string& path)
{
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "for p in o.listdir(streams=True,storages=True):\n"
        "  k=o.get_type(p)\n"
        "  d=o.openstream(p).read().hex() if k==olefile.STGTY_STREAM else ''\n"
        "  print('/'.join(p)+'|'+('S' if k==olefile.STGTY_STORAGE else 'D')+'|'+d)\n";
    // The script is written next to the file as "<path>.py" and gets the file's path as
    // sys.argv[1]; storages print an empty hex part.
    const std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    const std::string output = RunCommand("/usr/bin/python3 '" + scriptPath + "' '" + path + "'");
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits on newlines; a trailing newline ends the loop with start equal to the size, so no
    // empty last line is added, and text without one still yields its tail through npos.
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Rebuilds each element's path from its depth: the stack is cut to e.level names, and a storage
// then pushes its own name for the deeper elements after it. For storage "A" at level 0, stream
// "x" at level 1 and stream "y" at level 0 this gives "A|S|", "A/x|D|…" and "y|D|…".
std::vector<std::string> Describe(const std::vector<Element>& elements)
{
    std::vector<std::string> lines;
    std::vector<std::string> path;
    for (const Element& e : elements) {
        path.resize(static_cast<std::size_t>(e.level));
        std::string joined;
        for (const auto& part : path) joined += part + "/";
        joined += e.name;
        lines.push_back(joined + "|" + (e.storage ? "S" : "D") + "|" + Hex(e.data));
        if (e.storage) path.push_back(e.name);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The picture the synthetic-file writer stores, so that the tests and the writer agree.
Bytes Picture(std::int32_t rowLength, std::int32_t width, std::int32_t height, std::uint16_t bps,
              std::uint16_t (*value)(int x, int y))
{
    return legacysynth::StgPicture(rowLength, width, height, bps, value);
}

Obj& Obj::u8(std::uint8_t v)
{
    b.push_back(v);
    return *this;
}
// Wider values are built from u8, low byte first: u16(0x1234) appends 34 12, and u32 and f64
// append their low halves first.
Obj& Obj::u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
Obj& Obj::u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
Obj& Obj::f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
Obj& Obj::f64(double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
}
Obj& Obj::zeros(std::size_t n)
{
    b.insert(b.end(), n, 0);
    return *this;
}
// A one-byte length, then the characters, so "Kulpa" becomes 05 and five bytes.
Obj& Obj::text(const std::string& s) { return u8(static_cast<std::uint8_t>(s.size())).raw(s); }
Obj& Obj::raw(const std::string& s)
{
    b.insert(b.end(), s.begin(), s.end());
    return *this;
}
Obj& Obj::wide(const std::u16string& s)
{
    for (char16_t c : s) u16(c);
    return *this;
}
// For example cls("CIsoTool") appends FF FF 01 00 08 00 and the eight characters.
Obj& Obj::cls(const std::string& name) { return u16(0xFFFF).u16(1).u16(static_cast<std::uint16_t>(name.size())).raw(name); }
Obj& Obj::common(std::int16_t number, std::uint8_t shape, std::size_t tail)
{
    // A zero word, the number, the shape byte, the strings "name" and "unit", seven zero bytes,
    // "label", then tail zero bytes.
    return u16(0).i16(number).u8(shape).text("name").text("unit").zeros(7).text("label").zeros(tail);
}
Obj& Obj::append(const Obj& other)
{
    b.insert(b.end(), other.b.begin(), other.b.end());
    return *this;
}

PointList Points(const std::vector<POINT>& points)
{
    PointList out;
    for (const POINT& p : points) out.emplace_back(p.x, p.y);
    return out;
}

Harness::Harness()
{
    // m_file is declared after m_params, so it is destroyed first and the image never outlives the
    // parameters it is pointed at here.
    m_file.reset(static_cast<CStgImageFile*>(CreateImageFile(37, nullptr)));
    EXPECT_TRUE(m_file);
    m_file->GetImage()->SetObjParams(&m_params);
}

LONG Harness::Open(const std::vector<Element>& elements, const std::string& name)
{
    // A failed write is recorded as a test failure, but Open still runs and returns the file
    // object's own result.
    const std::u16string path = m_dir.wide(name);
    EXPECT_TRUE(WriteCompoundFile(path, elements));
    return m_file->Open(path.c_str());
}

LONG Harness::Sample(LONG x, LONG y)
{
    CIRImage& img = image();
    // The image's sample kind decides between the 16-bit and the 8-bit accessor; -1 stands for a
    // null sample pointer.
    if (img.GetSampleKind() == SAMPLES_16BIT) {
        const WORD* p = img.GetSample16(POINT{x, y});
        return p ? LONG{*p} : -1;
    }
    const BYTE* p = img.GetSample8(POINT{x, y});
    return p ? LONG{*p} : -1;
}

}  // namespace stgtest
