/*
 * Checks the window that shows a message to the user: its text, its size, and the ways it is
 * hidden. Most tests call showMessageWindow on form4 directly and then read its widgets. The last
 * one reaches it through a run that fails on its input, so it also covers the path from the main
 * window. Clicks and callbacks are invoked in code, so no test here waits for real user input.
 */
#include "ui_fixture.h"

#include <FL/Fl.H>

namespace uitest {
namespace {

class MessageWindow : public WindowsTest {};

TEST_F(MessageWindow, ShowsTheTextAtOnceAndOkHidesIt) {
    EXPECT_EQ(std::string(form4.label()), "");
    form4.showMessageWindow("file not found");
    EXPECT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), "file not found");

    form4.Button1->click();
    EXPECT_FALSE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), "file not found");  // kept while hidden

    form4.showMessageWindow("ERROR: the number of taxa varies among datasets");
    EXPECT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), "ERROR: the number of taxa varies among datasets");
}

TEST_F(MessageWindow, ALongTextShowsFromItsStartAndCannotBeChanged) {
    const std::string text = "ERROR: the sequence of taxon gamma is 3 characters long, not 7 as the first taxon's, in " +
                             std::string(200, 'd') + "/locus.fas";
    form4.showMessageWindow(text);
    EXPECT_TRUE(form4.Edit1->readonly());
    EXPECT_EQ(form4.Edit1->position(), 0);
    EXPECT_EQ(form4.Edit1->text(), text);
}

// One line keeps the window's size; a longer text makes it taller, line by line, so that
// the whole text is in view, up to its most lines; the OK button stays below the text.
TEST_F(MessageWindow, TheWindowGrowsToShowTheWholeText) {
    const std::string folder = "/home/me/" + std::string(300, 'd');
    struct Case {
        std::string text;
        int lines;
    };
    const Case cases[] = {
        {"file not found", 1},
        {"locus_3.fas: file not found\nFolder: /data", 2},
        {"locus_3.fas: file not found\nFolder: " + folder, 0},  // a long line wraps: more than 2
        {std::string(40, '\n'), TForm4::MaxLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        form4.showMessageWindow(c.text);
        const int lines = form4.Edit1->lineCount();
        // A zero in the table stands for a wrapped text whose exact line count is not fixed, so
        // only a lower bound is checked. The others are capped first: the text of 40 newlines
        // passes once lineCount() reaches MaxLines.
        if (c.lines > 0) EXPECT_EQ(std::min(lines, TForm4::MaxLines), c.lines);
        else EXPECT_GT(lines, 2);
        const int shown = std::min(lines, TForm4::MaxLines);
        // 86 and 21 are the one-line heights. With two lines shown, window and text each gain one
        // lineHeight(), so the 65 pixels between them stay constant.
        EXPECT_EQ(form4.h(), 86 + (shown - 1) * form4.Edit1->lineHeight());
        EXPECT_EQ(form4.Edit1->h(), 21 + (shown - 1) * form4.Edit1->lineHeight());
        EXPECT_GE(form4.Button1->y(), form4.Edit1->y() + form4.Edit1->h() + 8);
        EXPECT_EQ(form4.w(), 460);
    }
}

TEST_F(MessageWindow, ShowingItAgainWhileVisibleReplacesTheText) {
    form4.showMessageWindow("first");
    form4.showMessageWindow("second");
    EXPECT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), "second");
}

TEST_F(MessageWindow, TheCloseBoxHidesItAndEscapeDoesNot) {
    form4.showMessageWindow("file not found");
    // FLTK also runs a window's callback for Escape, with FL_SHORTCUT as the current event;
    // setting the event fields imitates that.
    Fl::e_number = FL_SHORTCUT;
    Fl::e_keysym = FL_Escape;
    form4.do_callback();
    EXPECT_TRUE(form4.visible());
    // The key stays FL_Escape here, so the event number alone must tell the close box apart.
    Fl::e_number = 0;
    form4.do_callback();
    EXPECT_FALSE(form4.visible());
}

TEST_F(MessageWindow, TheMainWindowStaysUsableWhileItIsUp) {
    const std::string four = dir.write("four.fas", FourTaxa);
    make({dir.file("missing.fas")}, dir.file("out.nex"));
    ASSERT_TRUE(form4.visible());
    EXPECT_FALSE(trevask::testing::fileExists(dir.file("out.nex")));  // a refused run writes nothing

    make({four}, dir.file("out.nex"));  // before "OK"
    EXPECT_NE(preview(), "");
    EXPECT_TRUE(form4.visible());
}

}  // namespace
}  // namespace uitest
