// The message window: one line of text and "OK". Showing it does not wait; it stays
// above the main window. The text shows from its start and can be selected and
// scrolled through, but not changed.
#pragma once

#include <string>

#include "kit/controls.h"
#include "kit/form.h"

class TForm4 : public kit::Form {
public:
    TForm4();

    // Sets the text and makes the window visible, then returns at once.
    void showMessageWindow(const std::string& text);
    void Button1Click();

    kit::Button* Button1;
    kit::Edit* Edit1;
};
