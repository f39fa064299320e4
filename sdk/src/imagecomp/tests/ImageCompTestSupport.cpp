/*
 * Builds files of the small test image format and gives that format its reading, writing and
 * in-memory behaviour for the image component tests. SequenceBytes lays out a 16-byte head
 * followed by frames of width, height and 16-bit samples. CCompTestFile::ReadHeader checks that
 * head and sets the block layout from the first frame's size. CCompTestImage copies the decoded
 * samples into its own buffer, so StorePixels can replace them and GetSample16 serves them from
 * there. ScopedTestFormat registers the file factory for its lifetime, and Rig wires a document,
 * event manager, image component and hint recorder together around a temporary folder.
 */
#include "ImageCompTestSupport.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "QelError.h"
#include "bytes/ByteCursor.h"
#include "win/file.h"

namespace imagecomptest {

namespace {

// Length of the head: u8 1, "IMC" and three u32 make 1 + 3 + 12 = 16 bytes. The first frame's
// width and height follow directly after it.
constexpr std::size_t kHeadSize = 16;

// Factory handed to the SDK's registry; each file of kType the SDK opens is created here.
CImgFile* CreateCompTestFile(LONG nType, CQelImage* pImgComp) { return new CCompTestFile(nType, pImgComp); }

}  // namespace

// Example: frames 1 at 4 × 3 gives 16 bytes of head plus 4 + 24 bytes of frame, 44 bytes in all,
// then zeros up to kFileSize. Sample i of frame k is 1000 + 100 k + i, so frame 1 starts at 1100.
Bytes SequenceBytes(int frames, int width, int height)
{
    qel::ByteWriter out;
    out.u8(1);
    out.bytes("IMC", 3);
    out.u32(static_cast<std::uint32_t>(frames));
    out.u32(0);
    out.u32(0);
    for (int k = 0; k < frames; ++k) {
        out.u16(static_cast<std::uint16_t>(width));
        out.u16(static_cast<std::uint16_t>(height));
        for (int i = 0; i < width * height; ++i) out.u16(static_cast<std::uint16_t>(1000 + k * 100 + i));
    }
    Bytes bytes = out.take();
    // The content must fit into kFileSize, or the resize below would cut frames off.
    EXPECT_LE(bytes.size(), kFileSize);
    // Detection goes by the exact file size, so every test file is padded to it.
    bytes.resize(kFileSize, 0);
    return bytes;
}

// With zero frames the file keeps the right size and first byte, but ReadHeader refuses it because
// frames is 0.
Bytes BrokenBytes() { return SequenceBytes(0); }

LONG CCompTestImage::DecodeImage(BOOL bKeep)
{
    // A failing base decode returns its error unchanged and leaves m_own as it was.
    if (const LONG r = CTestImage::DecodeImage(bKeep)) return r;
    m_own.resize(static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight));
    for (LONG y = 0; y < m_nHeight; ++y) {
        // The base class is named explicitly: the override reads m_own, which is not filled yet.
        const WORD* row = CTestImage::GetSample16(POINT{0, y});
        std::copy(row, row + m_nWidth, m_own.begin() + static_cast<std::ptrdiff_t>(y) * m_nWidth);
    }
    return QERR_OK;
}

LONG CCompTestImage::StorePixels(LONG nMode, const void* pSamples, std::size_t nBytes, LONG nWidth, LONG nHeight,
                                 LONG x0, LONG y0, LONG x1, LONG y1)
{
    const std::size_t count = static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight);
    // Only 16-bit samples are taken, with the same count as the buffer holds, and at least 2 bytes
    // each. A 4 × 3 frame needs 12 samples and 24 bytes, so a turned 3 × 4 frame also passes.
    if (nMode != SAMPLES_16BIT || count != m_own.size() || nBytes < 2 * count) return QERR_SIZE_MISMATCH;
    std::memcpy(m_own.data(), pSamples, 2 * count);
    // The geometry changes only after the copy has succeeded.
    SetFrameGeometry(nWidth, nHeight, x0, y0, x1, y1);
    return QERR_OK;
}

const WORD* CCompTestImage::GetSample16(POINT pt)
{
    if (pt.x < 0 || pt.y < 0 || pt.x >= m_nWidth || pt.y >= m_nHeight || m_own.empty()) return nullptr;
    // Rows are m_nFrameWidth samples apart. For a frame width of 4, the point (1, 2) gives index 2
    // × 4 + 1 = 9.
    return m_own.data() + static_cast<std::size_t>(pt.y) * static_cast<std::size_t>(m_nFrameWidth) + pt.x;
}

LONG CCompTestFile::ReadHeader()
{
    // The extra 4 bytes hold the first frame's u16 width and height, which decide the frame size.
    BYTE head[kHeadSize + 4];
    DWORD got = 0;
    // A failed seek or a short read counts as a bad format, not as an open error.
    if (SeekImage(0, 0) != QERR_OK || !::ReadFile(m_hRead, head, sizeof head, &got, nullptr) || got != sizeof head)
        return QERR_BAD_FORMAT;
    qel::ByteReader in(head);
    if (in.u8() != 1 || in.fixedString(3) != "IMC") return QERR_BAD_FORMAT;
    const DWORD frames = in.u32();
    // Skips the two reserved u32 of the head.
    in.skip(8);
    const DWORD w = in.u16();
    const DWORD h = in.u16();
    if (frames == 0 || w == 0 || h == 0) return QERR_BAD_FORMAT;
    // Each frame holds its 4-byte size prefix and 2 bytes per sample. A 4 × 3 frame gives 4 + 24 =
    // 28 bytes.
    const DWORD frame = 4 + 2 * w * h;
    m_pixels.size = frame;
    // Pixel data start right after the 16-byte head.
    m_pixels.position = kHeadSize;
    SetLayout(frame, frame);
    m_nNumImages = static_cast<LONG>(frames);
    m_bIsSequence = frames > 1;
    return QERR_OK;
}

LONG CCompTestFile::SaveFile(LPCWSTR pszPath)
{
    const CFileBlock& pixels = m_pixels.block;
    // Nothing has been read into the block, so there is nothing to write.
    if (pixels.Empty()) return QERR_FAILED;
    qel::ByteWriter out;
    out.u8(1);
    out.bytes("IMC", 3);
    // The head always announces one frame, because only the current frame's block is written.
    out.u32(1);
    out.u32(0);
    out.u32(0);
    // The block already holds the frame's width and height prefix, so it becomes frame 0 of the
    // new file.
    out.bytes(pixels.Data(), pixels.Size());
    Bytes bytes = out.take();
    bytes.resize(kFileSize, 0);
    // Any error from opening the target is returned as it stands.
    if (const LONG r = OpenForWrite(pszPath)) return r;
    DWORD written = 0;
    if (!::WriteFile(m_hWrite, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        // After a failed or short write the partial output is discarded.
        DiscardWrite();
        return QERR_FAILED;
    }
    return CloseWrite();
}

LONG CCompTestFile::StoreAnalyses(const StoredItemList& anaItems, const StoredItemList& isoItems)
{
    // Only the list sizes are recorded, in static counters shared by every file; tests reset
    // storeCalls themselves.
    storedAnalyses = anaItems.size();
    storedIsotherms = isoItems.size();
    ++storeCalls;
    return QERR_OK;
}

HRESULT TestEventMgr::QueryInterface(REFIID, void** ppv)
{
    // The event manager exposes no interface through this path; *ppv is still set to null.
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT TestImageComponent::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Every listed interface is served by the same IQelImage6 pointer. No reference is taken,
    // because AddRef is fixed at 1.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQelImage || riid == IID_IQelImage2 ||
        riid == IID_IQelImage3 || riid == IID_IQelImage4 || riid == IID_IQelImage5 || riid == IID_IQelImage6) {
        *ppv = static_cast<IQelImage6*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ScopedTestFormat::ScopedTestFormat() { qelsdk::RegisterImageFileType(kType, &CreateCompTestFile); }

// Registering null for the type removes the factory again when the rig goes away.
ScopedTestFormat::~ScopedTestFormat() { qelsdk::RegisterImageFileType(kType, nullptr); }

Rig::Rig() = default;

Rig::~Rig() = default;

LONG Rig::Open(const std::u16string& path)
{
    CComBSTR bstr(path);
    // Starts at -1, so a call that never sets the error shows up in the test.
    LONG error = -1;
    // The HRESULT is S_OK even when opening fails; the result travels in error.
    EXPECT_HR(S_OK, image.OpenImgFile(bstr, &error));
    return error;
}

std::u16string Rig::Write(const std::string& name, const Bytes& bytes)
{
    // Writes into the rig's temporary folder and returns the same path in UTF-16 form for the COM
    // calls.
    imgfiletest::SaveBytes((dir / name).string(), bytes);
    return dir.wide(name);
}

}  // namespace imagecomptest
