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
    ASSERT_NE(form4.Edit1->tooltip(), nullptr);
    EXPECT_EQ(std::string(form4.Edit1->tooltip()), text);
}

TEST_F(MessageWindow, ShowingItAgainWhileVisibleReplacesTheText) {
    form4.showMessageWindow("first");
    form4.showMessageWindow("second");
    EXPECT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), "second");
}

TEST_F(MessageWindow, TheCloseBoxHidesItAndEscapeDoesNot) {
    form4.showMessageWindow("file not found");
    Fl::e_number = FL_SHORTCUT;
    Fl::e_keysym = FL_Escape;
    form4.do_callback();
    EXPECT_TRUE(form4.visible());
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
