#include "Unit4.h"

TForm4::TForm4() : kit::Form(461, 275, 468 - kit::FrameWidth, 120 - kit::FrameHeight, "") {
    Button1 = new kit::Button(376, 56, 65, 25, "OK");
    Edit1 = new kit::Edit(16, 16, 425, 21, "Edit1");
    end();
    Edit1->setBorderless();
    Edit1->setReadOnly();
    Edit1->setFont(kit::ArialFont, 15);
    Button1->onClick([this] { Button1Click(); });
    // The window has no caption; scripts and window managers find it by its class.
    xclass("trevask-message");
    setFirstControl(*Button1);
}

void TForm4::showMessageWindow(const std::string& text) {
    Edit1->setText(text);
    show();
}

void TForm4::Button1Click() { hide(); }
