// Windows built but never shown, with scripted file dialogs and a recording error
// box, so the handlers run without a display.
#pragma once

#include <gtest/gtest.h>  // before FLTK: Xlib's macros break GoogleTest

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "Unit3.h"
#include "Unit4.h"
#include "core/settings.h"
#include "kit/application.h"
#include "kit/file_dialog.h"
#include "kit/scale.h"
#include "support/files.h"

namespace uitest {

// A window whose show() marks it visible without opening the display.
template <class Window>
struct NoDisplay : Window {
    using Window::Window;
    int shows = 0;
    void show() override {
        ++shows;
        this->set_visible();
    }
};

// Answers the dialogs in order; nullopt stands for Cancel.
class ScriptedDialogs : public kit::DialogRunner {
public:
    std::deque<std::optional<std::string>> answers;
    std::vector<kit::FileDialogKind> asked;
    std::vector<std::string> folders;  // where each dialog started

    std::optional<std::string> run(kit::FileDialogKind kind, const std::string& folder) override {
        asked.push_back(kind);
        folders.push_back(folder);
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog was shown that the test did not expect";
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Three small aligned datasets: two with four taxa, one with five.
inline constexpr const char* FourTaxa = ">t1 AC--GT\n>t2 ACTTGT\n>t3 A---GT\n>t4 ACTTG-\n";
inline constexpr const char* OtherFourTaxa = ">u1 AAC-T\n>u2 AACGT\n>u3 A-CGT\n>u4 AA--T\n";
inline constexpr const char* FiveTaxa = ">t1 AC\n>t2 AC\n>t3 AC\n>t4 AC\n>t5 AC\n";

class WindowsTest : public ::testing::Test {
protected:
    WindowsTest() { application.initialize(); }

    // Types `text` at the end of the list, one key at a time as the editor does.
    void typeIntoList(const std::string& text) {
        for (char key : text) {
            const char typed[2] = {key, '\0'};
            form1.Memo1->textBuffer().append(typed);
        }
    }
    // Lists `paths` by hand, one per line, and runs "&Make" writing `output`.
    void make(const std::vector<std::string>& paths, const std::string& output) {
        std::string list;
        for (const auto& path : paths) list += path + "\n";
        form1.Memo1->setText(list);
        dialogs.answers.push_back(output);
        form1.Make1->click();
    }
    std::string preview() const { return form1.RichEdit1->text(); }

    std::vector<std::string> errors;
    kit::Application application{[this](const std::string& text) { errors.push_back(text); }};
    trevask::RunSettings settings;
    ScriptedDialogs dialogs;
    NoDisplay<TForm3> form3{settings};
    NoDisplay<TForm4> form4;
    // Runs end before "&Make" returns.
    TForm1 form1{settings, form3, form4, dialogs, kit::inlineWorker()};
    trevask::testing::TempDir dir;
};

}  // namespace uitest
