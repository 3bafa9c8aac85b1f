#include "kit/text_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Text_Editor.H>

#include <cstdlib>

#include "kit/application.h"
#include "kit/scale.h"
#include "kit/uri_list.h"

namespace kit {

// The editor is handed its buffer only when it is shown (attaching measures the
// font, which needs the display) and keeps its vertical scroll bar always on.
class TextBox::Editor : public Fl_Text_Editor {
public:
    Editor(int x, int y, int w, int h, Fl_Text_Buffer& buffer, TextBox& box)
        : Fl_Text_Editor(x, y, w, h), pending_(&buffer), box_(box) {}

    int handle(int event) override {
        // Files dropped (or pasted) from a file manager come as a list of addresses.
        if (event == FL_PASTE) {
            const std::string text(Fl::event_text() ? Fl::event_text() : "", Fl::event_length());
            if (box_.takeDroppedPaths(text)) return 1;
            if (!buffer()) {  // not on the screen yet
                pending_->append(text.c_str());
                return 1;
            }
        }
        if (event == FL_SHOW && pending_) {
            Fl_Text_Buffer* buffer = pending_;
            pending_ = nullptr;
            this->buffer(buffer);
            if (endOnShow_) moveToEnd();
        }
        return Fl_Text_Editor::handle(event);
    }

    void resize(int x, int y, int w, int h) override {
        Fl_Text_Editor::resize(x, y, w, h);
        if (buffer()) keepScrollBar();
    }

    void moveToEnd() {
        endOnShow_ = !buffer();
        if (endOnShow_) return;
        insert_position(buffer()->length());
        show_insert_position();
    }

    int insertionPoint() const { return buffer() ? insert_position() : endOnShow_ ? pending_->length() : 0; }

private:
    void keepScrollBar() {
        Fl_Scrollbar& vertical = *mVScrollBar;
        const int size = scrollbar_width() > 0 ? scrollbar_width() : Fl::scrollbar_size();
        if (!vertical.visible()) {
            vertical.set_visible();
            text_area.w -= size;
        }
        const int top = y() + Fl::box_dy(box());
        const int height = h() - Fl::box_dh(box());
        const int corner = mHScrollBar->visible() ? size : 0;
        vertical.resize(x() + w() - Fl::box_dx(box()) - size, top, size, height - corner);
        update_v_scrollbar();
    }

    Fl_Text_Buffer* pending_;
    TextBox& box_;
    bool endOnShow_ = false;
};

namespace {

// Fl_Text_Buffer::text() hands out a malloc'd copy.
std::string takeText(char* text) {
    std::string copy(text ? text : "");
    std::free(text);
    return copy;
}

}  // namespace

TextBox::TextBox(int x, int y, int w, int h) : Fl_Group(px(x), px(y), px(w), px(h)), buffer_(std::make_unique<Fl_Text_Buffer>()) {
    // Loading a file must never raise FLTK's own alert about its encoding.
    buffer_->transcoding_warning_action = nullptr;
    view_ = new Editor(this->x(), this->y(), this->w(), this->h(), *buffer_, *this);
    // Tab moves the focus on instead of typing a tab: a path holds no tabs.
    view_->add_key_binding(FL_Tab, FL_TEXT_EDITOR_ANY_STATE, [](int, Fl_Text_Editor*) { return 0; });
    end();
    resizable(view_);
}

TextBox::~TextBox() {
    // The view detaches from the buffer as it goes, so it goes first.
    clear();
}

std::string TextBox::text() const { return takeText(buffer_->text()); }

void TextBox::setFont(Fl_Font font, int size) {
    view_->textfont(font);
    view_->textsize(px(size));
}

void TextBox::setFocus() {
    if (window() && window()->shown()) view_->take_focus();
}

void TextBox::moveInsertionToEnd() { view_->moveToEnd(); }

int TextBox::insertionPoint() const { return view_->insertionPoint(); }

void TextBox::paste(const std::string& text) {
    Fl::e_text = const_cast<char*>(text.c_str());
    Fl::e_length = static_cast<int>(text.size());
    view_->handle(FL_PASTE);
}

Memo::Memo(int x, int y, int w, int h) : TextBox(x, y, w, h) {
    setFont(UiFont, UiSize);
    textBuffer().add_modify_callback(modified, this);
}

int Memo::lineCount() const { return static_cast<int>(lines().size()); }

std::vector<std::string> Memo::lines() const {
    const std::string all = text();
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            result.push_back(all.substr(start));
            break;
        }
        result.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

void Memo::addLine(std::string_view line) {
    const int length = textBuffer().length();
    if (length > 0 && textBuffer().char_at(length - 1) != '\n') {
        // One change for the whole line, as the list sees it.
        std::string added(1, '\n');
        added.append(line).push_back('\n');
        textBuffer().append(added.c_str());
    } else {
        textBuffer().append((std::string(line) + '\n').c_str());
    }
    moveInsertionToEnd();
}

bool Memo::takeDroppedPaths(const std::string& text) {
    const auto paths = pathsOfUriList(text);
    if (!paths) return false;
    for (const std::string& path : *paths) addLine(path);
    return true;
}

void Memo::clear() { setText(""); }

void Memo::setText(std::string_view text) { textBuffer().text(std::string(text).c_str()); }

void Memo::modified(int, int inserted, int deleted, int, const char*, void* self) {
    // Selection changes come through here too, with nothing inserted or deleted.
    if (inserted == 0 && deleted == 0) return;
    auto& memo = *static_cast<Memo*>(self);
    if (memo.onChange_) guarded(memo.onChange_);
}

}  // namespace kit
