/*
 * Holds a text as one string plus a table of its lines, and draws just the rows and columns in
 * view. index() rebuilds the table when the text is replaced and resets scroll position and
 * selection. The selection is kept in byte offsets while scrolling and drawing work in columns;
 * columnOf() and byteAt() convert between the two. Scrolling by key, wheel, drag or bar goes
 * through scrollTo(), which limits the position, sets the bars and asks for a redraw. Line height
 * and column width are guesses until the first draw() calls measure().
 */
#include "kit/text_view.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kit/scale.h"

namespace kit {

namespace {

constexpr int TabWidth = 8;
constexpr int Margin = 2;  // blank pixels left of the first column
constexpr int WheelStep = 3;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The column after the character that starts at `column`.
int nextColumn(char c, int column) {
    // A tab moves at least one column: from column 3 to 8, and from column 8 to 16.
    if (c == '\t') return (column / TabWidth + 1) * TabWidth;
    // UTF-8 characters advance on their first byte; the bytes that follow add nothing, so a
    // two-byte letter at column 4 ends at column 5.
    return isContinuationByte(c) ? column : column + 1;
}

}  // namespace

TextView::TextView(int x, int y, int w, int h) : Fl_Group(px(x), px(y), px(w), px(h)) {
    box(FL_DOWN_BOX);
    color(FL_WHITE);
    selection_color(FL_SELECTION_COLOR);
    // Made while the group is still open, so both bars become its children and are deleted with
    // it. Their 1 by 1 size is replaced by layOut() below.
    vertical_ = new Fl_Scrollbar(x, y, 1, 1);
    horizontal_ = new Fl_Scrollbar(x, y, 1, 1);
    horizontal_->type(FL_HORIZONTAL);
    // Tab goes from the view to the next part of the window, never into its bars.
    vertical_->clear_visible_focus();
    horizontal_->clear_visible_focus();
    end();
    vertical_->callback([](Fl_Widget* bar, void* self) {
        auto& view = *static_cast<TextView*>(self);
        // Each bar changes its own direction and passes the other one through unchanged.
        view.scrollTo(static_cast<Fl_Scrollbar*>(bar)->value(), view.left_);
    }, this);
    horizontal_->callback([](Fl_Widget* bar, void* self) {
        auto& view = *static_cast<TextView*>(self);
        view.scrollTo(view.top_, static_cast<Fl_Scrollbar*>(bar)->value());
    }, this);
    layOut();
}

void TextView::setFont(Fl_Font font, int size) {
    // The line height and column width for the new font are taken at the next draw, in measure().
    font_ = font;
    size_ = px(size);
    redraw();
}

// Hides Fl_Group::clear(), which would delete the scroll bars; this one empties the text.
void TextView::clear() {
    text_.clear();
    index();
}

void TextView::loadFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot open file \"" + path + "\" for the preview");
    std::string content;
    // One read of the whole file where its size can be told (not for a pipe).
    if (file.seekg(0, std::ios::end); file) {
        // tellg() gives -1 when it fails, which would turn into a huge size; it counts as 0 here.
        content.resize(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
        file.seekg(0);
        file.read(content.data(), static_cast<std::streamsize>(content.size()));
        // Fewer bytes may arrive than the size promised, so the string is cut to what was really
        // read.
        content.resize(static_cast<std::size_t>(file.gcount()));
    }
    // A failed seek or a short read leaves error flags set. They are cleared so that the rest can
    // be appended: all of a pipe, or what a file gained meanwhile.
    file.clear();
    content.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) throw std::runtime_error("Cannot read file \"" + path + "\" for the preview");
    // Replaced only after reading, so that the throws above leave the old text and its line table
    // in step.
    text_ = std::move(content);
    index();
}

void TextView::setFocus() {
    if (window() && window()->shown()) take_focus();
}

void TextView::index() {
    lines_.clear();
    widest_ = 0;
    std::size_t start = 0;
    // A line feed at the very end opens no further line: "a\nb\n" gives two lines, bytes 0 to 1
    // and 2 to 3. An empty text has no lines at all, so callers must not index lines_ unchecked.
    while (start < text_.size()) {
        const std::size_t feed = text_.find('\n', start);
        Line line{start, feed == std::string::npos ? text_.size() : feed, 0, true};
        for (std::size_t at = line.start; at < line.end; ++at) {
            const char c = text_[at];
            // On a plain line, bytes and columns match, which lets columnOf(), byteAt() and
            // columns() calculate where they would otherwise walk the line.
            if (c == '\t' || static_cast<unsigned char>(c) >= 0x80) line.plain = false;
            line.width = nextColumn(c, line.width);
        }
        widest_ = std::max(widest_, line.width);
        lines_.push_back(line);
        start = line.end + 1;
    }
    // The old offsets and scroll position belong to the previous text and could lie beyond the new
    // one.
    anchor_ = caret_ = 0;
    top_ = left_ = 0;
    updateScrollBars();
    redraw();
}

int TextView::visibleLines() const {
    const int height = h() - Fl::box_dh(box()) - horizontal_->h();
    // Whole lines only: 100 pixels at 14 a line give 7. At least 1, so that paging still moves in
    // a tiny view.
    return std::max(1, height / lineHeight_);
}

int TextView::visibleColumns() const {
    const int width = w() - Fl::box_dw(box()) - vertical_->w() - Margin;
    return std::max(1, static_cast<int>(width / columnWidth_));
}

void TextView::scrollTo(int line, int column) {
    // The last line stops at the bottom edge: 100 lines with 7 visible allow a top line of at most
    // 93. A text shorter than the view stays at 0.
    top_ = std::clamp(line, 0, std::max(0, lineCount() - visibleLines()));
    // One column more than the widest line, the place where drawLine() marks a selected line feed.
    left_ = std::clamp(column, 0, std::max(0, widest_ + 1 - visibleColumns()));
    updateScrollBars();
    redraw();
}

void TextView::updateScrollBars() {
    // The total is never less than the visible part, so a short text gives the bar no negative
    // range. Setting the value does not run the bar's callback, so this does not loop back into
    // scrollTo().
    vertical_->value(top_, visibleLines(), 0, std::max(lineCount(), visibleLines()));
    vertical_->linesize(1);
    horizontal_->value(left_, visibleColumns(), 0, std::max(widest_ + 1, visibleColumns()));
    horizontal_->linesize(2);
}

void TextView::resize(int x, int y, int w, int h) {
    // Bypasses Fl_Group::resize(), which would stretch the bars in proportion; layOut() gives them
    // their fixed thickness instead.
    Fl_Widget::resize(x, y, w, h);
    layOut();
}

void TextView::layOut() {
    const int size = Fl::scrollbar_size();
    const int left = x() + Fl::box_dx(box()), top = y() + Fl::box_dy(box());
    const int width = w() - Fl::box_dw(box()), height = h() - Fl::box_dh(box());
    vertical_->resize(left + width - size, top, size, height - size);
    horizontal_->resize(left, top + height - size, width - size, size);
    // A larger view may reach past the end of the text from the old position, so the position is
    // limited again.
    scrollTo(top_, left_);
}

int TextView::columnOf(int line, std::size_t byte) const {
    const Line& l = lines_[static_cast<std::size_t>(line)];
    // A byte beyond the line counts as its end. It must not lie before the line's start: the
    // unsigned subtraction below would wrap round.
    byte = std::min(byte, l.end);
    if (l.plain) return static_cast<int>(byte - l.start);
    int column = 0;
    for (std::size_t at = l.start; at < byte; ++at) column = nextColumn(text_[at], column);
    return column;
}

std::size_t TextView::byteAt(int line, int column) const {
    const Line& l = lines_[static_cast<std::size_t>(line)];
    if (l.plain) return l.start + std::min<std::size_t>(static_cast<std::size_t>(std::max(column, 0)), l.end - l.start);
    int at = 0;
    std::size_t byte = l.start;
    while (byte < l.end && (at < column || isContinuationByte(text_[byte]))) at = nextColumn(text_[byte++], at);
    return byte;
}

std::string TextView::columns(int line, int first, int count) const {
    if (line < 0 || line >= lineCount() || count <= 0) return {};
    const Line& l = lines_[static_cast<std::size_t>(line)];
    if (l.plain) {
        const std::size_t length = l.end - l.start;
        const auto from = std::min(static_cast<std::size_t>(std::max(first, 0)), length);
        return text_.substr(l.start + from, std::min(static_cast<std::size_t>(count), length - from));
    }
    std::string shown;
    const int last = first + count;
    int column = 0;
    bool inView = false;  // whether the character that the byte belongs to is shown
    for (std::size_t at = l.start; at < l.end; ++at) {
        const char c = text_[at];
        if (!isContinuationByte(c)) {
            // Tested on first bytes only, so the last character in view keeps its continuation
            // bytes.
            if (column >= last) break;
            inView = column >= first;
        }
        const int next = nextColumn(c, column);
        // A tab cut by an edge gives just its visible blanks: one from column 2 to 8, seen from
        // column 5, adds 3. One wholly to the left comes out negative and adds none.
        if (c == '\t') shown.append(static_cast<std::size_t>(std::max(0, std::min(next, last) - std::max(column, first))), ' ');
        else if (inView) shown.push_back(c);
        column = next;
    }
    return shown;
}

void TextView::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
    // Clipboard 0 is the selection buffer, pasted with the middle button on X11; Ctrl+C uses 1,
    // the ordinary clipboard.
    copySelection(0);
    redraw();
}

std::string TextView::selectedText() const {
    // The caret lies before the anchor after a backward drag: anchor 9 and caret 4 select the 5
    // bytes from 4.
    const auto [from, to] = std::minmax(anchor_, caret_);
    return text_.substr(from, to - from);
}

void TextView::copySelection(int clipboard) const {
    const std::string selected = selectedText();
    // The clipboards belong to the display: nothing to copy to before a window shows.
    if (!selected.empty() && Fl::first_window()) Fl::copy(selected.data(), static_cast<int>(selected.size()), clipboard);
}

int TextView::lineOf(std::size_t byte) const {
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), byte,
                                        [](std::size_t b, const Line& l) { return b < l.start; });
    return std::max(0, static_cast<int>(after - lines_.begin()) - 1);
}

std::size_t TextView::byteUnder(int x, int y) const {
    // Without lines, the clamp below would get an upper limit of -1 and byteAt() would have no
    // line to look at.
    if (lines_.empty()) return 0;
    const int textTop = this->y() + Fl::box_dy(box());
    const int textLeft = this->x() + Fl::box_dx(box()) + Margin;
    // Integer division rounds towards zero, so 5 pixels above the text would still count as the
    // top row; the extra 1 makes it the line before.
    const int line = std::clamp(top_ + (y - textTop) / lineHeight_ - (y < textTop ? 1 : 0), 0, lineCount() - 1);
    // Rounds to the nearest gap between characters: with 7-pixel columns, 10 pixels in gives
    // column 1 and 11 gives column 2.
    const int column = left_ + static_cast<int>((x - textLeft) / columnWidth_ + 0.5);
    return byteAt(line, column);
}

void TextView::measure() {
    fl_font(font_, size_);
    const int height = fl_height();
    const double width = fl_width("0", 1);
    // Unchanged measures end here, so an ordinary redraw does not go through scrollTo() again.
    if (height == lineHeight_ && width == columnWidth_) return;
    lineHeight_ = std::max(1, height);
    columnWidth_ = width > 0 ? width : 1;
    ascent_ = height - fl_descent();
    // The number of lines and columns that fit has changed, and with it the limits of the scroll
    // position.
    scrollTo(top_, left_);
}

void TextView::draw() {
    measure();
    draw_box();
    const int left = x() + Fl::box_dx(box()), top = y() + Fl::box_dy(box());
    const int width = w() - Fl::box_dw(box()) - vertical_->w();
    const int height = h() - Fl::box_dh(box()) - horizontal_->h();
    fl_push_clip(left, top, width, height);
    fl_font(font_, size_);
    // Runs one row past the whole ones to fill the strip left at the bottom; the clip cuts off
    // what sticks out.
    for (int row = 0; row <= visibleLines() && top_ + row < lineCount(); ++row) drawLine(top_ + row, top + row * lineHeight_);
    fl_pop_clip();
    // The square where the two scroll bars meet.
    fl_rectf(left + width, top + height, vertical_->w(), horizontal_->h(), FL_BACKGROUND_COLOR);
    draw_children();
    if (Fl::focus() == this) draw_focus(FL_FLAT_BOX, left, top, width, height);
}

void TextView::drawLine(int line, int y) {
    const int textLeft = x() + Fl::box_dx(box()) + Margin;
    // One column more than fits whole, so that a partly visible character at the right edge is
    // drawn too.
    const int count = visibleColumns() + 1;
    const std::string shown = columns(line, left_, count);
    fl_color(FL_BLACK);
    fl_draw(shown.data(), static_cast<int>(shown.size()), textLeft, y + ascent_);

    const auto [from, to] = std::minmax(anchor_, caret_);
    const Line& l = lines_[static_cast<std::size_t>(line)];
    if (from == to || to < l.start || from > l.end) return;
    const int first = std::max(columnOf(line, std::max(from, l.start)), left_);
    // A selection going past the line's end includes its line feed, shown as one extra column. An
    // empty line within a selection is therefore still marked, from column 0 to 1.
    const int last = std::min(to > l.end ? l.width + 1 : columnOf(line, to), left_ + count);
    if (last <= first) return;
    const int x0 = textLeft + static_cast<int>((first - left_) * columnWidth_);
    const int x1 = textLeft + static_cast<int>((last - left_) * columnWidth_);
    // The same string is drawn again from the same origin, clipped to the selected band. Drawing
    // just the selected part could shift its characters, as the column width may be fractional.
    fl_push_clip(x0, y, x1 - x0, lineHeight_);
    fl_rectf(x0, y, x1 - x0, lineHeight_, selection_color());
    fl_color(fl_contrast(FL_BLACK, selection_color()));
    fl_draw(shown.data(), static_cast<int>(shown.size()), textLeft, y + ascent_);
    fl_pop_clip();
}

int TextView::handle(int event) {
    const int areaW = w() - Fl::box_dw(box()) - vertical_->w();
    const int areaH = h() - Fl::box_dh(box()) - horizontal_->h();
    // Leaves out the bars, so clicks and wheel turns over them fall through to Fl_Group::handle().
    const bool inText = Fl::event_inside(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), areaW, areaH);
    switch (event) {
        case FL_PUSH:
            if (!inText) break;
            if (Fl::visible_focus()) take_focus();
            caret_ = byteUnder(Fl::event_x(), Fl::event_y());
            // With Shift the old anchor stays, and the click extends the selection.
            if (!(Fl::event_state() & FL_SHIFT)) anchor_ = caret_;
            redraw();
            return 1;
        case FL_DRAG:
            // Dragging outside the text scrolls a step for each drag event. This comes before the
            // caret is set, because byteUnder() depends on the position scrolled to.
            if (Fl::event_y() < y()) scrollTo(top_ - 1, left_);
            else if (Fl::event_y() > y() + areaH) scrollTo(top_ + 1, left_);
            if (Fl::event_x() > x() + areaW) scrollTo(top_, left_ + 2);
            else if (Fl::event_x() < x()) scrollTo(top_, left_ - 2);
            caret_ = byteUnder(Fl::event_x(), Fl::event_y());
            redraw();
            return 1;
        case FL_RELEASE:
            copySelection(0);
            return 1;
        case FL_MOUSEWHEEL:
            if (!inText) break;
            scrollTo(top_ + WheelStep * Fl::event_dy(), left_ + WheelStep * Fl::event_dx());
            return 1;
        case FL_FOCUS:
        case FL_UNFOCUS:
            redraw();
            // Returning 1 for FL_FOCUS is what accepts the focus; the redraw shows or removes the
            // focus frame.
            return 1;
        case FL_KEYBOARD:
            if (handleKey()) return 1;
            break;
        default: break;
    }
    return Fl_Group::handle(event);
}

// The arrow and paging keys scroll the view and leave the selection alone. False hands the key on
// to the group.
bool TextView::handleKey() {
    const bool control = Fl::event_state() & FL_CTRL;
    const int key = Fl::event_key();
    if (control && key == 'a') selectAll();
    else if (control && key == 'c') copySelection(1);
    else if (key == FL_Up) scrollTo(top_ - 1, left_);
    else if (key == FL_Down) scrollTo(top_ + 1, left_);
    else if (key == FL_Page_Up) scrollTo(top_ - visibleLines(), left_);
    else if (key == FL_Page_Down) scrollTo(top_ + visibleLines(), left_);
    else if (key == FL_Left) scrollTo(top_, left_ - 1);
    else if (key == FL_Right) scrollTo(top_, left_ + 1);
    else if (key == FL_Home) scrollTo(control ? 0 : top_, 0);
    else if (key == FL_End) scrollTo(control ? lineCount() : top_, control ? 0 : widest_);
    else return false;
    return true;
}

}  // namespace kit
