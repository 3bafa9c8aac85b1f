// Before FLTK: Xlib's macros (Status) break the library's headers.
#include "core/refusal.h"
#include "writers/gap_map_svg.h"

#include "gap_map_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "kit/fonts.h"

namespace {

using trevask::GapMap;
using trevask::GapMark;
using trevask::GapMapSpan;

// Heights in pixels. top_, laneY(), textAt() and the drawing methods add these two bands up
// themselves, so the dataset names, the scale and the hit tests shift together when one changes.
constexpr int SpanBand = 18;   // the datasets' names over their brackets
constexpr int ScaleBand = 16;  // the column numbers and their ticks
// Indexed by trevask::shadeLevel(), which therefore has to stay within 0 to 4. Level 0 leaves the
// colour below untouched, level 4 covers it completely.
constexpr std::array<double, 5> Opacity{0, 0.3, 0.55, 0.8, 1};

struct Rgb {
    double r, g, b;
};
// The picture's colours, as the SVG has them.
constexpr Rgb Gap{0x00, 0x72, 0xB2};
constexpr Rgb Missing{0xE6, 0x9F, 0x00};
constexpr Rgb White{0xFF, 0xFF, 0xFF};

// Linear blend for each channel. Missing at 0.3 over White gives red 255 + (230 - 255) * 0.3 =
// 247.5. Channels stay fractional, so a second layer is not blended onto rounded values.
Rgb over(Rgb below, Rgb colour, double alpha) {
    return {below.r + (colour.r - below.r) * alpha, below.g + (colour.g - below.g) * alpha,
            below.b + (colour.b - below.b) * alpha};
}

// Rounding happens once, after all blending: 247.5 becomes 248. The clamp keeps the cast to a byte
// in range.
Fl_Color flColour(Rgb c) {
    const auto byte = [](double v) { return static_cast<uchar>(std::clamp(std::lround(v), 0L, 255L)); };
    return fl_rgb_color(byte(c.r), byte(c.g), byte(c.b));
}

// A cell as the SVG draws it: missing data, then gaps over it.
Fl_Color cellColour(std::uint8_t gap, std::uint8_t missing) {
    // drawRows() skips cells that equal FL_WHITE. That constant is a palette index, not the value
    // fl_rgb_color(255, 255, 255) returns, so empty cells must return the constant itself.
    if (gap == 0 && missing == 0) return FL_WHITE;
    const Rgb shaded = over(over(White, Missing, Opacity[static_cast<std::size_t>(trevask::shadeLevel(missing))]), Gap,
                            Opacity[static_cast<std::size_t>(trevask::shadeLevel(gap))]);
    return flColour(shaded);
}

std::string number(std::int64_t n) { return std::to_string(n); }

std::string columnsText(std::int64_t from, std::int64_t to) {
    return from == to ? "column " + number(from) : "columns " + number(from) + "-" + number(to);
}

// 100.0 makes the division a floating-point one. A share below half a percent reads "0%" although
// it is not zero.
std::string percent(std::uint8_t share) {
    return number(std::lround(100.0 * share / trevask::ShareFull)) + "%";
}

// A step of 1, 2 or 5 times a power of ten between numbered columns, at least 60 pixels.
std::int64_t tickStep(double pxPerColumn) {
    // At 12 pixels per column the steps 1, 2 and 5 span 12, 24 and 60 pixels, so 5 is returned; at
    // 0.5 pixels it is 200. The 2^40 bound ends the search when columns are vanishingly narrow,
    // well before m * power could overflow.
    for (std::int64_t power = 1;; power *= 10)
        for (const std::int64_t m : {1, 2, 5})
            if (static_cast<double>(m * power) * pxPerColumn >= 60 || m * power > (std::int64_t{1} << 40))
                return m * power;
}

}  // namespace

// The bars become children because the group is open until end(). Each stops BarSize short of the
// bottom right corner, which draw() fills.
GapMapView::GapMapView(int x, int y, int w, int h) : Fl_Group(x, y, w, h) {
    across_ = new Fl_Scrollbar(x, y + h - BarSize, w - BarSize, BarSize);
    across_->type(FL_HORIZONTAL);
    down_ = new Fl_Scrollbar(x + w - BarSize, y, BarSize, h - BarSize);
    end();
    // FLTK takes a plain function pointer here, so the lambda captures nothing and gets the view
    // as its user data. The bar's range was set by updateBars(), so its value is stored without
    // another clamp.
    across_->callback([](Fl_Widget* bar, void* view) {
        auto* self = static_cast<GapMapView*>(view);
        self->sx_ = static_cast<Fl_Scrollbar*>(bar)->value();
        self->redraw();
    }, this);
    down_->callback([](Fl_Widget* bar, void* view) {
        auto* self = static_cast<GapMapView*>(view);
        self->sy_ = static_cast<Fl_Scrollbar*>(bar)->value();
        self->redraw();
    }, this);
    // There is no map yet: the content size is 0, and the bars get a range of one pixel.
    updateBars();
}

// A null map is allowed and leaves an empty white view. layOut() must run before updateBars(),
// since the margins it sets decide how much room the rows have.
void GapMapView::setMap(std::shared_ptr<const GapMap> map) {
    map_ = std::move(map);
    zoom_ = 1;
    sx_ = sy_ = 0;
    layOut();
    updateBars();
    redraw();
}

// Computes what depends on the map alone, at zoom 1. Zooming never changes the margins or the lane
// height.
void GapMapView::layOut() {
    if (!map_) return;
    const trevask::GapMapLayout layout = trevask::gapMapLayout(*map_);
    baseUnit_ = layout.unitPx;
    baseRow_ = layout.rowPx;
    // 12 pixels is also the least lane height at which drawTrack() writes gap numbers, so numbers
    // appear only when a unit is a single column.
    lanePx_ = map_->unitColumns == 1 ? 12 : 7;
    std::size_t widest = 0;
    for (const std::string& label : map_->labels) widest = std::max(widest, label.size());
    // Estimates the width from the label's length in bytes instead of measuring it. With a UiSize
    // of 12, 20 bytes give 148 + 14 = 162 pixels. Longer labels are cut off by drawNames() once
    // the limit of 260 is reached.
    left_ = std::clamp(static_cast<int>(static_cast<double>(widest) * 0.62 * kit::UiSize) + 14, 60, 260);
    // Three lanes of 12 pixels give 18 + 16 + 36 + 6 = 76. A map without lanes still keeps the
    // height of one.
    top_ = SpanBand + ScaleBand + std::max(1, map_->lanes) * lanePx_ + 6;
}

double GapMapView::contentWidth() const { return map_ ? static_cast<double>(map_->units) * baseUnit_ * zoom_ : 0; }
double GapMapView::contentHeight() const { return map_ ? map_->rows * baseRow_ * zoom_ : 0; }

// Brings the scroll position back into range and then the bars in line with it. Call it after any
// change of map, zoom, size or position. Content of 1000 pixels in a view of 400 allows sx_ from 0
// to 600; content smaller than the view pins it to 0.
void GapMapView::updateBars() {
    const double spareX = std::max(0.0, contentWidth() - viewWidth());
    const double spareY = std::max(0.0, contentHeight() - viewHeight());
    sx_ = std::clamp(sx_, 0.0, spareX);
    sy_ = std::clamp(sy_, 0.0, spareY);
    // The bars work in whole pixels while sx_ and sy_ keep their fractions. The lower limits of 1
    // keep sizes positive with no map or a very small window.
    across_->value(static_cast<int>(sx_), std::max(1, viewWidth()), 0, std::max(1, static_cast<int>(contentWidth())));
    down_->value(static_cast<int>(sy_), std::max(1, viewHeight()), 0, std::max(1, static_cast<int>(contentHeight())));
    across_->linesize(std::max(1, static_cast<int>(baseUnit_ * zoom_)) * 8);
    down_->linesize(std::max(1, static_cast<int>(baseRow_ * zoom_)) * 3);
}

// Calls Fl_Widget::resize, not Fl_Group::resize, which would scale the bars in proportion. They
// are placed by hand to keep their thickness, and the changed view size may force the scroll
// position back.
void GapMapView::resize(int x, int y, int w, int h) {
    Fl_Widget::resize(x, y, w, h);
    across_->resize(x, y + h - BarSize, w - BarSize, BarSize);
    down_->resize(x + w - BarSize, y, BarSize, h - BarSize);
    updateBars();
}

void GapMapView::zoomBy(double factor, int localX, int localY) {
    if (!map_) return;
    // The smallest zoom still leaves a unit and a row at least one pixel each: with base sizes 2
    // and 4 it is max(0.5, 0.25) = 0.5.
    const double least = std::max(1 / baseUnit_, 1 / baseRow_);
    const double next = std::clamp(zoom_ * factor, least, MostZoom);
    // The picture's point under the pointer, in the rows' pixels at zoom 1.
    const double px = (std::max(0, localX - left_) + sx_) / zoom_, py = (std::max(0, localY - top_) + sy_) / zoom_;
    zoom_ = next;
    // With sx_ 100 and the pointer 50 pixels into the rows, going from zoom 1 to 2 gives px = 150
    // and sx_ = 300 - 50 = 250, so the same point stays put. A pointer over a margin counts as the
    // rows' edge. Near the picture's ends updateBars() may clamp the result, and the point then
    // moves.
    sx_ = px * zoom_ - std::max(0, localX - left_);
    sy_ = py * zoom_ - std::max(0, localY - top_);
    updateBars();
    redraw();
}

// Out-of-range positions are fine, as updateBars() clamps them.
void GapMapView::scrollTo(double px, double py) {
    sx_ = px;
    sy_ = py;
    updateBars();
    redraw();
}

// floor, not a plain cast, so that a position just left of the first unit gives -1 and not 0. The
// result is not limited to the map; textAt() checks it.
std::int64_t GapMapView::unitAt(int localX) const {
    return static_cast<std::int64_t>(std::floor((localX - left_ + sx_) / (baseUnit_ * zoom_)));
}

// `column` counts from 0 across all datasets. With left_ 60, unit 3, units 10 pixels wide and sx_
// 20, the middle is at 60 + 35 - 20 = 75. The result can lie outside the view when the column is
// scrolled away.
int GapMapView::columnX(std::int64_t column) const {
    if (!map_) return 0;
    return static_cast<int>(std::lround(left_ + (static_cast<double>(map_->unitOf(column)) + 0.5) * baseUnit_ * zoom_ - sx_));
}

int GapMapView::rowY(std::int32_t row) const {
    return static_cast<int>(std::lround(top_ + (row + 0.5) * baseRow_ * zoom_ - sy_));
}

// Lane 0 is the lowest, next to the rows. With three lanes of 12 pixels, lane 0 is centred at 34 +
// 24 + 6 = 64 and lane 2 at 40.
int GapMapView::laneY(std::int32_t lane) const {
    const int lanes = map_ ? std::max(1, map_->lanes) : 1;
    return SpanBand + ScaleBand + (lanes - 1 - lane) * lanePx_ + lanePx_ / 2;
}

// Needs a map, and a mark whose dataset is a valid index into its spans. Columns are told from 1
// within the dataset: a span starting at 100 turns a mark from 104 to 106, both ends included,
// into "columns 5-7".
std::string GapMapView::markText(const GapMark& mark) const {
    const GapMapSpan& span = map_->spans[static_cast<std::size_t>(mark.dataset)];
    const std::string columns = columnsText(mark.start - span.first + 1, mark.end - span.first + 1);
    if (mark.gaps > 1)
        return number(mark.gaps) + " gaps (numbers " + number(mark.firstNumber) + " to " + number(mark.lastNumber) +
               ") of " + span.name + ": " + columns + ", " + number(mark.informative) + " informative";
    // The name is left out when the index is not one of map_->names.
    const auto first = static_cast<std::size_t>(mark.firstTaxon);
    return "gap " + number(mark.firstNumber) + " of " + span.name + ": " + columns + ", " + number(mark.present) +
           (mark.present == 1 ? " taxon" : " taxa") + " present" +
           (first < map_->names.size() ? " (first " + map_->names[first] + ")" : "") + ", " +
           (mark.informative > 0 ? "informative" : "uninformative");
}

// Tests the areas from the top down: the track first, then the dataset names and scale, then the
// rows. The name column and the bars give an empty text.
std::string GapMapView::textAt(int localX, int localY) const {
    if (!map_ || localX < left_ || localX >= left_ + viewWidth() || localY < 0 || localY >= top_ + viewHeight())
        return {};
    const std::int64_t unit = unitAt(localX);
    if (unit < 0 || unit >= map_->units) return {};
    // `to` is inclusive, and the last unit may be short: with 103 columns in units of 10, unit 10
    // covers columns 100 to 102.
    const std::int64_t from = unit * map_->unitColumns, to = std::min(map_->columns, from + map_->unitColumns) - 1;
    // A unit that straddles two datasets belongs to the one holding its first column.
    const std::size_t k = map_->spanAt(from);
    if (localY >= SpanBand + ScaleBand && localY < top_) {
        // The inverse of laneY(). The 6 spare pixels below the lowest lane give -1, so they are
        // not taken for lane 0.
        const int lane = std::max(1, map_->lanes) - 1 - (localY - SpanBand - ScaleBand) / lanePx_;
        for (const GapMark& mark : map_->marks)
            if (mark.lane == lane && map_->unitOf(mark.start) <= unit && unit <= map_->unitOf(mark.end)) return markText(mark);
        return {};
    }
    if (k >= map_->spans.size()) return {};
    const GapMapSpan& span = map_->spans[k];
    // The track has already returned, so this is the band of names and scale above it.
    if (localY < top_)
        return span.name + ": " + number(span.length) + " columns, " + number(span.gapCount) + " gap characters (" +
               number(span.informativeCount) + " informative)";
    const auto row = static_cast<std::int32_t>(std::floor((localY - top_ + sy_) / (baseRow_ * zoom_)));
    if (row < 0 || row >= map_->rows) return {};
    // Stops at the dataset's end, so a straddling unit does not report columns of the next
    // dataset.
    const std::int64_t last = std::min(to, span.first + span.length - 1);
    std::string text = map_->labels[static_cast<std::size_t>(row)] + ", " + span.name + " " +
                       columnsText(from - span.first + 1, last - span.first + 1) + ": ";
    const std::uint8_t gap = map_->gapAt(row, unit), missing = map_->missingAt(row, unit);
    // A cell is exactly one taxon and one column here, so a word replaces the percentages. A gap
    // wins over missing data, as it is also painted on top.
    if (map_->unitColumns == 1 && map_->taxaPerRow == 1)
        return text + (gap > 0 ? "gap" : missing > 0 ? "missing data" : "residue");
    return text + "gaps " + percent(gap) + ", missing data " + percent(missing);
}

int GapMapView::handle(int event) {
    switch (event) {
        // FLTK sends FL_MOVE only to a widget that has accepted FL_ENTER.
        case FL_ENTER: return 1;
        case FL_MOVE:
            // Event positions are relative to the window, while textAt() expects them from the
            // view's corner.
            if (hover_) hover_(textAt(Fl::event_x() - x(), Fl::event_y() - y()));
            return 1;
        case FL_MOUSEWHEEL:
            if (Fl::event_state() & FL_CTRL) {
                // The factors are reciprocal, so a step in and a step out cancel unless a zoom
                // limit is hit. A purely sideways wheel event has dy 0 and does not zoom.
                if (Fl::event_dy() != 0) zoomBy(Fl::event_dy() < 0 ? 1.25 : 0.8, Fl::event_x() - x(), Fl::event_y() - y());
            } else {
                // One wheel step moves 8 units or 3 rows, close to the line size updateBars()
                // gives the bars.
                scrollTo(sx_ + Fl::event_dx() * 8 * baseUnit_ * zoom_, sy_ + Fl::event_dy() * 3 * baseRow_ * zoom_);
            }
            return 1;
        default: return Fl_Group::handle(event);
    }
}

// Repaints everything on each call, whatever the damage. The four parts need a map, so they are
// skipped without one.
void GapMapView::draw() {
    fl_push_clip(x(), y(), w(), h());
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    if (map_) {
        drawRows(x(), y());
        drawHeader(x(), y());
        drawTrack(x(), y());
        drawNames(x(), y());
    }
    fl_color(FL_BACKGROUND_COLOR);
    fl_rectf(x() + w() - BarSize, y() + h() - BarSize, BarSize, BarSize);
    // The white fill has covered the bars, so they are drawn in full each time, after the picture.
    draw_child(*across_);
    draw_child(*down_);
    fl_pop_clip();
}

// Visits only the visible cells, as half-open ranges: with units of 4 pixels, sx_ 10 and a view of
// 100, units 2 to 27 are drawn. The clip trims the cells cut by the edges.
void GapMapView::drawRows(int ox, int oy) {
    const double up = baseUnit_ * zoom_, rp = baseRow_ * zoom_;
    const int left = ox + left_, top = oy + top_;
    fl_push_clip(left, top, viewWidth(), viewHeight());
    const auto u0 = static_cast<std::int64_t>(std::max(0.0, std::floor(sx_ / up)));
    const std::int64_t u1 = std::min(map_->units, static_cast<std::int64_t>(std::ceil((sx_ + viewWidth()) / up)));
    const auto r0 = static_cast<std::int32_t>(std::max(0.0, std::floor(sy_ / rp)));
    const std::int32_t r1 = std::min(map_->rows, static_cast<std::int32_t>(std::ceil((sy_ + viewHeight()) / rp)));
    const auto xOf = [&](std::int64_t u) { return left + static_cast<int>(std::lround(static_cast<double>(u) * up - sx_)); };
    for (std::int32_t r = r0; r < r1; ++r) {
        const int y0 = top + static_cast<int>(std::lround(r * rp - sy_));
        // Both edges are rounded from the row's position, not from a rounded height, so neighbours
        // meet exactly. Rows of 4.5 pixels get edges 0, 5, 9, 14 with no seams.
        const int y1 = top + static_cast<int>(std::lround((r + 1) * rp - sy_));
        // Neighbouring cells of equal colour become one rectangle, which saves many draw calls on
        // wide maps.
        for (std::int64_t u = u0; u < u1;) {
            const Fl_Color colour = cellColour(map_->gapAt(r, u), map_->missingAt(r, u));
            std::int64_t end = u + 1;
            while (end < u1 && cellColour(map_->gapAt(r, end), map_->missingAt(r, end)) == colour) ++end;
            if (colour != FL_WHITE) {
                fl_color(colour);
                fl_rectf(xOf(u), y0, std::max(1, xOf(end) - xOf(u)), std::max(1, y1 - y0));
            }
            u = end;
        }
    }
    fl_color(fl_rgb_color(0x88, 0x88, 0x88));
    // Starts at 1 because the first dataset needs no line before it. The division is fractional,
    // so a border may fall inside a unit: column 105 in units of 10 columns and 4 pixels is drawn
    // at 42.
    for (std::size_t k = 1; k < map_->spans.size(); ++k) {
        const int x = left + static_cast<int>(std::lround(static_cast<double>(map_->spans[k].first) /
                                                          static_cast<double>(map_->unitColumns) * up - sx_));
        fl_yxline(x, top, top + viewHeight());
    }
    fl_pop_clip();
}

void GapMapView::drawHeader(int ox, int oy) {
    const double up = baseUnit_ * zoom_;
    const double pxPerColumn = up / static_cast<double>(map_->unitColumns);
    const int left = ox + left_;
    fl_push_clip(left, oy, viewWidth(), SpanBand + ScaleBand);
    fl_color(FL_BLACK);
    const std::int64_t step = tickStep(pxPerColumn);
    for (const GapMapSpan& span : map_->spans) {
        const double x0 = left + static_cast<double>(span.first) * pxPerColumn - sx_;
        const double x1 = x0 + static_cast<double>(span.length) * pxPerColumn;
        if (x1 < left || x0 > left + viewWidth()) continue;
        fl_font(kit::UiFont, kit::UiSize);
        // The name sticks to the visible left edge while its dataset's start is scrolled away.
        fl_draw(span.name.c_str(), static_cast<int>(std::max<double>(x0, left)) + 2, oy + 11);
        fl_line(static_cast<int>(x0), oy + SpanBand - 1, static_cast<int>(x0), oy + 14);
        fl_line(static_cast<int>(x0), oy + 14, static_cast<int>(x1) - 1, oy + 14);
        fl_line(static_cast<int>(x1) - 1, oy + 14, static_cast<int>(x1) - 1, oy + SpanBand - 1);
        fl_font(kit::UiFont, 9);
        const auto firstSeen = static_cast<std::int64_t>(std::max(0.0, (left - x0) / pxPerColumn));
        // Starts at the last multiple of step not after firstSeen: 137 with step 50 starts at 100.
        // From the dataset's start the numbers run 1, 50, 100, not 1, 51, 101.
        for (std::int64_t c = std::max<std::int64_t>(1, firstSeen / step * step); c <= span.length;
             c = c == 1 && step > 1 ? step : c + step) {
            const double x = x0 + (static_cast<double>(c) - 0.5) * pxPerColumn;
            // The 40 pixels let a label centred just beyond the edge still show its visible part.
            if (x > left + viewWidth() + 40) break;
            // Keeps numbers clear of the next dataset's first label; column 1 is exempt, so short
            // datasets keep one number.
            if (c > 1 && static_cast<double>(span.length - c) * pxPerColumn < 24) break;
            const std::string label = number(c);
            const auto xi = static_cast<int>(std::lround(x));
            fl_draw(label.c_str(), xi - static_cast<int>(fl_width(label.c_str()) / 2), oy + SpanBand + 9);
            fl_yxline(xi, oy + SpanBand + 11, oy + SpanBand + ScaleBand - 1);
        }
    }
    fl_pop_clip();
}

void GapMapView::drawTrack(int ox, int oy) {
    const double up = baseUnit_ * zoom_;
    const int left = ox + left_;
    fl_push_clip(left, oy + SpanBand + ScaleBand, viewWidth(), top_ - SpanBand - ScaleBand);
    fl_font(kit::UiFont, 9);
    for (const GapMark& mark : map_->marks) {
        const double x0 = left + static_cast<double>(map_->unitOf(mark.start)) * up - sx_;
        // mark.end is inclusive, hence the + 1.
        const double x1 = left + static_cast<double>(map_->unitOf(mark.end) + 1) * up - sx_;
        if (x1 < left || x0 > left + viewWidth()) continue;
        // Separates adjacent marks: 10 pixels are drawn as 8 with one free on each side. Marks
        // under 4 pixels keep their full width to stay visible.
        const int inset = x1 - x0 >= 4 ? 1 : 0;
        const int x = static_cast<int>(std::lround(x0)) + inset;
        const int w = std::max(1, static_cast<int>(std::lround(x1 - x0)) - 2 * inset);
        const int y = oy + laneY(mark.lane) - lanePx_ / 2 + 1;
        const bool informative = mark.informative > 0;
        fl_color(informative ? fl_rgb_color(0xD5, 0x5E, 0x00) : fl_rgb_color(0xE4, 0xE4, 0xE4));
        fl_rectf(x, y, w, lanePx_ - 2);
        if (!informative && w >= 3) {
            fl_color(fl_rgb_color(0x66, 0x66, 0x66));
            fl_rect(x, y, w, lanePx_ - 2);
        }
        const std::string label = number(mark.firstNumber);
        // Measured in the 9-point font set before the loop. Merged marks get no number, since one
        // could not stand for them all.
        if (mark.gaps == 1 && lanePx_ >= 12 && fl_width(label.c_str()) + 2 <= w) {
            fl_color(informative ? FL_WHITE : FL_BLACK);
            fl_draw(label.c_str(), x, y, w, lanePx_ - 2, FL_ALIGN_CENTER);
        }
    }
    fl_pop_clip();
}

void GapMapView::drawNames(int ox, int oy) {
    const double rp = baseRow_ * zoom_;
    // Rows this low leave no room for readable text.
    if (rp < 7) return;
    fl_push_clip(ox, oy + top_, left_, viewHeight());
    fl_font(kit::UiFont, std::min(12, static_cast<int>(rp) - 1));
    fl_color(FL_BLACK);
    const auto r0 = static_cast<std::int32_t>(std::max(0.0, std::floor(sy_ / rp)));
    const std::int32_t r1 = std::min(map_->rows, static_cast<std::int32_t>(std::ceil((sy_ + viewHeight()) / rp)));
    for (std::int32_t r = r0; r < r1; ++r) {
        const int y0 = oy + top_ + static_cast<int>(std::lround(r * rp - sy_));
        fl_draw(map_->labels[static_cast<std::size_t>(r)].c_str(), ox + 2, y0, left_ - 6,
                static_cast<int>(std::lround(rp)), FL_ALIGN_RIGHT | FL_ALIGN_CLIP);
    }
    fl_pop_clip();
}

TGapMapWindow::TGapMapWindow(kit::DialogRunner& dialogs)
    : kit::Form(120, 120, 960, 600, "Gap map"), SaveDialog1(kit::FileDialogKind::Save, dialogs) {
    View1 = new GapMapView(0, 0, 960, 560);
    Info1 = new Fl_Box(8, 566, 800, 28);
    SavePicture1 = new kit::Button(820, 566, 132, 28, "Save picture\u2026");
    end();
    Info1->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    Info1->labelfont(kit::UiFont);
    Info1->labelsize(kit::UiSize);
    // Extra height goes to the picture; the line and the button below it keep theirs.
    resizable(View1);
    size_range(480, 300);
    xclass("trevask-gap-map");
    View1->onHover([this](const std::string& text) { showInfo(text); });
    SavePicture1->onClick([this] { SavePictureClick(); });
    setFirstControl(*SavePicture1);
}

void TGapMapWindow::showGapMap(std::shared_ptr<const trevask::GapMap> map) {
    SavePicture1->activate();
    // Must test `map` before it is moved into the view; afterwards only View1->map() can tell.
    if (!map) SavePicture1->deactivate();
    View1->setMap(std::move(map));
    showInfo(View1->map() ? std::string() : trevask::gapMapWaitsForMake());
    show();
}

void TGapMapWindow::SavePictureClick() {
    if (!View1->map() || !SaveDialog1.execute()) return;
    const auto saved = trevask::saveGapMapSvg(*View1->map(), SaveDialog1.fileName());
    if (!saved && failure_) failure_(trevask::cannotSavePicture(SaveDialog1.fileName(), saved.error()));
}

// Fl_Box::label() keeps the pointer without copying, so the text lives in info_ and the label is
// set again after each assignment.
void TGapMapWindow::showInfo(const std::string& text) {
    info_ = text;
    Info1->label(info_.c_str());
    Info1->redraw();
}
