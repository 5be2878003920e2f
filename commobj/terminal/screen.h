// The screen's grid: its cells and the scroll-back ring, and the texts read from them.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

int16_t ResizeScreen(CommObject* o, int16_t newColumns, int16_t newRows);
int32_t SetScrollBackRows(CommObject* o, int16_t n);
void PushScrollBack(CommObject* o, int16_t n);
void ScrollScreenUp(CommObject* o);
void releaseScreen(CommObject* o);

// Row r of the grid: 0..rows-1 the screen, -scrollRows..-1 the scroll-back.
uint8_t* rowChars(CommObject* o, int16_t r);
uint8_t* rowAttrs(CommObject* o, int16_t r);
// Length of a row without its trailing 0x20 characters.
int16_t trimmedLength(const uint8_t* chars, int16_t columns);

// Texts of the grid (screen_text.cpp).
// A 32-bit caller size of a reader, as the readers take it.
uint16_t ScreenText(CommObject* o, char* buffer, uint16_t size);
uint16_t ScrollBackText(CommObject* o, char* buffer, uint16_t size);
// A 32-bit caller size as the readers take it (65536 or more: 65535; else the low 16 bits).
uint16_t narrowSize(int32_t size);

}  // namespace orvobj
