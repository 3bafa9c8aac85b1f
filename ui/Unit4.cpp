#include "Unit4.h"

#include <algorithm>

#include "kit/scale.h"

TForm4::TForm4() : kit::Form(461, 275, 468 - kit::FrameWidth, 120 - kit::FrameHeight, "") {
    Button1 = new kit::Button(376, 56, 65, 25, "OK");
    Edit1 = new kit::WrappedText(16, 16, 425, 21);
    end();
    resizable(nullptr);  // fitText places the parts
    Edit1->setBorderless();
    Edit1->setFont(kit::ArialFont, 15);
    Edit1->setText("Edit1");
    Button1->onClick([this] { Button1Click(); });
    // The window has no caption; scripts and window managers find it by its class.
    xclass("trevask-message");
    setFirstControl(*Button1);
}

void TForm4::showMessageWindow(const std::string& text) {
    Edit1->setText(text);
    // Laid out once it is on the screen: shown, then fitted to its text.
    show();
    fitText();
}

// One line keeps the window's first size; each further line adds its height.
void TForm4::fitText() {
    const int extra = (std::clamp(Edit1->lineCount(), 1, MaxLines) - 1) * Edit1->lineHeight();
    Edit1->resize(Edit1->x(), Edit1->y(), Edit1->w(), kit::px(21) + extra);
    Button1->position(Button1->x(), kit::px(56) + extra);
    size(w(), kit::px(120 - kit::FrameHeight) + extra);
    redraw();
}

void TForm4::Button1Click() { hide(); }
