// Prints the X clipboard's text on stdout and exits 0; exits 2 when no text comes
// within five seconds. Used by the end-to-end script to read what a window shows.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>

namespace {

class Receiver : public Fl_Box {
public:
    Receiver() : Fl_Box(0, 0, 1, 1) {}
    int handle(int event) override {
        if (event != FL_PASTE) return Fl_Box::handle(event);
        std::fwrite(Fl::event_text(), 1, static_cast<std::size_t>(Fl::event_length()), stdout);
        std::exit(0);
    }
};

}  // namespace

int main() {
    Fl_Window window(-10, -10, 1, 1);  // off the screen: it must not spoil screenshots
    Receiver receiver;
    window.end();
    window.show();
    Fl::add_timeout(5.0, [](void*) { std::exit(2); });
    Fl::paste(receiver, 1);
    return Fl::run();
}
