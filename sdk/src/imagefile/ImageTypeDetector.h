// Which image format a file holds, found from its content, and the file object for a
// format.
#pragma once

#include <span>

#include "win/types.h"

class CImgFile;
class CQelImage;

// The image type codes of the formats (999: no type yet; the logo file reports 0).
enum QelImageType : LONG {
    QIMG_LOGO = 0,
    QIMG_FIXED = 1,
    QIMG_AFF = 2,
    QIMG_DI = 11,
    QIMG_AI = 21,
    QIMG_TIFF32 = 32,
    QIMG_TIFF33 = 33,
    QIMG_TIFF35 = 35,
    QIMG_TIFF36 = 36,
    QIMG_STG = 37,
    QIMG_AFF_SEQ = 51,
    QIMG_FFF = 61,
    QIMG_RJPEG = 62,
    QIMG_NONE = 999,
};

// One step of the detection chain: given the open file, the type it recognises, or 0.
// frames and kind receive what the format found (a step may leave them alone).
using ImageDetectProc = LONG (*)(HANDLE hFile, LONG* pFrames, LONG* pKind);

struct ImageDetectStep {
    const char* format;
    ImageDetectProc detect;  // null until the format is built
};

// The chain in the order the formats are asked.
std::span<const ImageDetectStep> ImageDetectChain();

// The fixed-size legacy format: exactly 20446 bytes, the first of them 1.
LONG DetectFixed(HANDLE hFile, LONG* pFrames, LONG* pKind);

class CImageTypeDetector {
public:
    // 0 with the type of the first step that recognises the file; 1 (type 0) when none
    // does; 2 (type 0) for an empty path; an open error (type 0) when the file cannot be
    // opened.
    static LONG DetectImageType(LPCWSTR pszPath, LONG* pType);
};

// Makes a new file object of a format; null when it cannot.
using ImageFileCreator = CImgFile* (*)(LONG nType, CQelImage* pImgComp);

// The file object for a type, with its image created; null for a type without a format.
CImgFile* CreateImageFile(LONG nType, CQelImage* pImgComp);

namespace qelsdk {

// Makes CreateImageFile answer a type with the given creator (a null creator takes it
// back), ahead of the built-in formats: for formats under test.
void RegisterImageFileType(LONG nType, ImageFileCreator create);

}  // namespace qelsdk
