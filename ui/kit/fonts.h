// Font slots of the windows. The families are the nearest Debian fonts to the
// Windows fonts the windows were drawn for (MS Sans Serif, Arial, Arial Rounded
// MT Bold, Courier New); sizes are pixels.
#pragma once

#include <FL/Enumerations.H>

namespace kit {

inline constexpr Fl_Font UiFont = FL_FREE_FONT;          // window text, 11 px
inline constexpr Fl_Font UiBoldFont = FL_FREE_FONT + 1;  // bold 13 px labels
inline constexpr Fl_Font HeadingFont = FL_FREE_FONT + 2; // bold 16 px heading
inline constexpr Fl_Font MonoFont = FL_FREE_FONT + 3;    // fixed-width preview
inline constexpr Fl_Font ArialFont = FL_FREE_FONT + 4;   // message line

inline constexpr int UiSize = 11;

// Binds the slots to their families. Works without a display.
void registerFonts();

}  // namespace kit
