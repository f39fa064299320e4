// The radiometric JPEG file (image type 62): an ordinary baseline JPEG picture of the
// rendered image that carries a whole FFF block in APP1 segments tagged "VOKR", and an EXIF
// block with a few camera facts, the image description and a comment. The FFF block is read
// back and the file then behaves as an FFF file.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/fff/FffFile.h"
#include "win/gdi.h"

// Tag of the empty record the file adds to the archive in an object of its own.
inline constexpr DWORD kJpegRecordTag = 1024;
inline constexpr DWORD kJpegRecordVersion = 1;

// A device-independent bitmap as the bitmap component renders it: rows bottom-up, each
// padded to a multiple of 4 bytes; a palette for 1, 4 and 8 bits per pixel.
struct JpegBitmap {
    BITMAPINFOHEADER header{};
    std::vector<RGBQUAD> palette;
    std::vector<BYTE> bits;
};

// Where the picture of a saved file comes from: the bitmap component's rendering of the
// image (its GetBitmap with method 7 and the image's own dimensions).
class IJpegBitmapSource {
public:
    virtual ~IJpegBitmapSource() = default;
    // 0 or a QelError code.
    virtual LONG GetRenderedBitmap(JpegBitmap& out) = 0;
};

class CJpegFile : public CFffFile {
public:
    explicit CJpegFile(CQelImage* pImgComp, LONG nType = 62);
    ~CJpegFile() override;

    // The FFF file's objects, then one object holding an empty record 1024.
    void Serialize(CQelArchive& ar) override;
    // The FFF block, the rendered picture and the EXIF block as a new JPEG file (beside the
    // target, then renamed over it): 4 without a bitmap source or a bitmap, 2 when the
    // codec fails, the FFF writer's code or the system error's code.
    LONG SaveFile(LPCWSTR pszPath) override;
    // Remembers the path (the file is opened by ReadImage); one image, never a sequence.
    LONG OpenFile(LPCWSTR pszPath) override;
    // Forgets the collected FFF bytes.
    void CloseFile() override;
    // 3 when the file cannot be opened or read or its header is damaged, 2 when it is no JPEG, 21
    // without FFF data; then the FFF block's own codes.
    LONG ReadImage(LONG nIndex) override;

    void SetBitmapSource(IJpegBitmapSource* pSource) { m_pBitmapSource = pSource; }
    // The FFF bytes the last read collected (empty once the file is closed).
    const std::vector<BYTE>& CollectedFff() const { return m_fff; }

private:
    std::vector<BYTE> m_fff;
    IJpegBitmapSource* m_pBitmapSource = nullptr;
};

// The detection step: 62 for a JPEG whose header carries FFF data, else 0.
LONG DetectJpeg(HANDLE hFile, LONG* pFrames, LONG* pKind);
// The factory's creator.
CImgFile* CreateJpegFile(LONG nType, CQelImage* pImgComp);
