/*
 * Checks the parts of the kit library one by one, apart from the program's own windows: number
 * reading, list and text widgets, buttons, menus, dropped files and the screen scale. Many tests
 * run a table of inputs with the expected result beside each, and SCOPED_TRACE names the input
 * that failed. Widget tests share the Parts fixture, which gives the widgets a parent window and
 * gathers in `errors` what the application reports. The window is not shown: events go straight to
 * a widget's handle() after FLTK's global event fields are set.
 */
#include <gtest/gtest.h>  // before FLTK: Xlib's macros break GoogleTest

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/controls.h"
#include "kit/convert.h"
#include "kit/file_dialog.h"
#include "kit/form.h"
#include "kit/menu.h"
#include "kit/scale.h"
#include "kit/text_box.h"
#include "kit/text_view.h"
#include "kit/uri_list.h"
#include "support/files.h"

namespace {

TEST(StrToInt, ReadsDecimalIntegersWithASign) {
    // Blanks around the number are accepted and leading zeros do not make it octal. Both ends of
    // the 32-bit range are read; the lowest is written as a subtraction because 2147483648 by
    // itself does not fit an int.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0}, {"-3", -3}, {"+7", 7}, {" 12 ", 12}, {"007", 7}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kit::strToInt(text), value);
    }
}

// The refused texts include one step past each end of the range, a sign that is doubled or stands
// apart, and digits followed by something else: "12a" is not read as 12.
TEST(StrToInt, RaisesTheConversionErrorNamingTheText) {
    for (const char* text : {"", " ", "abc", "1.5", "12a", "2147483648", "-2147483649", "0x10", "+-1", "- 1", "1 2"}) {
        SCOPED_TRACE(text);
        // Caught by hand, since the message is compared too: it must quote the text as given,
        // blanks included. Without the ADD_FAILURE a call that does not throw would pass.
        try {
            kit::strToInt(text);
            ADD_FAILURE() << "no error";
        } catch (const kit::ConversionError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
    }
}

// Parts need a window to live in.
class Parts : public ::testing::Test {
protected:
    // begin() makes the window FLTK's current group, so widgets built later become its children.
    // Those local to a test body are destroyed before the window and leave it then, so the window
    // does not delete them a second time.
    Parts() { window.begin(); }
    ~Parts() override { window.end(); }

    std::vector<std::string> errors;
    // Must stay below `errors`: its handler writes there, and members are destroyed in reverse
    // order, so the list outlives the application.
    kit::Application application{[this](const std::string& text) { errors.push_back(text); }};
    Fl_Window window{0, 0, 200, 200};
};

// A newline ends a line, it does not separate two: "a\n" is one line, "\n" is one empty line and
// "" is none. Blanks and '\r' stay part of the line.
TEST_F(Parts, MemoCountsLinesLikeAList) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {{"", {}},
                          {"a", {"a"}},
                          {"a\n", {"a"}},
                          {"a\nb", {"a", "b"}},
                          {"a\n\n", {"a", ""}},
                          {"\n", {""}},
                          {"\n\n", {"", ""}},
                          {" a \r\nb", {" a \r", "b"}}};
    kit::Memo memo(0, 0, 100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        memo.setText(c.text);
        EXPECT_EQ(memo.lines(), c.lines);
        EXPECT_EQ(memo.lineCount(), static_cast<int>(c.lines.size()));
    }
}

// A last line without its newline is completed first, so "a" becomes "a\np\n" and not "ap\n". An
// empty line that already stands at the end is kept.
TEST_F(Parts, MemoAddsAWholeLineAtTheEnd) {
    const std::pair<const char*, const char*> cases[] = {{"", "p\n"}, {"a", "a\np\n"}, {"a\n", "a\np\n"}, {"a\n\n", "a\n\np\n"}};
    kit::Memo memo(0, 0, 100, 100);
    int changes = 0;
    memo.onChange([&] { ++changes; });
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before);
        memo.setText(before);
        changes = 0;
        memo.addLine("p");
        EXPECT_EQ(memo.text(), after);
        // Even when two newlines have to be added, as after "a", the handler runs once for the
        // whole step.
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(Parts, MemoReportsTextChangesButNotSelections) {
    kit::Memo memo(0, 0, 100, 100);
    int changes = 0;
    memo.onChange([&] { ++changes; });
    memo.setText("abc");
    memo.textBuffer().insert(1, "x");
    memo.textBuffer().remove(0, 1);
    memo.clear();
    // One call each for setText, insert, remove and clear: edits made directly on the buffer are
    // reported too.
    EXPECT_EQ(changes, 4);
    // Filled again because clear() left nothing to select; the count is then reset, as this
    // setText is itself a change.
    memo.setText("abc");
    changes = 0;
    memo.textBuffer().select(0, 2);
    memo.textBuffer().unselect();
    EXPECT_EQ(changes, 0);
}

// The carriage return and the control byte must come through unchanged, with no line-end
// conversion and no early stop. Loading an empty file empties the view, and a missing one throws.
TEST_F(Parts, TextViewLoadsTheFileByteForByte) {
    trevask::testing::TempDir dir;
    const std::string content = "#NEXUS\r\nline two\n\x1A tail";
    kit::TextView view(0, 0, 100, 100);
    view.loadFromFile(dir.write("file.nex", content));
    EXPECT_EQ(view.text(), content);
    view.loadFromFile(dir.write("empty.nex", ""));
    EXPECT_EQ(view.text(), "");
    EXPECT_THROW(view.loadFromFile(dir.file("missing.nex")), std::runtime_error);
}

// A 100,000-column row among short ones, a header line with tabs and a UTF-8 name.
class LongRows : public Parts {
protected:
    static std::string row() {
        std::string text = "taxon_1   ";
        for (int i = 0; text.size() < 100'000; ++i) text += "ACGT-"[i % 5];
        // Five characters replace five, so the row keeps its 100,000 columns. The marker breaks
        // the repeating ACGT- pattern, in which a view shifted by a multiple of five would go
        // unnoticed.
        text.replace(20'000, 5, "XYZZY");
        return text;
    }
    LongRows() { view.loadFromFile(dir.write("long.nex", "#NEXUS\n\tNTAX=2;\n" + row() + "\nT\xC3\xA9st\tAC\n")); }

    trevask::testing::TempDir dir;
    kit::TextView view{0, 0, 841, 382};
};

// Lines and columns count from 0, and columns are what is drawn, not bytes. A range that passes
// the end of the row is cut: from 99,995, ten columns give the last five. A line or column outside
// the text gives an empty string.
TEST_F(LongRows, ShowTheColumnsInViewAnywhereAlongTheRow) {
    EXPECT_EQ(view.lineCount(), 4);
    EXPECT_EQ(view.widestLine(), 100'000);
    struct Case {
        int line, first, count;
        std::string shown;
    };
    const Case cases[] = {
        {2, 0, 10, "taxon_1   "},
        {2, 20'000, 5, "XYZZY"},
        {2, 19'998, 9, row().substr(19'998, 9)},
        {2, 99'995, 10, row().substr(99'995)},
        {2, 100'000, 5, ""},
        {1, 0, 12, "        NTAX"},    // a tab runs to column 8
        {1, 3, 6, "     N"},
        {3, 0, 10, "T\xC3\xA9st    AC"},  // é is one column
        {3, 2, 3, "st "},
        {0, 0, 0, ""},
        {4, 0, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.first));
        EXPECT_EQ(view.columns(c.line, c.first, c.count), c.shown);
    }
}

// Targets out of range are brought to the nearest possible place instead of being refused: -7
// becomes 0, and 1,000,000 stops where the end of the 100,000-column row is in view.
TEST_F(LongRows, ScrollAsFarAsTheTextReachesAndALoadStartsAtTheTopLeft) {
    view.scrollTo(2, 20'000);
    EXPECT_EQ(view.topLine(), 0);  // four lines fit: no line can come first but the first
    EXPECT_EQ(view.leftColumn(), 20'000);
    view.scrollTo(-3, -7);
    EXPECT_EQ(view.leftColumn(), 0);
    view.scrollTo(0, 1'000'000);
    EXPECT_GT(view.leftColumn(), 99'800);
    EXPECT_LE(view.leftColumn(), 100'000);

    view.scrollTo(0, 50'000);
    view.loadFromFile(dir.write("short.nex", "#NEXUS\n"));
    EXPECT_EQ(view.leftColumn(), 0);
    EXPECT_EQ(view.topLine(), 0);
    EXPECT_EQ(view.widestLine(), 6);
}

// The selection gives the file's own bytes, with the tab still a tab, unlike columns(), which
// shows it as blanks.
TEST_F(LongRows, SelectAllTakesTheWholeTextByteForByte) {
    view.selectAll();
    EXPECT_EQ(view.selectedText(), view.text());
    view.clear();
    EXPECT_EQ(view.selectedText(), "");
    EXPECT_EQ(view.lineCount(), 0);
}

// Sends one key to `widget` as FLTK delivers it to the focused part.
int press(Fl_Widget& widget, int key, int state = 0, const char* text = "") {
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::char_traits<char>::length(text));
    const int used = widget.handle(FL_KEYBOARD);
    // The modifier state is global in FLTK; left set, Ctrl or Alt would seem held for the next
    // event.
    Fl::e_state = 0;
    return used;
}

// The keypad's Enter counts as Enter. The counter starts from 0 for each key, so a click cannot be
// carried over from the case before.
TEST_F(Parts, EnterPressesTheFocusedButtonButNotWithAModifier) {
    kit::Button button(0, 0, 10, 10, "OK");
    int clicks = 0;
    button.onClick([&] { ++clicks; });
    struct Case {
        int key, state;
        int clicks;
    };
    const Case cases[] = {{FL_Enter, 0, 1}, {FL_KP_Enter, 0, 1}, {FL_Enter, FL_CTRL, 0}, {FL_Enter, FL_ALT, 0}, {'x', 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        clicks = 0;
        press(button, c.key, c.state);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// Three hundred letters cannot fit 100 pixels, so the insertion point decides which part is seen:
// at 0 it is the beginning.
TEST_F(Parts, AnEditShowsTheStartOfItsText) {
    kit::Edit edit(0, 0, 100, 21, "");
    const std::string text(300, 'w');
    edit.setText(text);
    EXPECT_EQ(edit.position(), 0);
    EXPECT_EQ(edit.text(), text);
}

// The tool tip depends on whether the text fits the width: the short message has none, the long
// one gets its whole text, and a short one after it must remove the old tip.
TEST_F(Parts, AReadOnlyEditHoldsALongTextInItsToolTip) {
    kit::Edit edit(0, 0, 425, 21, "");
    edit.setReadOnly();
    edit.setText("file not found");
    EXPECT_EQ(edit.tooltip(), nullptr);
    const std::string longText = "ERROR: the sequence of taxon beta is 12 characters long, not 40 as the first: "
                                 "/home/user/alignments/locus-with-a-long-name.fas";
    edit.setText(longText);
    ASSERT_NE(edit.tooltip(), nullptr);
    EXPECT_EQ(std::string(edit.tooltip()), longText);
    EXPECT_EQ(edit.position(), 0);
    edit.setText("short again");
    EXPECT_EQ(edit.tooltip(), nullptr);
}

TEST_F(Parts, AddingALineMovesTheInsertionPointToTheEnd) {
    kit::Memo memo(0, 0, 100, 100);
    memo.setText("typed.fas");
    EXPECT_EQ(memo.insertionPoint(), 0);
    memo.addLine("/data/added.fas");
    EXPECT_EQ(memo.insertionPoint(), memo.textBuffer().length());
}

// Only the folder has to exist, not the file. A path in a missing folder, a bare name and an empty
// path give the working folder.
TEST(FolderOf, IsTheExistingFolderOfThePathElseTheWorkingFolder) {
    trevask::testing::TempDir dir;
    const std::string working = std::filesystem::current_path().string();
    const std::string folder = dir.path().string();
    const std::pair<std::string, std::string> cases[] = {
        {dir.write("a.fas", ">t A\n"), folder},
        {dir.file("not-yet.fas"), folder},  // the file need not exist
        {dir.file("missing/a.fas"), working},
        {"relative.fas", working},
        {"", working},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(kit::folderOf(path), expected);
    }
}

TEST_F(Parts, AnExceptionEscapingAHandlerIsShownAndTheProgramGoesOn) {
    kit::Button button(0, 0, 10, 10, "b");
    kit::MainMenu menu(0, 0, 100, 20);
    kit::MenuItem* item = menu.addItem(*menu.addMenu("&File"), "&Go");
    int calls = 0;
    button.onClick([&] {
        if (++calls == 1) throw std::runtime_error("first call fails");
    });
    // std::bad_alloc is shown as "Out of memory", while the runtime_error above is shown with its
    // own text.
    item->onClick([] { throw std::bad_alloc(); });

    EXPECT_NO_THROW(button.click());
    EXPECT_NO_THROW(item->click());
    // The second click does not throw, so `calls` reaching 2 shows that the button still works
    // after the first failure.
    button.click();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(errors, (std::vector<std::string>{"first call fails", "Out of memory"}));
}

// The box starts checked, so the handler must see false first, then true; one called before the
// flip would see the reverse.
TEST_F(Parts, CheckBoxClickFlipsTheStateBeforeTheHandler) {
    kit::CheckBox box(0, 0, 17, 17, true);
    std::vector<bool> seen;
    box.onClick([&] { seen.push_back(box.checked()); });
    box.click();
    box.click();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace

namespace {

TEST(UriList, DecodesTheLocalFilesOfADropOnePathALine) {
    using Paths = std::optional<std::vector<std::string>>;
    struct Case {
        const char* text;
        Paths paths;
    };
    // Lines may end in "\r\n" or "\n", and escapes are decoded once: "%25%2F" gives "%/", with the
    // decoded '%' not read again. One line that is no local file makes the whole text not a list,
    // and so does a text without any path.
    const Case cases[] = {
        {"file:///home/me/a.fas", Paths{{"/home/me/a.fas"}}},
        {"file:///home/me/a.fas\r\nfile:///data/b%20c.fas\r\n", Paths{{"/home/me/a.fas", "/data/b c.fas"}}},
        {"file:///d/%C3%A9t%C3%A9.fas\n", Paths{{"/d/\xC3\xA9t\xC3\xA9.fas"}}},  // UTF-8 bytes, escaped
        {"file:///d/100%25%2Fx\n", Paths{{"/d/100%/x"}}},
        {"file:///d/50%.fas\nfile:///d/%zz.fas", Paths{{"/d/50%.fas", "/d/%zz.fas"}}},  // a bare '%' stays
        {"file://localhost/d/a.fas", Paths{{"/d/a.fas"}}},
        {"file:/d/a.fas", Paths{{"/d/a.fas"}}},
        {"# a comment\r\n\r\nfile:///d/a.fas\r\n", Paths{{"/d/a.fas"}}},
        // Not a list of local files: pasted as the text it is.
        {"data/a.fas", std::nullopt},
        {"file:///d/a.fas\ndata/b.fas", std::nullopt},
        {"file://otherhost/d/a.fas", std::nullopt},
        {"http://example.org/a.fas", std::nullopt},
        {"", std::nullopt},
        {"\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kit::pathsOfUriList(c.text), c.paths);
    }
}

TEST_F(Parts, AMemoTakesDroppedFilesAsLinesAndOtherTextAsTyped) {
    kit::Memo memo(0, 0, 100, 100);
    int changes = 0;
    memo.onChange([&] { ++changes; });
    memo.setText("typed.fas");
    memo.paste("file:///d/a%20b.fas\r\nfile:///d/c.fas\r\n");
    EXPECT_EQ(memo.lines(), (std::vector<std::string>{"typed.fas", "/d/a b.fas", "/d/c.fas"}));
    EXPECT_EQ(memo.insertionPoint(), memo.textBuffer().length());
    // At least three: the setText and the two added lines. The exact number is left open.
    EXPECT_GE(changes, 3);
    memo.paste("more");
    EXPECT_EQ(memo.text(), "typed.fas\n/d/a b.fas\n/d/c.fas\nmore");
}

TEST(Scale, ComesFromTheForcedValueElseGdkScaleElseXftDpi) {
    struct Case {
        const char* forced;
        const char* gdk;
        const char* dpi;
        double scale;
    };
    // A dpi is measured against 96: 192 gives 2 and 144 gives 1.5, while 110 stays at 1. An
    // unusable value gives way to the next source, as "abc" does to a GDK_SCALE of 2; with none
    // left, as for a lone "0.5" or "9", the scale is 1.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 1}, {"2", nullptr, nullptr, 2},  {"1.5", "3", "192", 1.5},
        {nullptr, "2", "144", 2},       {nullptr, nullptr, "192", 2}, {nullptr, nullptr, "144", 1.5},
        {nullptr, nullptr, "96", 1},    {nullptr, nullptr, "110", 1}, {nullptr, "1.5", nullptr, 1},  // GDK_SCALE is whole
        {"0.5", nullptr, nullptr, 1},   {"abc", "2", nullptr, 2},     {"", nullptr, "garbage", 1},
        {"9", nullptr, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forced ? c.forced : "-") + " " + (c.gdk ? c.gdk : "-") + " " + (c.dpi ? c.dpi : "-"));
        EXPECT_DOUBLE_EQ(kit::scaleFromEnvironment(c.forced, c.gdk, c.dpi), c.scale);
    }
}

TEST(MenuShortcuts, AreTheItemsKeysAndShownInTheMenu) {
    kit::MainMenu menu(0, 0, 100, 20);
    kit::MenuItem* file = menu.addMenu("&File");
    kit::MenuItem* open = menu.addItem(*file, "&Open", FL_CTRL + 'o');
    kit::MenuItem* plain = menu.addItem(*file, "&Plain");
    // Looked up by path in the FLTK menu itself, so the key is the one FLTK reacts to and draws.
    EXPECT_EQ(menu.find_item(open->path().c_str())->shortcut(), FL_CTRL + 'o');
    EXPECT_EQ(menu.find_item(plain->path().c_str())->shortcut(), 0);
    open->setEnabled(false);
    EXPECT_FALSE(open->enabled());
    open->setEnabled(true);
    EXPECT_TRUE(open->enabled());
}

}  // namespace
