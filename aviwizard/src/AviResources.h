// The AVI export wizard's own resources: the dialog templates of its pages and of its
// progress window, and its bitmaps (the sheet's watermark and header, the intro frame),
// drawn here. The program exports the bitmaps as its resource table
// (AVIWIZARD_DEFINE_RESOURCE_TABLE in its entry file); a test program that links the
// wizard does the same.
#pragma once

#include <vector>

#include "win/dialog.h"
#include "win/module.h"

namespace avires {

// Templates.
inline constexpr WORD IDD_AVI_WELCOME = 9;
inline constexpr WORD IDD_AVI_OPTIONS = 130;
inline constexpr WORD IDD_AVI_SEQUENCE = 131;
inline constexpr WORD IDD_AVI_END = 132;
inline constexpr WORD IDD_AVI_PROGRESS = 206;

// Controls.
inline constexpr int IDC_OPEN = 1001;
inline constexpr int IDC_VIEWER_PLACE = 1003;
inline constexpr int IDC_OUTPUT = 1004;
inline constexpr int IDC_BROWSE = 1005;
inline constexpr int IDC_MSVIDEO = 1006;
inline constexpr int IDC_CODECS = 1007;
inline constexpr int IDC_RATE_LABEL = 1008;
inline constexpr int IDC_RATE = 1009;
inline constexpr int IDC_SAVE_AS_LABEL = 1010;
inline constexpr int IDC_COUNT_LABEL = 1012;
inline constexpr int IDC_COUNT = 1013;
inline constexpr int IDC_WELCOME_TITLE = 1014;
inline constexpr int IDC_END_TITLE = 1015;
inline constexpr int IDC_PROGRESS_BAR = 1017;
inline constexpr int IDC_PROGRESS_LABEL = 1018;
inline constexpr int IDC_PROGRESS_COUNT = 1020;
inline constexpr int IDC_WELCOME_TEXT = 1021;  // the end page's text too
inline constexpr int IDC_CODEC_TEXT = 1022;

// Bitmaps.
inline constexpr WORD IDB_WATERMARK = 1003;  // 158 x 308
inline constexpr WORD IDB_HEADER = 1004;     // 49 x 49
inline constexpr WORD IDB_INTRO = 208;       // 320 x 240, 8 bits a pixel

const DLGTABLE& Template(WORD id);

// The module that holds the wizard's code, and so its resources.
HMODULE WizardModule();

// The stored bytes (a DIB) of one of the bitmaps above; empty for any other id.
const std::vector<BYTE>& BitmapBytes(WORD id);
const QEL_RESOURCE_ENTRY* ResourceTable(UINT* count);

}  // namespace avires

#define AVIWIZARD_DEFINE_RESOURCE_TABLE()                                                               \
    extern "C" __attribute__((visibility("default"))) const QEL_RESOURCE_ENTRY* QelResourceTable(UINT* count) \
    {                                                                                                   \
        return avires::ResourceTable(count);                                                            \
    }
