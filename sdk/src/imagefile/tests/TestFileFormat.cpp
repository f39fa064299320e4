/*
 * Implements a small test image format and helpers for file tests. CTestFile reads the 16-byte
 * head and the first frame's width and height, and from them lays out a pixel block and a text
 * block. CTestImage decodes the pixel block into 16-bit samples and converts raw values with a
 * fixed divide by ten. TestFileBytes builds files of this format, and SaveBytes and LoadBytes move
 * them to and from disk. StoreInArchive and LoadFromArchive round-trip a CQelObject through an
 * archive, nested after a TAG_COMPONENT marker record.
 */
#include "TestFileFormat.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "../../../tests/SdkTestSupport.h"
#include "bytes/ByteCursor.h"
#include "win/file.h"

namespace imgfiletest {

LONG CTestImage::AttachFileData(CImgFile* pFile, BOOL bNewImage)
{
    // DecodeImage later reaches the pixel block through this stored file; only a new image raises
    // UEV_NEW_IMAGE.
    m_pFile = pFile;
    if (bNewImage) AddEvents(UEV_NEW_IMAGE);
    return 0;
}

LONG CTestImage::RawToValue(WORD nRaw, AnaValue& out, const CConversionContext*)
{
    // For example, raw 1234 gives 123.4 with state VSTATE_VALUE; ValueToRaw multiplies by ten to
    // invert it.
    out = AnaValue{nRaw / 10.0, VSTATE_VALUE, 0};
    return 0;
}

LONG CTestImage::DecodeImage(BOOL)
{
    // Counted before any check, so a failed decode also counts as a run.
    ++decodes;
    const auto* file = dynamic_cast<CRadIRImage*>(m_pFile);
    // Returns 4 when the file is not a CRadIRImage or its pixel block is empty.
    if (!file || file->Pixels().block.Empty()) return 4;
    const CFileBlock& block = file->Pixels().block;
    qel::ByteReader in(std::span<const BYTE>(block.Data(), block.Size()));
    const LONG w = in.u16();
    const LONG h = in.u16();
    // After the 4 bytes of width and height, the block must hold w × h more u16 samples, with the
    // product formed in size_t; a 3 × 2 frame needs 12 more bytes. A zero width or height is
    // refused.
    if (in.failed() || w == 0 || h == 0 || in.remaining() / 2 < static_cast<std::size_t>(w) * h) return 3;
    m_samples.resize(static_cast<std::size_t>(w) * h);
    // Samples are read in file order, row by row, so sample (x, y) sits at index y × width + x,
    // which GetSample16 relies on.
    for (WORD& s : m_samples) s = in.u16();
    // Frame and image take one size here, and the visible rectangle spans the whole frame, from
    // (0, 0) to (w − 1, h − 1).
    m_nFrameWidth = m_nWidth = w;
    m_nFrameHeight = m_nHeight = h;
    m_x0 = m_y0 = 0;
    m_x1 = w - 1;
    m_y1 = h - 1;
    return 0;
}

LONG CTestImage::UpdateConversion()
{
    // 0…4095 raw is 0…409.5 through RawToValue, the 409.5 that SetExtension takes.
    SetCalibratedRange(0, 4095);
    SetExtension(0.0, 0.0, 10.0, 409.5, 4095.0, 10.0);
    return 0;
}

const WORD* CTestImage::GetSample16(POINT pt)
{
    // Points outside the image give null; the offset uses the frame width as the row length.
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight) return nullptr;
    return m_samples.data() + static_cast<std::size_t>(pt.y) * m_nFrameWidth + pt.x;
}

LONG CTestFile::ReadHeader()
{
    BYTE head[16];
    DWORD got = 0;
    // The head is read from offset 0, and a seek failure, a read failure or a short read all give
    // 3.
    if (SeekImage(0, 0) != 0 || !::ReadFile(m_hRead, head, sizeof head, &got, nullptr) || got != sizeof head) return 3;
    qel::ByteReader in(head);
    if (in.u32() != 0x54535451u) return 3;  // "QTST"
    const DWORD frames = in.u32();
    const DWORD textSize = in.u32();
    // A file with no frames is refused, so the dimensions read next always belong to a frame.
    if (frames == 0) return 3;
    // The first frame tells the size of them all.
    BYTE dims[4];
    // The 4 bytes right after the head are the first frame's u16 width and height.
    if (!::ReadFile(m_hRead, dims, sizeof dims, &got, nullptr) || got != sizeof dims) return 3;
    qel::ByteReader d(dims);
    const DWORD w = d.u16();
    const DWORD h = d.u16();
    // Frame size in bytes: 4 for the dimensions plus 2 per sample, so a 3 × 2 frame takes 16
    // bytes.
    const DWORD frame = 4 + 2 * w * h;
    m_pixels.size = frame;
    m_pixels.position = 16;
    m_nFirstImageOffset = frame;
    m_nImageStride = frame;
    m_text.size = textSize;
    // The text block follows the last frame; with 2 frames of 3 × 2 it starts at 16 + 2 × 16 = 48.
    // The LONGLONG keeps the product from wrapping in 32 bits.
    m_text.position = 16 + LONGLONG{frames} * frame;
    m_nNumImages = static_cast<LONG>(frames);
    m_bIsSequence = frames > 1;
    return 0;
}

CImgFile* CreateTestFile(LONG nType, CQelImage* pImgComp) { return new CTestFile(nType, pImgComp); }

Bytes TestFileBytes(int frames, int width, int height, std::uint32_t textSize)
{
    qel::ByteWriter out;
    out.bytes("QTST", 4);
    out.u32(static_cast<std::uint32_t>(frames));
    out.u32(textSize);
    out.u32(0);
    for (int k = 0; k < frames; ++k) {
        out.u16(static_cast<std::uint16_t>(width));
        out.u16(static_cast<std::uint16_t>(height));
        // Frame k sample i holds 1000 + k × 100 + i, cut to 16 bits; frame 1, sample 2 holds 1102.
        for (int i = 0; i < width * height; ++i) out.u16(static_cast<std::uint16_t>(1000 + k * 100 + i));
    }
    return out.take();
}

void SaveBytes(const std::string& path, const Bytes& bytes)
{
    // trunc replaces any existing file of that name.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes LoadBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty result.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes StoreInArchive(CQelObject& object)
{
    // The archive writes into an empty memory stream.
    CComPtr<IStream> stream = sdktest::StreamOf({});
    {
        CQelArchive ar(true, "IRSDK");
        EXPECT_TRUE(ar.Attach(stream));
        ar.WriteBeginObject();
        QelRecordWriter marker(TAG_COMPONENT, 0, 3, 0);
        ar.WriteRecord(marker.bytes());
        object.Serialize(ar);
        ar.WriteEndObject();
        // The inner scope ends the archive before the stream's bytes are taken below.
        ar.Finish();
    }
    // Uncontainer unwraps the stream bytes, and LoadFromArchive wraps them again with Container.
    return sdktest::Uncontainer(sdktest::StreamBytes(stream));
}

LONG LoadFromArchive(CQelObject& object, const Bytes& archive)
{
    CComPtr<IStream> stream = sdktest::StreamOf(sdktest::Container(archive));
    try {
        CQelArchive ar(false, "IRSDK");
        if (!ar.Attach(stream)) return -1;
        // Only a record tagged TAG_COMPONENT hands the archive to the object; other records are
        // passed over.
        ar.ReadObject([&](const QelRecord& rec) {
            if (rec.tag == TAG_COMPONENT) object.Serialize(ar);
        });
    } catch (const CQelArchiveError& e) {
        // −1 means the stream could not be attached; a CQelArchiveError thrown while reading
        // returns its own code.
        return e.code;
    }
    return 0;
}

}  // namespace imgfiletest
