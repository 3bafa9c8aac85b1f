// The message window: a text and "OK". Showing it does not wait; it stays above the
// main window. The text is shown whole, wrapped at the window's width: the window grows
// in height for up to MaxLines lines, and a longer text scrolls. It can be selected and
// copied, but not changed.
#pragma once

#include <string>

#include "kit/controls.h"
#include "kit/form.h"
#include "kit/wrapped_text.h"

class TForm4 : public kit::Form {
public:
    static constexpr int MaxLines = 12;

    TForm4();

    // Sets the text and makes the window visible, then returns at once.
    void showMessageWindow(const std::string& text);
    void Button1Click();

    kit::Button* Button1;
    kit::WrappedText* Edit1;

private:
    void fitText();
};
