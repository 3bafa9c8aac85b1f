// Gives the X input focus to window ID, as a window manager does when a window opens;
// when that window goes, the focus follows the pointer again. Exits 1 when the
// display cannot be opened. Used by the end-to-end script, which runs without a
// window manager.
//
// Usage: x_focus ID
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: x_focus WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
