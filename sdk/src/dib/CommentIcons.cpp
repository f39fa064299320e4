/*
 * Builds the two comment icons from 16-row character pictures kept in the code, and draws one of
 * them stretched into a rectangle. CreateCommentIcon maps each character to a 32-bit pixel, top
 * row first, and makes a bitmap of the result. DrawCommentIcon makes that bitmap, copies it into
 * the target context through a memory context and deletes it again, so nothing is kept between
 * calls.
 */
#include "dib/CommentIcons.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dib {

namespace {

// 16 × 16 pictures, one character a pixel: '#' ink, '+' face, '.' paper.
constexpr std::array<std::string_view, kCommentIconPixels> kVoicePicture{
    "................", ".......##.......", "......####......", "......####......",
    "......####......", "......####......", "......####......", "...#..####..#...",
    "...#..####..#...", "...##......##...", "....##....##....", ".....######.....",
    ".......##.......", ".......##.......", ".....######.....", "................"};
constexpr std::array<std::string_view, kCommentIconPixels> kTextPicture{
    "................", "..###########...", "..#+++++++++##..", "..#+######++#+#.",
    "..#+++++++++####", "..#+########++#.", "..#++++++++++++#", "..#+#########++#",
    "..#++++++++++++#", "..#+#######++++#", "..#++++++++++++#", "..#+##########+#",
    "..#++++++++++++#", "..#++++++++++++#", "..##############", "................"};

// The only two resource numbers CreateCommentIcon accepts; any other number gives a null bitmap.
constexpr UINT kVoiceResource = 187;
constexpr UINT kTextResource = 203;

// Any character other than '#' and '+' is paper, so an unexpected picture character draws as
// background.
std::uint32_t PixelOf(char c)
{
    switch (c) {
    case '#': return 0x00202020;  // B, G, R in memory order: dark grey
    case '+': return 0x00FFFFFF;
    default: return 0x00F0F0F0;
    }
}

}  // namespace

HBITMAP CreateCommentIcon(UINT resource)
{
    const std::array<std::string_view, kCommentIconPixels>* picture = nullptr;
    if (resource == kVoiceResource) picture = &kVoicePicture;
    else if (resource == kTextResource) picture = &kTextPicture;
    else return nullptr;
    std::vector<std::uint32_t> pixels;
    pixels.reserve(kCommentIconPixels * kCommentIconPixels);
    for (std::string_view row : *picture)
        for (char c : row) pixels.push_back(PixelOf(c));
    // Each 16-pixel row of 32-bit values is 64 bytes, an even count as CreateBitmap's rows need;
    // the first string becomes the top row.
    return ::CreateBitmap(kCommentIconPixels, kCommentIconPixels, 1, 32, pixels.data());
}

bool DrawCommentIcon(CQelDC& dc, UINT resource, const RECT& rc)
{
    HBITMAP icon = CreateCommentIcon(resource);
    if (!icon) return false;
    bool drawn = false;
    {
        // The inner scope destroys the memory context before the icon itself is deleted, after the
        // icon has been deselected from it.
        CQelDC source;
        if (source.CreateCompatibleDC(nullptr)) {
            const HGDIOBJ old = source.SelectObject(icon);
            // COLORONCOLOR drops rows and columns instead of blending them, which keeps the icon's
            // flat colours; a zero return means the old mode is unknown, so nothing is restored.
            const int previous = dc.SetStretchBltMode(COLORONCOLOR);
            drawn = dc.StretchBlt(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, &source, 0, 0,
                                  kCommentIconPixels, kCommentIconPixels, SRCCOPY) != FALSE;
            if (previous) dc.SetStretchBltMode(previous);
            if (old) source.SelectObject(old);
        }
    }
    ::DeleteObject(icon);
    return drawn;
}

}  // namespace dib
