// What the controls of the toolkit share: the screen size the pages take,
// the image sets every page draws from, and the message boxes' width.
//
// Set by the application thread before the first page is made
// (user-interface thread only).
#pragma once

#include <cstdint>

namespace nav {

// The screen pages cover.
extern int32_t gScreenWidth;
extern int32_t gScreenHeight;
// The "MENU" (frames of pages, buttons and markers) and "COMMON" (busy
// icon) image sets; -1 while not open.
extern int32_t gMenuImageSet;
extern int32_t gCommonImageSet;

// RGB565 colours the controls use.
inline constexpr uint16_t kWhite565 = 0xFFFF;
inline constexpr uint16_t kBlack565 = 0x0000;
inline constexpr uint16_t kGrey565 = 0x8410;   // 128, 128, 128
inline constexpr uint16_t kBlue565 = 0x045F;   // 0, 136, 255
inline constexpr uint16_t kRed565 = 0xF800;    // 255, 0, 0
inline constexpr uint16_t kEntryGrey565 = 0xC618;  // 193, 193, 193

// Units of a UTF-8 text converted for a control: at most 255 and the zero.
inline constexpr int32_t kControlTextUnits = 256;

}  // namespace nav

namespace nav {

// The smallest cell width the font-shrinking loops go down to: a text that
// does not fit even there is drawn at it (cut by its rectangle) instead of
// the loop running on.
inline constexpr int32_t kSmallestCellWidth = 4;

}  // namespace nav
