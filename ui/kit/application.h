// The application object: start-up, the message loop, its end, and the one place
// where an exception escaping an event handler is shown.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

class Fl_Window;

namespace kit {

class Application {
public:
    // Shows an error text to the user; the default is FLTK's modal alert box.
    using ErrorBox = std::function<void(const std::string&)>;

    explicit Application(ErrorBox errorBox = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application of the process; it exists from start-up to the end.
    static Application& current();

    // Fonts, the error box's title, FLTK's own sizes at the scale (kit::scale(), set
    // before), and the wake-up of the event loop by worker threads. Needs no display.
    void initialize();
    // The first window registered is the main window, the one run() shows.
    void createForm(Fl_Window& form);
    // Shows the main window and handles events until every window is hidden.
    void run();
    // Hides every window so that run() returns.
    void terminate();

    void showException(const std::exception& error);
    void showError(const std::string& text);

    // Asks a question that `yes` or `no` answers, and waits for the answer; the default
    // is FLTK's modal choice box (Escape answers `no`).
    using QuestionBox = std::function<bool(const std::string& question, const char* yes, const char* no)>;
    void setQuestionBox(QuestionBox box) { questionBox_ = std::move(box); }
    bool ask(const std::string& question, const char* yes, const char* no);

private:
    ErrorBox errorBox_;
    QuestionBox questionBox_;
    std::vector<Fl_Window*> forms_;
};

// Runs an event handler. An exception escaping it is shown in the error box and
// the program goes on; every widget callback of the windows passes through here.
void guarded(const std::function<void()>& handler) noexcept;

}  // namespace kit
