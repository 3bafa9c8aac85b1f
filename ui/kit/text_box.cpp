#include "kit/text_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Text_Editor.H>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "kit/application.h"

namespace kit {

namespace {

// A text view that is handed its buffer only when it is shown (attaching measures
// the font, which needs the display) and keeps the chosen scroll bars always on.
template <class Base>
class ScrolledText : public Base {
public:
    ScrolledText(int x, int y, int w, int h, Fl_Text_Buffer& buffer, bool alwaysHorizontal)
        : Base(x, y, w, h), pending_(&buffer), alwaysHorizontal_(alwaysHorizontal) {}

    int handle(int event) override {
        if (event == FL_SHOW && pending_) {
            Fl_Text_Buffer* buffer = pending_;
            pending_ = nullptr;
            this->buffer(buffer);
        }
        return Base::handle(event);
    }

    void resize(int x, int y, int w, int h) override {
        Base::resize(x, y, w, h);
        if (this->buffer()) keepScrollBars();
    }

private:
    void keepScrollBars() {
        Fl_Scrollbar& vertical = *this->mVScrollBar;
        Fl_Scrollbar& horizontal = *this->mHScrollBar;
        const int size = this->scrollbar_width() > 0 ? this->scrollbar_width() : Fl::scrollbar_size();
        if (!vertical.visible()) {
            vertical.set_visible();
            this->text_area.w -= size;
        }
        if (alwaysHorizontal_ && !horizontal.visible()) {
            horizontal.set_visible();
            this->text_area.h -= size;
        }
        const int left = this->x() + Fl::box_dx(this->box());
        const int top = this->y() + Fl::box_dy(this->box());
        const int width = this->w() - Fl::box_dw(this->box());
        const int height = this->h() - Fl::box_dh(this->box());
        const int corner = horizontal.visible() ? size : 0;
        vertical.resize(left + width - size, top, size, height - corner);
        if (horizontal.visible()) horizontal.resize(left, top + height - size, width - size, size);
        this->update_v_scrollbar();
        this->update_h_scrollbar();
    }

    Fl_Text_Buffer* pending_;
    bool alwaysHorizontal_;
};

// Fl_Text_Buffer::text() hands out a malloc'd copy.
std::string takeText(char* text) {
    std::string copy(text ? text : "");
    std::free(text);
    return copy;
}

}  // namespace

TextBox::TextBox(int x, int y, int w, int h, Kind kind)
    : Fl_Group(x, y, w, h), buffer_(std::make_unique<Fl_Text_Buffer>()) {
    // Loading a file must never raise FLTK's own alert about its encoding.
    buffer_->transcoding_warning_action = nullptr;
    if (kind == Kind::Editable) {
        auto* editor = new ScrolledText<Fl_Text_Editor>(x, y, w, h, *buffer_, false);
        // Tab moves the focus on instead of typing a tab: a path holds no tabs.
        editor->add_key_binding(FL_Tab, FL_TEXT_EDITOR_ANY_STATE, [](int, Fl_Text_Editor*) { return 0; });
        view_ = editor;
    } else {
        view_ = new ScrolledText<Fl_Text_Display>(x, y, w, h, *buffer_, true);
    }
    end();
    resizable(view_);
}

TextBox::~TextBox() {
    // The view detaches from the buffer as it goes, so it goes first.
    clear();
}

std::string TextBox::text() const { return takeText(buffer_->text()); }

void TextBox::setFont(Fl_Font font, int size) {
    auto* display = static_cast<Fl_Text_Display*>(view_);
    display->textfont(font);
    display->textsize(size);
}

void TextBox::setFocus() {
    if (window() && window()->shown()) view_->take_focus();
}

Memo::Memo(int x, int y, int w, int h) : TextBox(x, y, w, h, Kind::Editable) {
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
        return;
    }
    textBuffer().append((std::string(line) + '\n').c_str());
}

void Memo::clear() { setText(""); }

void Memo::setText(std::string_view text) { textBuffer().text(std::string(text).c_str()); }

void Memo::modified(int, int inserted, int deleted, int, const char*, void* self) {
    // Selection changes come through here too, with nothing inserted or deleted.
    if (inserted == 0 && deleted == 0) return;
    auto& memo = *static_cast<Memo*>(self);
    if (memo.onChange_) guarded(memo.onChange_);
}

TextView::TextView(int x, int y, int w, int h) : TextBox(x, y, w, h, Kind::ReadOnly) {}

void TextView::clear() { textBuffer().text(""); }

void TextView::loadFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot open file \"" + path + "\" for the preview");
    const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw std::runtime_error("Cannot read file \"" + path + "\" for the preview");
    textBuffer().text(content.c_str());
}

}  // namespace kit
