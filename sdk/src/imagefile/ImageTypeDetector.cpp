#include "imagefile/ImageTypeDetector.h"

#include "QelError.h"
#include "formats/aff/AffFile.h"
#include "formats/aidi/AiDiFile.h"
#include "formats/fff/FffFile.h"
#include "formats/jpeg/JpegFile.h"
#include "formats/stg/StgFile.h"
#include "formats/tiff/TiffFile.h"
#include "imagefile/ImgFile.h"
#include "win/file.h"
#include "win/sync.h"

namespace {

// The formats are asked in this order and the first to recognise the file names its type;
// a format adds its step here when it is built (a step without a function is passed over).
constexpr ImageDetectStep kChain[] = {
    {"AFF", &DetectAff},
    {"FFF", &DetectFff},
    {"radiometric JPEG", &DetectJpeg},
    {"TIFF", &DetectTiff},
    {"structured storage", &DetectStg},
    {"legacy AI/DI", &DetectAiDi21},
    {"legacy DI", &DetectAiDi11},
    {"fixed-size legacy", &DetectFixed},
};

constexpr LONGLONG kFixedFileSize = 20446;
constexpr BYTE kFixedFormatMark = 1;

}  // namespace

std::span<const ImageDetectStep> ImageDetectChain() { return kChain; }

LONG DetectFixed(HANDLE hFile, LONG* pFrames, LONG*)
{
    // The format has exactly one size, and its first byte marks it.
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(hFile, &size) || size.QuadPart != kFixedFileSize) return 0;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(hFile, start, nullptr, FILE_BEGIN)) return 0;
    BYTE mark = 0;
    DWORD got = 0;
    if (!ReadFile(hFile, &mark, 1, &got, nullptr) || got != 1 || mark != kFixedFormatMark) return 0;
    if (pFrames) *pFrames = 1;
    return QIMG_FIXED;
}

LONG CImageTypeDetector::DetectImageType(LPCWSTR pszPath, LONG* pType)
{
    if (pType) *pType = 0;
    if (!pszPath || !*pszPath) return QERR_OPEN_FAILED;
    HANDLE file = CreateFileW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
    if (!file || file == INVALID_HANDLE_VALUE) return qelsdk::OpenErrorCode();
    LONG type = 0;
    for (const ImageDetectStep& step : kChain) {
        if (!step.detect) continue;
        LONG frames = 0;
        LONG kind = 0;
        type = step.detect(file, &frames, &kind);
        if (type != 0) break;
    }
    // A step that reads through a runtime descriptor borrows it from the handle, so
    // closing the handle closes both.
    CloseHandle(file);
    if (pType) *pType = type;
    return type != 0 ? LONG{QERR_OK} : LONG{QERR_UNKNOWN_FORMAT};
}
