// The gap map window: the picture of the last Make's gaps drawn with FLTK, scrolled
// with its bars and the wheel, zoomed with Ctrl and the wheel, with what lies under
// the pointer in a line below it and "Save picture…" to write it as SVG.
#pragma once

// Before FLTK: Xlib's macros (Status) break the library's headers.
#include "writers/gap_map.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Scrollbar.H>

#include <functional>
#include <memory>
#include <string>

#include "kit/controls.h"
#include "kit/file_dialog.h"
#include "kit/form.h"

// The picture itself: the datasets' names, the column scale and the gap track stay at
// the top, the names at the left; the rows scroll below and beside them.
class GapMapView : public Fl_Group {
public:
    static constexpr int BarSize = 16;
    static constexpr double MostZoom = 64;

    GapMapView(int x, int y, int w, int h);

    void setMap(std::shared_ptr<const trevask::GapMap> map);
    const trevask::GapMap* map() const { return map_.get(); }

    // Zooms by `factor`, keeping the point under (localX, localY) where it is.
    void zoomBy(double factor, int localX, int localY);
    double zoom() const { return zoom_; }
    // Scrolls so that the picture's pixel (px, py) of the rows is at the rows' top left.
    void scrollTo(double px, double py);

    // What lies at (localX, localY), measured from the view's top left corner: the row's
    // taxa and the column with its shares; over a gap mark, the gap; empty elsewhere.
    std::string textAt(int localX, int localY) const;
    // Where a column's unit and a row are drawn now, from the view's top left corner
    // (the middle of the cell), and the middle of a lane of the track.
    int columnX(std::int64_t column) const;
    int rowY(std::int32_t row) const;
    int laneY(std::int32_t lane) const;

    // Called with textAt() as the pointer moves.
    void onHover(std::function<void(const std::string&)> handler) { hover_ = std::move(handler); }

    int handle(int event) override;
    void draw() override;
    void resize(int x, int y, int w, int h) override;

private:
    void layOut();
    void updateBars();
    int rowsLeft() const { return left_; }
    int rowsTop() const { return top_; }
    int viewWidth() const { return w() - BarSize - left_; }
    int viewHeight() const { return h() - BarSize - top_; }
    double contentWidth() const;
    double contentHeight() const;
    std::int64_t unitAt(int localX) const;
    void drawHeader(int ox, int oy);
    void drawTrack(int ox, int oy);
    void drawRows(int ox, int oy);
    void drawNames(int ox, int oy);
    std::string markText(const trevask::GapMark& mark) const;

    std::shared_ptr<const trevask::GapMap> map_;
    Fl_Scrollbar* across_;
    Fl_Scrollbar* down_;
    double baseUnit_ = 1, baseRow_ = 4;
    double zoom_ = 1;
    double sx_ = 0, sy_ = 0;  // pixels of the rows scrolled past
    int left_ = 60, top_ = 60, lanePx_ = 7;
    std::function<void(const std::string&)> hover_;
};

class TGapMapWindow : public kit::Form {
public:
    explicit TGapMapWindow(kit::DialogRunner& dialogs = kit::nativeDialogs());

    // Shows the window with the picture of the last Make (none before the first).
    void showGapMap(std::shared_ptr<const trevask::GapMap> map);
    // Asks where, and writes the picture there as SVG; a failure goes to onFailure.
    void SavePictureClick();
    void onFailure(std::function<void(const std::string&)> handler) { failure_ = std::move(handler); }

    GapMapView* View1;
    Fl_Box* Info1;
    kit::Button* SavePicture1;
    kit::FileDialog SaveDialog1;

private:
    void showInfo(const std::string& text);

    std::string info_;
    std::function<void(const std::string&)> failure_;
};
