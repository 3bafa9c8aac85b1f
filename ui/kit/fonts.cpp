#include "kit/fonts.h"

#include <FL/Fl.H>

namespace kit {

void registerFonts() {
    // FLTK keeps the pointers and reads a leading 'B' as "bold".
    Fl::set_font(UiFont, "Liberation Sans");
    // The bold labels' boxes were sized for a wider face than Liberation Sans Bold.
    Fl::set_font(UiBoldFont, "BDejaVu Sans");
    Fl::set_font(HeadingFont, "BLiberation Sans");
    Fl::set_font(MonoFont, "Liberation Mono");
    Fl::set_font(ArialFont, "Liberation Sans");
}

}  // namespace kit
