#include <gtest/gtest.h>  // before FLTK: Xlib's macros break GoogleTest

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/controls.h"
#include "kit/convert.h"
#include "kit/form.h"
#include "kit/menu.h"
#include "kit/text_box.h"
#include "support/files.h"

namespace {

TEST(StrToInt, ReadsDecimalIntegersWithASign) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0}, {"-3", -3}, {"+7", 7}, {" 12 ", 12}, {"007", 7}, {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kit::strToInt(text), value);
    }
}

TEST(StrToInt, RaisesTheConversionErrorNamingTheText) {
    for (const char* text : {"", " ", "abc", "1.5", "12a", "2147483648", "-2147483649", "0x10", "+-1", "- 1", "1 2"}) {
        SCOPED_TRACE(text);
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
    Parts() { window.begin(); }
    ~Parts() override { window.end(); }

    std::vector<std::string> errors;
    kit::Application application{[this](const std::string& text) { errors.push_back(text); }};
    Fl_Window window{0, 0, 200, 200};
};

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
    EXPECT_EQ(changes, 4);
    memo.setText("abc");
    changes = 0;
    memo.textBuffer().select(0, 2);
    memo.textBuffer().unselect();
    EXPECT_EQ(changes, 0);
}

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

TEST_F(Parts, AnExceptionEscapingAHandlerIsShownAndTheProgramGoesOn) {
    kit::Button button(0, 0, 10, 10, "b");
    kit::MainMenu menu(0, 0, 100, 20);
    kit::MenuItem* item = menu.addItem(*menu.addMenu("&File"), "&Go");
    int calls = 0;
    button.onClick([&] {
        if (++calls == 1) throw std::runtime_error("first call fails");
    });
    item->onClick([] { throw std::bad_alloc(); });

    EXPECT_NO_THROW(button.click());
    EXPECT_NO_THROW(item->click());
    button.click();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(errors, (std::vector<std::string>{"first call fails", "Out of memory"}));
}

TEST_F(Parts, CheckBoxClickFlipsTheStateBeforeTheHandler) {
    kit::CheckBox box(0, 0, 17, 17, true);
    std::vector<bool> seen;
    box.onClick([&] { seen.push_back(box.checked()); });
    box.click();
    box.click();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

}  // namespace
