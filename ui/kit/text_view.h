// The read-only view of a text file: plain text in a fixed-width font, no word wrap,
// both scroll bars always shown, selectable and copyable.
//
// Only the part of each line that is in view is handed to the drawing calls: X11
// drawing coordinates are 16-bit, so a whole line wider than 32,767 pixels would be
// drawn blank (or wrapped round onto the screen). Lines of any length therefore show
// anywhere along them.
#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>

#include <cstddef>
#include <string>
#include <vector>

#include "kit/fonts.h"

namespace kit {

class TextView : public Fl_Group {
public:
    TextView(int x, int y, int w, int h);

    const std::string& text() const { return text_; }
    void setFont(Fl_Font font, int size);
    void clear();
    // The whole file as it is, shown from its top left; a file that cannot be read
    // raises std::runtime_error and leaves the view as it was.
    void loadFromFile(const std::string& path);
    // Gives the keyboard focus, once the window is on the screen.
    void setFocus();

    int lineCount() const { return static_cast<int>(lines_.size()); }
    // Columns of the widest line; a tab runs to the next multiple of 8.
    int widestLine() const { return widest_; }
    int topLine() const { return top_; }
    int leftColumn() const { return left_; }
    // Scrolls so that `line` is the first line and `column` the first column in view,
    // as far as the text reaches.
    void scrollTo(int line, int column);
    // Columns [first, first + count) of `line` as they are drawn, tabs as blanks.
    std::string columns(int line, int first, int count) const;

    void selectAll();
    std::string selectedText() const;

    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

protected:
    void draw() override;

private:
    struct Line {
        std::size_t start = 0, end = 0;  // bytes of the text, line feed excluded
        int width = 0;                   // columns
        bool plain = true;               // one byte per column: no tab, only ASCII
    };

    void index();
    void measure();
    void layOut();
    void updateScrollBars();
    int visibleLines() const;
    int visibleColumns() const;
    int columnOf(int line, std::size_t byte) const;
    std::size_t byteAt(int line, int column) const;
    std::size_t byteUnder(int x, int y) const;
    int lineOf(std::size_t byte) const;
    void drawLine(int line, int y);
    bool handleKey();
    void copySelection(int clipboard) const;

    std::string text_;
    std::vector<Line> lines_;
    int widest_ = 0;
    int top_ = 0, left_ = 0;
    std::size_t anchor_ = 0, caret_ = 0;  // the selection, in bytes

    Fl_Font font_ = MonoFont;
    int size_ = 11;
    // Guesses until the font is measured on the screen.
    int lineHeight_ = 14;
    double columnWidth_ = 7;
    int ascent_ = 11;

    Fl_Scrollbar* vertical_;
    Fl_Scrollbar* horizontal_;
};

}  // namespace kit
