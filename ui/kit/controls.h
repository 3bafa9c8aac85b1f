// The simple parts of a form: labels, bevels, push buttons, single-line edits and
// check boxes. Positions and sizes are pixels in the form's client area; every
// part is created inside the form being built and owned by it.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/fonts.h"

namespace kit {

// A click handler run through the application's exception guard.
class ClickHandler {
public:
    void set(std::function<void()> handler) { handler_ = std::move(handler); }
    void notify() const;

private:
    std::function<void()> handler_;
};

// Text at the top left of its box, without the margin FLTK usually adds.
class Label : public Fl_Box {
public:
    Label(int x, int y, int w, int h, const char* caption);
    void setFont(Fl_Font font, int size);

protected:
    void draw() override;
};

// A sunken horizontal line along the top of its box, used as a separator.
class Bevel : public Fl_Box {
public:
    Bevel(int x, int y, int w, int h);

protected:
    void draw() override;
};

class Button : public Fl_Button {
public:
    Button(int x, int y, int w, int h, const char* caption);
    void onClick(std::function<void()> handler) { click_.set(std::move(handler)); }
    // As if the user pressed the button.
    void click() { do_callback(); }
    // Enter, like Space, presses the button that has the keyboard focus.
    int handle(int event) override;

private:
    ClickHandler click_;
};

class Edit : public Fl_Input {
public:
    Edit(int x, int y, int w, int h, std::string_view text);

    std::string text() const { return value(); }
    // Shows the text from its start, with the insertion point before it.
    void setText(std::string_view text);
    void setFont(Fl_Font font, int size);
    // No frame, the background of the window: the edit reads as a line of text.
    void setBorderless();
    // The text can be selected, copied and scrolled through but not changed. When it
    // is wider than the edit, its tool tip holds all of it, wrapped.
    void setReadOnly();
};

// A bar that fills from the left, with a text on it.
class ProgressBar : public Fl_Progress {
public:
    ProgressBar(int x, int y, int w, int h);
    // `done` from 0 to 1.
    void setDone(double done);
    void setText(const std::string& text) { copy_label(text.c_str()); }
};

// A check box without caption; the click handler runs after the state changed.
class CheckBox : public Fl_Check_Button {
public:
    CheckBox(int x, int y, int w, int h, bool checked);

    bool checked() const { return value() != 0; }
    void setChecked(bool checked) { value(checked ? 1 : 0); }
    void onClick(std::function<void()> handler) { click_.set(std::move(handler)); }
    // As if the user clicked it: the state flips, then the handler runs.
    void click();

private:
    ClickHandler click_;
};

// A drop-down choice of fixed texts; one of them is always chosen.
class Choice : public Fl_Choice {
public:
    Choice(int x, int y, int w, int h, const std::vector<std::string>& texts, int chosen);

    int chosen() const { return value(); }
    // As if the user picked the text: the change handler runs after.
    void choose(int index);
    void onChange(std::function<void()> handler) { change_.set(std::move(handler)); }

private:
    ClickHandler change_;
};

}  // namespace kit
