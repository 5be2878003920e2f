// Code page 437's line, block and shade characters as geometry (box_glyphs.cpp).
#pragma once
#include <cstdint>

namespace orvqt {

// The coverage (0 to 255 per pixel, width x height, row by row) of byte b of code page
// 437 when it is one of the characters drawn as geometry; false for every other byte.
bool drawBoxGlyph(uint8_t b, int width, int height, uint8_t* coverage);

}  // namespace orvqt
