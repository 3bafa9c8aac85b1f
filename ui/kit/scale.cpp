/*
 * Keeps the one factor that px() multiplies lengths by and works out a fitting one from the
 * environment. screenScale() gathers the inputs and scaleFromEnvironment() picks among them;
 * neither stores the result, which takes a call to setScale().
 */
#include "kit/scale.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cmath>
#include <cstdlib>

namespace kit {

namespace {

double current = 1;

// A number in [1, 8], whole when `whole`; nullopt for any other text.
std::optional<double> factorOf(const char* text, bool whole) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text left over after the number, as in "2x", rejects it, and the negated range test rejects
    // NaN too.
    if (*end != '\0' || !(value >= 1 && value <= 8)) return std::nullopt;
    if (whole && value != std::floor(value)) return std::nullopt;
    return value;
}

}  // namespace

double scale() { return current; }

// A factor out of range becomes 1, not the nearest limit: 9 gives 1.
void setScale(double factor) { current = factor >= 1 && factor <= 8 ? factor : 1; }

// Halves round away from zero: 11 at 1.5 is 16.5 and gives 17.
int px(int length) { return current == 1 ? length : static_cast<int>(std::lround(length * current)); }

double scaleFromEnvironment(const char* forced, const char* gdkScale, const char* xftDpi) {
    if (auto factor = factorOf(forced, false)) return *factor;
    if (auto factor = factorOf(gdkScale, true)) return *factor;
    if (xftDpi && *xftDpi) {
        char* end = nullptr;
        const double dpi = std::strtod(xftDpi, &end);
        // Below 1.25 times 96 dpi the windows stay at their own size.
        if (*end == '\0' && dpi >= 120 && dpi <= 8 * 96) return dpi / 96;
    }
    return 1;
}

double screenScale() {
    fl_open_display();
    const char* dpi = fl_display ? XGetDefault(fl_display, "Xft", "dpi") : nullptr;
    return scaleFromEnvironment(std::getenv("TREVASK_SCALE"), std::getenv("GDK_SCALE"), dpi);
}

}  // namespace kit
