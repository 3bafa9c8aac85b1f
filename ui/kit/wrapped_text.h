// Read-only text wrapped at its width, line feeds kept, long words (paths) broken where
// they reach the edge: the whole of a message. It can be selected (with the mouse, or
// Ctrl+A) and copied whole (Ctrl+C); what does not fit scrolls.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Text_Buffer.H>

#include <memory>
#include <string>
#include <string_view>

#include "kit/fonts.h"

namespace kit {

class WrappedText : public Fl_Group {
public:
    WrappedText(int x, int y, int w, int h);
    ~WrappedText() override;
    WrappedText(const WrappedText&) = delete;
    WrappedText& operator=(const WrappedText&) = delete;

    std::string text() const;
    // Shows the text from its start.
    void setText(std::string_view text);
    void setFont(Fl_Font font, int size);
    // No frame, the background of the window.
    void setBorderless();
    // The text cannot be changed from the keyboard.
    bool readonly() const { return true; }
    // Where the insertion point is, a byte position.
    int position() const;
    // Lines the text takes at its width: as laid out once it is on the screen, else
    // estimated from the font's size.
    int lineCount() const;
    // Pixels from one line to the next.
    int lineHeight() const;

    void resize(int x, int y, int w, int h) override;

private:
    class View;
    std::unique_ptr<Fl_Text_Buffer> buffer_;  // outlives the view: see ~WrappedText
    View* view_;
};

}  // namespace kit
