#include "kit/wrapped_text.h"

#include <FL/Fl.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_draw.H>

#include <cstdlib>

#include "kit/scale.h"

namespace kit {

// The display is handed its buffer only when it is shown: attaching measures the font,
// which needs the display.
class WrappedText::View : public Fl_Text_Display {
public:
    View(int x, int y, int w, int h, Fl_Text_Buffer& buffer) : Fl_Text_Display(x, y, w, h), pending_(&buffer) {
        wrap_mode(WRAP_AT_BOUNDS, 0);
    }

    int handle(int event) override {
        if (event == FL_SHOW) attach();
        // Clicked or tabbed to, it takes the focus, so that Ctrl+A and Ctrl+C reach it.
        if (event == FL_FOCUS || event == FL_UNFOCUS) return 1;
        if (event == FL_PUSH && Fl::focus() != this) take_focus();
        return Fl_Text_Display::handle(event);
    }

    void attach() {
        if (!pending_) return;
        Fl_Text_Buffer* buffer = pending_;
        pending_ = nullptr;
        this->buffer(buffer);
    }

    int displayLines() { return count_lines(0, buffer()->length(), true) + 1; }

    Fl_Text_Buffer* pending_;
};

WrappedText::WrappedText(int x, int y, int w, int h)
    : Fl_Group(px(x), px(y), px(w), px(h)), buffer_(std::make_unique<Fl_Text_Buffer>()) {
    view_ = new View(this->x(), this->y(), this->w(), this->h(), *buffer_);
    end();
    resizable(view_);
    setFont(UiFont, UiSize);
}

WrappedText::~WrappedText() {
    // The view detaches from the buffer as it goes, so it goes first.
    clear();
}

std::string WrappedText::text() const {
    char* text = buffer_->text();
    std::string copy(text ? text : "");
    std::free(text);
    return copy;
}

void WrappedText::setText(std::string_view text) {
    buffer_->text(std::string(text).c_str());
    if (view_->buffer()) {
        view_->insert_position(0);
        view_->scroll(1, 0);
    }
}

void WrappedText::setFont(Fl_Font font, int size) {
    view_->textfont(font);
    view_->textsize(px(size));
}

void WrappedText::setBorderless() {
    view_->box(FL_FLAT_BOX);
    view_->color(FL_BACKGROUND_COLOR);
}

int WrappedText::position() const { return view_->buffer() ? view_->insert_position() : 0; }

int WrappedText::lineHeight() const {
    if (!Fl::first_window()) return view_->textsize() + view_->textsize() / 5 + 1;
    fl_font(view_->textfont(), view_->textsize());
    return fl_height();
}

int WrappedText::lineCount() const {
    if (view_->buffer() && window() && window()->shown()) return view_->displayLines();
    // Not laid out yet: a character taken as 0.55 of the font's size wide.
    const double perLine = (w() - 8) / (0.55 * view_->textsize());
    const std::string all = text();
    int lines = 0;
    for (std::size_t start = 0;;) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        lines += 1 + static_cast<int>((end - start) / perLine);
        if (end == all.size()) break;
        start = end + 1;
    }
    return lines;
}

void WrappedText::resize(int x, int y, int w, int h) {
    Fl_Group::resize(x, y, w, h);
    view_->resize(x, y, w, h);
}

}  // namespace kit
