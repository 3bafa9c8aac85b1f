// A top-level window whose parts are built in its constructor.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <vector>

namespace kit {

// The windows were laid out as framed Windows windows, whose sizes include a
// 4-pixel border on every side and a 26-pixel title bar. Under X the window
// manager adds its own frame, so a form is given the client area alone.
inline constexpr int FrameWidth = 8;
inline constexpr int FrameHeight = 34;

class Form : public Fl_Double_Window {
public:
    // w and h are the client area; the caption may be empty.
    Form(int x, int y, int w, int h, const char* caption);

    // Runs when the close box is used; by default the window is hidden.
    // Escape does not close a form.
    void onClose(std::function<void()> handler) { onClose_ = std::move(handler); }

    // When the window is resized, `part` keeps its left and top and follows the
    // right and bottom edges; every other part keeps its place and size. The
    // window does not shrink below its first size.
    void anchorToAllEdges(Fl_Widget& part);
    // When the window is resized, every edge right of `column` moves with its right
    // edge and every edge below `row` with its bottom (pixels at scale 1): parts that
    // cross them grow, parts past them move, all others keep their place and size. The
    // window does not shrink below its first size.
    void growRightOfAndBelow(int column, int row);

    // The part that has the keyboard focus whenever the window is shown.
    void setFirstControl(Fl_Widget& part) { firstControl_ = &part; }
    // While both are on the screen the window stays above `owner`, as its dialog
    // does, without blocking it.
    // A click in the owner raises the window too, for window managers that ignore the
    // hint (twm) and for none.
    void setOwner(Form& owner);

    // Shows the window (an open one comes to the front) and focuses its first control.
    void show() override;
    int handle(int event) override;

private:
    void closeRequested();

    std::function<void()> onClose_;
    Fl_Widget* firstControl_ = nullptr;
    Form* owner_ = nullptr;
    std::vector<Form*> owned_;
};

}  // namespace kit
