// The pictures of the voice-comment and text-comment icons drawn below the colour scale.
#pragma once

#include "qeldc/QelDC.h"
#include "win/types.h"

namespace dib {

// The icons are drawn 48 × 48 logical units.
inline constexpr LONG kCommentIconSize = 48;
// The icons' own size in pixels.
inline constexpr int kCommentIconPixels = 16;

// The icon's picture as a new 32-bit bitmap (the caller deletes it); null for a resource
// number that is not one of the two icons.
HBITMAP CreateCommentIcon(UINT resource);
// Draws the icon stretched into rc (logical units of the wrapper). False when nothing was
// drawn.
bool DrawCommentIcon(CQelDC& dc, UINT resource, const RECT& rc);

}  // namespace dib
