#include "kit/form.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/x.H>

#include "kit/application.h"
#include "kit/scale.h"

namespace kit {

Form::Form(int x, int y, int w, int h, const char* caption) : Fl_Double_Window(px(x), px(y), px(w), px(h)) {
    copy_label(caption);
    clear_visible();
    // Without its own class a window takes the class of the first one given one.
    xclass("trevask");  // FLTK counts a window never shown as visible; a form is hidden until shown
    callback([](Fl_Widget*, void* self) { static_cast<Form*>(self)->closeRequested(); }, this);
}

void Form::anchorToAllEdges(Fl_Widget& part) {
    // FLTK scales every edge that lies inside the resizable box and moves those
    // past it: a hidden box one pixel wide at the part's right end, as tall as the
    // part, leaves all other edges where they are.
    begin();
    auto* growth = new Fl_Box(part.x() + part.w() - 1, part.y(), 1, part.h());
    end();
    growth->hide();
    resizable(growth);
    size_range(w(), h());
}

void Form::growRightOfAndBelow(int column, int row) {
    begin();
    auto* growth = new Fl_Box(px(column), px(row), 1, h() - px(row));
    end();
    growth->hide();
    resizable(growth);
    size_range(w(), h());
}

void Form::setOwner(Form& owner) {
    owner_ = &owner;
    owner.owned_.push_back(this);
}

int Form::handle(int event) {
    const int handled = Fl_Double_Window::handle(event);
    if (event == FL_PUSH)
        for (Form* window : owned_)
            if (window->shown() && window->visible()) window->Fl_Double_Window::show();  // raises it, focus kept here
    return handled;
}

void Form::show() {
    Fl_Double_Window::show();
    if (!shown()) return;
    // FLTK names no owner of its own choosing, so the window manager keeps the
    // window above its owner and treats it as a dialog. FLTK makes a new X window
    // at every show, so the hint is set each time.
    if (owner_ && owner_->shown()) XSetTransientForHint(fl_display, fl_xid(this), fl_xid(owner_));
    if (firstControl_) firstControl_->take_focus();
}

void Form::closeRequested() {
    // FLTK calls the window's callback for Escape as well as for the close box.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    if (!onClose_) {
        hide();
        return;
    }
    guarded(onClose_);
}

}  // namespace kit
