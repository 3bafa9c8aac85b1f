// Multi-line text: the editable list (Memo) and the read-only view (TextView).
// Both keep their text in a buffer of their own, so the text can be read and
// changed before the window is ever shown.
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

protected:
    enum class Kind { Editable, ReadOnly };
    TextBox(int x, int y, int w, int h, Kind kind);

private:
    std::unique_ptr<Fl_Text_Buffer> buffer_;  // outlives the view: see ~TextBox
    Fl_Widget* view_ = nullptr;
};

// Lines of editable text with a vertical scroll bar. A line ends at a line feed;
// a line feed at the very end starts no line of its own.
class Memo : public TextBox {
public:
    Memo(int x, int y, int w, int h);

    int lineCount() const;
    std::vector<std::string> lines() const;
    void addLine(std::string_view line);
    void clear();
    void setText(std::string_view text);
    // Runs after every change of the text, typed or made by the program.
    void onChange(std::function<void()> handler) { onChange_ = std::move(handler); }

private:
    static void modified(int pos, int inserted, int deleted, int restyled, const char* text, void* self);

    std::function<void()> onChange_;
};

// Read-only plain text, both scroll bars always shown, no word wrap.
class TextView : public TextBox {
public:
    TextView(int x, int y, int w, int h);

    void clear();
    // The whole file as it is; a file that cannot be read raises std::runtime_error.
    void loadFromFile(const std::string& path);
};

}  // namespace kit
