// The message window: one line of text and "OK". Showing it does not wait.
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
