// Multi-line editable text: the list of the main window (Memo). It keeps its text
// in a buffer of its own, so the text can be read and changed before the window
// is ever shown.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Text_Buffer.H>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/fonts.h"

namespace kit {

class TextBox : public Fl_Group {
public:
    ~TextBox() override;
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    std::string text() const;
    // The buffer behind the view; typing changes it the same way.
    Fl_Text_Buffer& textBuffer() { return *buffer_; }
    void setFont(Fl_Font font, int size);
    // Gives the keyboard focus, once the window is on the screen.
    void setFocus();
    // Puts the insertion point after the last character (at once when the view is
    // on the screen, else when it is shown).
    void moveInsertionToEnd();
    // Where typing goes: a byte position in the text.
    int insertionPoint() const;
    // Hands `text` to the view as a drop or a paste does (a Memo takes a list of file
    // addresses as paths; other text goes in where the insertion point is).
    void paste(const std::string& text);

protected:
    TextBox(int x, int y, int w, int h);
    // A pasted or dropped text: true when it was taken as something other than typing.
    virtual bool takeDroppedPaths(const std::string&) { return false; }

private:
    std::unique_ptr<Fl_Text_Buffer> buffer_;  // outlives the view: see ~TextBox
    class Editor;
    Editor* view_ = nullptr;
};

// Lines of editable text with a vertical scroll bar. A line ends at a line feed;
// a line feed at the very end starts no line of its own.
class Memo : public TextBox {
public:
    Memo(int x, int y, int w, int h);

    int lineCount() const;
    std::vector<std::string> lines() const;
    // Adds a last line and puts the insertion point after it, so that typing goes on
    // at the end of the list.
    void addLine(std::string_view line);
    void clear();
    void setText(std::string_view text);
    // A list of file addresses, dropped from a file manager or pasted, adds their paths,
    // each as a last line as addLine does.
    // Runs after every change of the text, typed or made by the program.
    void onChange(std::function<void()> handler) { onChange_ = std::move(handler); }

protected:
    bool takeDroppedPaths(const std::string& text) override;

private:
    static void modified(int pos, int inserted, int deleted, int restyled, const char* text, void* self);

    std::function<void()> onChange_;
};

}  // namespace kit
