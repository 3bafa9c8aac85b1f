// The gap map window: "Gap map" after Make, what the pointer is told, zoom, "Save
// picture…"; and, on a display, the pixels it draws.
#include "ui_fixture.h"

#include "core/refusal.h"
#include "writers/gap_map_svg.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <cstdlib>
#include <memory>

namespace uitest {
namespace {

using trevask::testing::fileExists;
using trevask::testing::readFile;

// A gap shared by taxa a and b (columns 4-5, informative), a '?' of d at column 9, and
// columns 7 to 10 free of gaps in every taxon but for it.
constexpr const char* KnownGap = ">a\nACG--TACGT\n>b\nACG--TACGT\n>c\nACGTTTACGT\n>d\nACGTTTAC?T\n>e\nACGTTTACGT\n";

// Connects a gap map window to the main window before any Make runs; the tests then work both
// through their own menu items and buttons and read the picture back from the view. `window`
// counts its showings in `shows` instead of needing a display.
class GapMapWindowTest : public WindowsTest {
protected:
    GapMapWindowTest() { form1.setGapMapWindow(window); }
    void makeKnownGap() { make({dir.write("known.fas", KnownGap)}, dir.file("known.nex")); }
    GapMapView& view() { return *window.View1; }

    // Takes the fixture's `dialogs`, so Make and "Save picture" draw their answers from one queue,
    // in the order of the clicks.
    NoDisplay<TGapMapWindow> window{dialogs};
};

TEST_F(GapMapWindowTest, ShowsThePictureOfTheLastMake) {
    form1.GapMap1->click();
    EXPECT_EQ(window.shows, 1);
    EXPECT_EQ(view().map(), nullptr);
    EXPECT_STREQ(window.Info1->label(), trevask::gapMapWaitsForMake().c_str());
    EXPECT_FALSE(window.SavePicture1->active());

    makeKnownGap();
    ASSERT_NE(form1.lastGapMap, nullptr);
    EXPECT_EQ(window.shows, 2) << "an open window shows the new picture";
    ASSERT_EQ(view().map(), form1.lastGapMap.get());
    // Taxa a and b share the gap, so it gives one mark, not one for each taxon, and the '?' of d
    // gives none.
    EXPECT_EQ(view().map()->marks.size(), 1u);
    EXPECT_TRUE(window.SavePicture1->active());

    // A failed Make keeps the picture of the last one that went well.
    make({dir.file("missing.fas")}, dir.file("other.nex"));
    EXPECT_EQ(view().map(), form1.lastGapMap.get());
    // The check above would also pass if view and form had both moved on to a new map; the name
    // shows that it is still the earlier one.
    EXPECT_EQ(form1.lastGapMap->spans[0].name, dir.file("known.fas"));
}

TEST_F(GapMapWindowTest, ThePointerIsToldWhatLiesUnderIt) {
    makeKnownGap();
    form1.GapMap1->click();
    const std::string path = dir.file("known.fas");
    struct Case {
        // Counted from 0, as `row` is, while the texts count from 1: column 3 here is "column 4"
        // there.
        std::int64_t column;
        std::int32_t row;
        std::string text;
    };
    for (const Case& c : {Case{3, 0, "a, " + path + " column 4: gap"}, Case{4, 1, "b, " + path + " column 5: gap"},
                          Case{8, 3, "d, " + path + " column 9: missing data"},
                          Case{0, 2, "c, " + path + " column 1: residue"}}) {
        EXPECT_EQ(view().textAt(view().columnX(c.column), view().rowY(c.row)), c.text);
    }
    // The lane speaks of a whole gap instead of one cell, so it gives the range and the taxa:
    // indexes 3 and 4 of a and b become "columns 4-5, 2 taxa".
    EXPECT_EQ(view().textAt(view().columnX(4), view().laneY(0)),
              "gap 1 of " + path + ": columns 4-5, 2 taxa present (first a), informative");
    // Index 8 is where d has its '?': missing data has no mark in the lane.
    EXPECT_EQ(view().textAt(view().columnX(8), view().laneY(0)), "");
    EXPECT_EQ(view().textAt(2, view().rowY(0)), "") << "over the names";

    // Moving the pointer shows the same text in the line below the picture.
    Fl::e_x = view().x() + view().columnX(3);
    // columnX() and rowY() count from the view's corner, but FLTK gives the pointer within the
    // window, so the view's own place is added.
    Fl::e_y = view().y() + view().rowY(0);
    view().handle(FL_MOVE);
    EXPECT_STREQ(window.Info1->label(), ("a, " + path + " column 4: gap").c_str());
}

TEST_F(GapMapWindowTest, CtrlAndTheWheelZoomAroundThePointer) {
    makeKnownGap();
    form1.GapMap1->click();
    const int x = view().columnX(4), y = view().rowY(0);
    const std::string before = view().textAt(x, y);
    // Once the picture is larger than the window, the point under the pointer stays.
    view().zoomBy(20, x, y);
    EXPECT_DOUBLE_EQ(view().zoom(), 20);
    EXPECT_EQ(view().textAt(x, y), before);
    EXPECT_GT(view().columnX(5) - view().columnX(4), 200);
    Fl::e_x = view().x() + x;
    Fl::e_y = view().y() + y;
    Fl::e_dx = 0;
    Fl::e_dy = -1;
    Fl::e_state = FL_CTRL;
    view().handle(FL_MOUSEWHEEL);
    // One notch of the wheel is a factor of 1.25: 20 becomes 25.
    EXPECT_DOUBLE_EQ(view().zoom(), 25);
    EXPECT_EQ(view().textAt(x, y), before);
    Fl::e_dy = 1;
    // Forty notches back would give 25 / 1.25^40, about 0.003, so it is a lower limit that keeps
    // the zoom at 1/14 or more.
    for (int i = 0; i < 40; ++i) view().handle(FL_MOUSEWHEEL);
    EXPECT_GE(view().zoom(), 1.0 / 14);
    EXPECT_LT(view().zoom(), 1);
    // Without Ctrl the wheel scrolls.
    Fl::e_state = 0;
    // The zoom is below 1 by now; it is raised again first, since a picture that fits the view
    // leaves nothing to scroll.
    view().zoomBy(400, x, y);
    const int rowBefore = view().rowY(0);
    Fl::e_dy = -2;
    view().handle(FL_MOUSEWHEEL);
    // A negative step goes towards the top, so the rows come down and their y grows.
    EXPECT_GT(view().rowY(0), rowBefore);
}

TEST_F(GapMapWindowTest, SavePictureWritesTheSvg) {
    makeKnownGap();
    form1.GapMap1->click();
    dialogs.answers.push_back(std::nullopt);
    window.SavePicture1->click();
    EXPECT_FALSE(fileExists(dir.file("known.map.svg")));

    dialogs.answers.push_back(dir.file("picture.svg"));
    window.SavePicture1->click();
    trevask::StringSink svg;
    // The expected text comes from the same writer and the same map, so the test covers the way
    // from the button to the file, not the SVG's content.
    trevask::writeGapMapSvg(svg, *form1.lastGapMap);
    EXPECT_EQ(readFile(dir.file("picture.svg")), svg.text());
    EXPECT_EQ(dialogs.folders.back(), dir.path().string()) << "it opens in the output's folder";

    dialogs.answers.push_back(dir.file("no/such/folder/p.svg"));
    window.SavePicture1->click();
    // One showing in all: neither the Make nor the two earlier saves brought up the message
    // window.
    EXPECT_EQ(form4.shows, 1);
    EXPECT_EQ(form4.Edit1->text(), "cannot write the picture " + dir.file("no/such/folder/p.svg") +
                                        ": No such file or directory");
}

// On a display: the window's own pixels, read back from the X server.
class WithDisplayGapMap : public GapMapWindowTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs a display";
    }
    void TearDown() override {
        shown.hide();
        Fl::flush();
    }
    static void settle() {
        for (int i = 0; i < 20; ++i) Fl::check();
    }
    // A second, real window. Make feeds the one connected in the constructor, so a test hands the
    // map to this one itself.
    TGapMapWindow shown{dialogs};
};

TEST_F(WithDisplayGapMap, DrawsInkOverTheGapAndNoneOverAGapFreeSpan) {
    makeKnownGap();
    shown.showGapMap(form1.lastGapMap);
    // Mapped, then drawn whole and the drawing sent before anything is read back.
    shown.wait_for_expose();
    settle();
    shown.redraw();
    Fl::flush();
    XSync(fl_display, False);
    ASSERT_TRUE(shown.shown());
    shown.make_current();
    const GapMapView& drawn = *shown.View1;
    // Reads from the window made current above. With no alpha value asked for, FLTK gives three
    // bytes per pixel, in an array from new[] that the caller must free.
    std::unique_ptr<uchar[]> pixels(fl_read_image(nullptr, 0, 0, shown.w(), shown.h()));
    ASSERT_NE(pixels, nullptr);
    const auto inked = [&](int x, int y) {
        const uchar* p = pixels.get() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(shown.w()) +
                                             static_cast<std::size_t>(x));
        // Ink is a pixel with at least one channel below 200, so white and very light tints count
        // as bare.
        return p[0] < 200 || p[1] < 200 || p[2] < 200;
    };
    for (const std::int32_t row : {0, 1}) {
        EXPECT_TRUE(inked(drawn.x() + drawn.columnX(3), drawn.y() + drawn.rowY(row))) << "row " << row;
        EXPECT_TRUE(inked(drawn.x() + drawn.columnX(4), drawn.y() + drawn.rowY(row))) << "row " << row;
    }
    EXPECT_TRUE(inked(drawn.x() + drawn.columnX(4), drawn.y() + drawn.laneY(0))) << "the gap's mark";
    EXPECT_TRUE(inked(drawn.x() + drawn.columnX(8), drawn.y() + drawn.rowY(3))) << "missing data";
    // Indexes 6, 7 and 9 are columns 7, 8 and 10, residues in all five taxa; index 8 is left out
    // because d has its '?' there.
    for (std::int32_t row = 0; row < 5; ++row)
        for (const std::int64_t column : {6, 7, 9})
            EXPECT_FALSE(inked(drawn.x() + drawn.columnX(column), drawn.y() + drawn.rowY(row)))
                << "row " << row << " column " << column;
    EXPECT_FALSE(inked(drawn.x() + drawn.columnX(3), drawn.y() + drawn.rowY(2))) << "a taxon without the gap";
}

}  // namespace
}  // namespace uitest
