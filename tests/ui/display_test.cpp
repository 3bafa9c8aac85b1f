// The windows on a real display (a private Xvfb): keyboard focus, the owner hint
// that keeps the dialogs above the main window, and keys routed as FLTK routes them.
#include "ui_fixture.h"

#include <FL/Fl.H>
#include <FL/x.H>
#undef Button1  // X.h names the mouse buttons so; the windows name their buttons so too

#include <cstdlib>

namespace uitest {
namespace {

class WithDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs a display";
        application.initialize();
    }
    void TearDown() override {
        for (Fl_Window* window : {static_cast<Fl_Window*>(&form4), static_cast<Fl_Window*>(&form3),
                                  static_cast<Fl_Window*>(&form1)})
            window->hide();
        Fl::flush();
    }
    static void settle() {
        for (int i = 0; i < 20; ++i) Fl::check();
    }
    static ::Window ownerOf(Fl_Window& window) {
        ::Window owner = 0;
        XGetTransientForHint(fl_display, fl_xid(&window), &owner);
        return owner;
    }
    // Sends a key to the window as the X server's key event would reach it.
    static void press(Fl_Window& window, int key) {
        Fl::e_keysym = key;
        Fl::e_state = 0;
        Fl::e_text = const_cast<char*>("");
        Fl::e_length = 0;
        Fl::handle(FL_KEYBOARD, &window);
    }

    std::vector<std::string> errors;
    kit::Application application{[this](const std::string& text) { errors.push_back(text); }};
    trevask::RunSettings settings;
    ScriptedDialogs dialogs;
    TForm3 form3{settings};
    TForm4 form4;
    TForm1 form1{settings, form3, form4, dialogs};
};

TEST_F(WithDisplay, EachWindowOpensWithItsFirstControlFocused) {
    form1.show();
    settle();
    EXPECT_EQ(Fl::focus(), form1.RichEdit1);
    form3.showSettingsWindow();
    settle();
    EXPECT_EQ(Fl::focus(), form3.Button1);
    form4.showMessageWindow("file not found");
    settle();
    EXPECT_EQ(Fl::focus(), form4.Button1);
    form4.hide();
    form3.Edit2->take_focus();
    form3.showSettingsWindow();  // again, while open
    settle();
    EXPECT_EQ(Fl::focus(), form3.Button1);
}

TEST_F(WithDisplay, TabGoesFromThePreviewToTheListToTheCounter) {
    form1.show();
    settle();
    ASSERT_EQ(Fl::focus(), form1.RichEdit1);
    press(form1, FL_Tab);
    EXPECT_TRUE(form1.Memo1->contains(Fl::focus()));
    press(form1, FL_Tab);
    EXPECT_EQ(Fl::focus(), form1.N_files);
}

TEST_F(WithDisplay, EnterOnTheFocusedButtonPressesIt) {
    form1.show();
    form4.showMessageWindow("file not found");
    settle();
    press(form4, FL_Enter);
    EXPECT_FALSE(form4.visible());

    form3.showSettingsWindow();
    form3.Edit2->setText("1");
    settle();
    press(form3, FL_Enter);
    EXPECT_FALSE(form3.visible());
    EXPECT_EQ(settings.presentSymbol, '1');
}

TEST_F(WithDisplay, TheSettingsAndMessageWindowsAreDialogsOfTheMainWindow) {
    form1.show();
    settle();
    // Shown in turn and again: each time the owner is the main window, not the
    // window shown last (which FLTK would name).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form3.showSettingsWindow();
        form4.showMessageWindow("file not found");
        settle();
        EXPECT_EQ(ownerOf(form3), fl_xid(&form1));
        EXPECT_EQ(ownerOf(form4), fl_xid(&form1));
        form4.Button1->click();
        form3.hide();
        settle();
    }
    EXPECT_EQ(ownerOf(form1), 0u);
}

// Without a window manager nothing keeps the message window above its owner: a click in
// the main window raises it again.
TEST_F(WithDisplay, AClickInTheMainWindowRaisesTheMessageWindow) {
    form1.show();
    form4.showMessageWindow("file not found");
    settle();
    XRaiseWindow(fl_display, fl_xid(&form1));
    XSync(fl_display, False);
    auto above = [](Fl_Window& upper, Fl_Window& lower) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(fl_display, DefaultRootWindow(fl_display), &root, &parent, &children, &count);
        int up = -1, low = -1;  // bottom to top
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == fl_xid(&upper)) up = static_cast<int>(i);
            if (children[i] == fl_xid(&lower)) low = static_cast<int>(i);
        }
        XFree(children);
        return up > low && low >= 0;
    };
    ASSERT_TRUE(above(form1, form4));
    Fl::e_x = Fl::e_y = 300;
    Fl::e_x_root = form1.x() + 300;
    Fl::e_y_root = form1.y() + 300;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    form1.handle(FL_PUSH);
    form1.handle(FL_RELEASE);
    XSync(fl_display, False);
    settle();
    EXPECT_TRUE(above(form4, form1));
}

// The data type choice sits inside the settings window, over no other control, and its
// choice reaches the settings with "Done"; "Match taxa by name" is a check item of Action.
TEST_F(WithDisplay, TheDataTypeChoiceAndTheMatchNamesItemAreShown) {
    form1.show();
    form3.showSettingsWindow();
    settle();
    const Fl_Widget& choice = *form3.DataType;
    EXPECT_TRUE(choice.visible_r());
    EXPECT_LE(choice.x() + choice.w(), form3.w());
    EXPECT_LE(choice.y() + choice.h(), form3.h());
    for (int c = 0; c < form3.children(); ++c) {
        const Fl_Widget& other = *form3.child(c);
        if (&other == &choice || !other.visible()) continue;
        const bool apart = other.x() >= choice.x() + choice.w() || choice.x() >= other.x() + other.w() ||
                           other.y() >= choice.y() + choice.h() || choice.y() >= other.y() + other.h();
        EXPECT_TRUE(apart) << "overlaps " << (other.label() ? other.label() : "a control without label");
    }
    form3.DataType->choose(1);
    press(form3, FL_Enter);
    EXPECT_EQ(settings.dataType, trevask::DataType::Protein);

    const Fl_Menu_Item* item = form1.MainMenu1->find_item("Action/Match taxa by name");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->checkbox());
    EXPECT_FALSE(item->value());
}

}  // namespace
}  // namespace uitest
