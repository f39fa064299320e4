// What the image component's tests share: a small image format that the SDK's detection
// recognises (it is registered in the factory for the fixed-size type, whose files are
// exactly 20446 bytes and start with the byte 1), and an image component in a document of
// its own whose hints are recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../../imagefile/tests/TestFileFormat.h"
#include "../../../tests/SdkTestSupport.h"
#include "QelDocument.h"
#include "QelEventMgr.h"
#include "QelImage.h"
#include "imagefile/ImageTypeDetector.h"
#include "testing/support.h"

namespace imagecomptest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr LONG kType = QIMG_FIXED;
inline constexpr std::size_t kFileSize = 20446;

// A file of the format: a 16-byte head {u8 1, "IMC", u32 frames, u32 0, u32 0}, the frames
// {u16 width, u16 height, width × height u16 samples}, zeros up to 20446 bytes. Frame k
// holds the samples 1000 + 100 k + i, so its smallest value (raw / 10) is 100 + 10 k.
Bytes SequenceBytes(int frames, int width = 4, int height = 3);
// A file of the right size and first byte whose head announces no frames.
Bytes BrokenBytes();

// The image refuses the radiance output types (20 to 23): it delivers the temperature in
// the same unit instead.
// It keeps its samples itself, so that they can be replaced (turned).
class CCompTestImage : public imgfiletest::CTestImage {
public:
    LONG AcceptOutputType(LONG nCode) override { return nCode >= 20 ? nCode & 3 : nCode; }
    LONG DecodeImage(BOOL bKeep) override;
    LONG StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight, LONG x0,
                     LONG y0, LONG x1, LONG y1) override;
    const WORD* GetSample16(POINT pt) override;
    const WORD* GetRow16(POINT pt) override { return GetSample16(pt); }

private:
    std::vector<WORD> m_own;
};

class CCompTestFile : public imgfiletest::CTestFile {
public:
    CCompTestFile(LONG nType, CQelImage* pImgComp) : CTestFile(nType, pImgComp) { m_strDefaultExt = u"imc"; }
    CIRImage* CreateImage() override { return new CCompTestImage(); }
    LONG ReadHeader() override;
    // Writes the file's current frame as a one-frame file.
    LONG SaveFile(LPCWSTR pszPath) override;
    LONG StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems) override;

    // What the last StoreAnalyses was given, and how often StoreScale ran, over all files.
    static inline std::size_t storedAnalyses = 0;
    static inline std::size_t storedIsotherms = 0;
    static inline int storeCalls = 0;
};

// Registers the format for the life of the object.
class ScopedTestFormat {
public:
    ScopedTestFormat();
    ~ScopedTestFormat();
};

// The components as the SDK object holds them, without the object's reference count (a
// test keeps them on its stack).
class TestEventMgr final : public CQelEventMgr {
public:
    using CQelEventMgr::CQelEventMgr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class TestImageComponent final : public CQelImage {
public:
    using CQelImage::CQelImage;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// An image component in a document of its own (no other component), its event manager and
// a receiver that records every hint.
struct Rig {
    Rig();
    ~Rig();

    IQelImage6& Itf() { return image; }
    std::vector<sdktest::SeenHint> Hints() const { return hints.Seen(); }
    size_t HintCount() const { return hints.Count(); }
    // Opens a path and returns plError.
    LONG Open(const std::u16string& path);
    // Writes bytes to a file of the test's folder and returns its path.
    std::u16string Write(const std::string& name, const Bytes& bytes);

    qeltest::TempDir dir;
    ScopedTestFormat format;
    CQelDocument doc;
    TestEventMgr evm{&doc, &doc.GetLock(), nullptr, nullptr};
    TestImageComponent image{&doc, &doc.GetLock(), &evm};
    sdktest::RecordingReceiver hints{evm};
};

}  // namespace imagecomptest
