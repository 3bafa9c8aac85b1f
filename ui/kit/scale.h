// The screen's scale: every window, its parts and its fonts are laid out in pixels at
// scale 1 and multiplied by it, so that a 4K screen shows them at a readable size.
#pragma once

#include <optional>
#include <string>

namespace kit {

// The scale windows are built at; 1 until setScale. Set it before any window is built.
double scale();
void setScale(double factor);
// A length at scale 1 in pixels at the current scale (rounded).
int px(int length);

// The scale the environment asks for: TREVASK_SCALE when set to a number from 1 to 8,
// else GDK_SCALE (a whole number), else the X resource Xft.dpi over 96; 1 when none
// is set. `xftDpi` is the resource's text, when there is one.
double scaleFromEnvironment(const char* forced, const char* gdkScale, const char* xftDpi);

// The same for this process's environment and display (opens the display).
double screenScale();

}  // namespace kit
