/*
 * Builds a form's simple widgets on FLTK's own, passing their places and font sizes through px(),
 * so the scale has to be set before the first one is created. A button, check box or choice points
 * its FLTK callback at its own ClickHandler, which runs the stored function through guarded().
 * Clicks made by the program take the same callback.
 */
#include "kit/controls.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstring>
#include <string>

#include "kit/application.h"
#include "kit/scale.h"

namespace kit {

namespace {

// FLTK keeps the address of the handler member, not the function in it, so a function set later is
// the one that runs.
template <class Control>
void forwardClicks(Control& control, ClickHandler& handler) {
    control.callback([](Fl_Widget*, void* data) { static_cast<ClickHandler*>(data)->notify(); }, &handler);
}

// Measuring needs the display; until a window is on the screen, a character is
// taken as 0.6 of the font size wide.
bool fitsWidth(const char* text, Fl_Font font, int size, int width) {
    // Bytes are counted, not letters: 40 bytes at size 10 are taken as 240 pixels.
    if (!Fl::first_window()) return std::strlen(text) * 0.6 * size <= width;
    fl_font(font, size);
    return fl_width(text) <= width;
}

}  // namespace

void ClickHandler::notify() const {
    // Calling an empty std::function throws, so a control without a handler has to be skipped.
    if (handler_) guarded(handler_);
}

Label::Label(int x, int y, int w, int h, const char* caption) : Fl_Box(px(x), px(y), px(w), px(h)) {
    copy_label(caption);
    align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    setFont(UiFont, UiSize);
}

void Label::setFont(Fl_Font font, int size) {
    labelfont(font);
    labelsize(px(size));
}

void Label::draw() {
    draw_box();
    draw_label(x(), y(), w(), h(), align());
}

Bevel::Bevel(int x, int y, int w, int h) : Fl_Box(px(x), px(y), px(w), px(h)) {}

void Bevel::draw() {
    fl_color(FL_DARK3);
    fl_xyline(x(), y(), x() + w() - 1);
    fl_color(FL_LIGHT3);
    fl_xyline(x(), y() + 1, x() + w() - 1);
}

Button::Button(int x, int y, int w, int h, const char* caption) : Fl_Button(px(x), px(y), px(w), px(h)) {
    copy_label(caption);
    labelfont(UiFont);
    labelsize(px(UiSize));
    forwardClicks(*this, click_);
}

int Button::handle(int event) {
    // A button is sent keys only while it has the focus.
    const bool plain = !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META));
    if (event == FL_KEYBOARD && plain && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
        do_callback();
        return 1;
    }
    return Fl_Button::handle(event);
}

Edit::Edit(int x, int y, int w, int h, std::string_view text) : Fl_Input(px(x), px(y), px(w), px(h)) {
    setFont(UiFont, UiSize);
    setText(text);
}

void Edit::setText(std::string_view text) {
    value(text.data(), static_cast<int>(text.size()));
    position(0);  // FLTK leaves it after the end, which shows the end of a long text
    // The tool tip is decided here, from the font and width of this moment, so setReadOnly() and
    // setFont() belong before setText().
    if (readonly()) copy_tooltip(fitsWidth(value(), textfont(), textsize(), w() - Fl::box_dw(box())) ? nullptr : value());
}

void Edit::setFont(Fl_Font font, int size) {
    textfont(font);
    textsize(px(size));
}

void Edit::setBorderless() {
    box(FL_FLAT_BOX);
    color(FL_BACKGROUND_COLOR);
}

void Edit::setReadOnly() { readonly(1); }

ProgressBar::ProgressBar(int x, int y, int w, int h) : Fl_Progress(px(x), px(y), px(w), px(h)) {
    minimum(0);
    maximum(1);
    color(FL_WHITE);
    selection_color(FL_DARK_BLUE);
    labelfont(UiFont);
    labelsize(px(UiSize));
    labelcolor(FL_BLACK);
}

void ProgressBar::setDone(double done) { value(static_cast<float>(done < 0 ? 0 : done > 1 ? 1 : done)); }

CheckBox::CheckBox(int x, int y, int w, int h, bool checked) : Fl_Check_Button(px(x), px(y), px(w), px(h)) {
    labelsize(px(UiSize));
    setChecked(checked);
    forwardClicks(*this, click_);
}

void CheckBox::click() {
    // do_callback() leaves the state alone, so it is flipped first and the handler reads the new
    // one.
    setChecked(!checked());
    do_callback();
}

Choice::Choice(int x, int y, int w, int h, const std::vector<std::string>& texts, int chosen)
    : Fl_Choice(px(x), px(y), px(w), px(h)) {
    textsize(px(UiSize));
    // add() takes '/' as a submenu and '|' as a break between entries; either one in a text would
    // shift the indexes that value() uses.
    for (const std::string& text : texts) add(text.c_str());
    value(chosen);
    forwardClicks(*this, change_);
}

void Choice::choose(int index) {
    value(index);
    do_callback();
}

}  // namespace kit
