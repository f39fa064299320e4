// A small image format for the file tests, and archive helpers. A file is a 16-byte head
// {"QTST", u32 frames, u32 text block size, u32 0} and the frames, each {u16 width,
// u16 height, width × height u16 samples}; the text block (when its size is not 0)
// follows the last frame. Frames hold one size, so image k starts at 16 + k × frame size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/IRImage.h"
#include "imagefile/RadIRImage.h"

namespace imgfiletest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr LONG kTestType = 990;

class CTestImage : public CIRImage {
public:
    CTestImage() { m_nType = kTestType; }
    LONG AttachFileData(CImgFile* pFile, BOOL bNewImage) override;
    LONG GetSampleLayout() override { return 0; }
    LONG PrepareConversion(CConversionContext*& pContext, const CQelObjParams&) override
    {
        pContext = nullptr;
        return 0;
    }
    // value = raw / 10, state 2.
    LONG RawToValue(WORD nRaw, AnaValue& out, const CConversionContext*) override;
    double ValueToRaw(double dValue) override { return dValue * 10.0; }
    using CIRImage::RawToValue;
    using CIRImage::ValueToRaw;
    LONG StorePixels(LONG, const void*, std::size_t, LONG, LONG, LONG, LONG, LONG, LONG) override { return 61; }
    // 3 when the pixel block does not hold its frame.
    LONG DecodeImage(BOOL bKeep) override;
    LONG AcceptOutputType(LONG nCode) override { return nCode; }
    BOOL ConversionOutdated() override { return m_table.IsEmpty(); }
    LONG UpdateConversion() override;
    const WORD* GetSample16(POINT pt) override;

    // How often DecodeImage ran, to tell a reload from a kept image.
    int decodes = 0;

private:
    std::vector<WORD> m_samples;
};

class CTestFile : public CRadIRImage {
public:
    CTestFile(LONG nType, CQelImage* pImgComp) : CRadIRImage(nType, pImgComp) {}
    CIRImage* CreateImage() override { return new CTestImage(); }
    // 3 for a head that is short or not this format's.
    LONG ReadHeader() override;

    // For tests that set the block table themselves.
    RadBlockSlot& PixelSlot() { return m_pixels; }
    RadBlockSlot& TextSlot() { return m_text; }
    void SetLayout(LONGLONG first, LONGLONG stride)
    {
        m_nFirstImageOffset = first;
        m_nImageStride = stride;
    }
};

CImgFile* CreateTestFile(LONG nType, CQelImage* pImgComp);

// A file of the test format: frame k holds samples base + k × 100 + i (i the sample's
// index in the frame).
Bytes TestFileBytes(int frames, int width, int height, std::uint32_t textSize = 0);
void SaveBytes(const std::string& path, const Bytes& bytes);
Bytes LoadBytes(const std::string& path);

// Uncompressed archive bytes of an object stored inside an outer object after a marker
// record {20, 1000, 0, 3, 0} (the way the image component stores its file).
Bytes StoreInArchive(CQelObject& object);
// Loads the object from such archive bytes; returns the code a thrown CQelArchiveError
// carried, or 0.
LONG LoadFromArchive(CQelObject& object, const Bytes& archive);

}  // namespace imgfiletest
