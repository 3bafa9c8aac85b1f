/*
 * Keeps the program's list of windows, runs the FLTK event loop over them and turns errors into
 * message boxes. Windows are registered with createForm(), and run() shows the first and returns
 * once no window is left open. guarded() reaches the application object through a file-wide
 * pointer and falls back to stderr when there is none.
 */
#include "kit/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <cstdio>
#include <new>
#include <stdexcept>

#include "kit/fonts.h"
#include "kit/scale.h"
#include "kit/worker.h"

namespace kit {

namespace {

Application* currentApplication = nullptr;

void alertBox(const std::string& text) { fl_alert("%s", text.c_str()); }

}  // namespace

Application::Application(ErrorBox errorBox) : errorBox_(errorBox ? std::move(errorBox) : alertBox) {
    currentApplication = this;
}

// A later object may have taken over the pointer, so only its own entry is cleared.
Application::~Application() {
    if (currentApplication == this) currentApplication = nullptr;
}

Application& Application::current() {
    if (!currentApplication) throw std::logic_error("no application object");
    return *currentApplication;
}

void Application::initialize() {
    registerFonts();
    fl_message_title_default("Trevask");
    fl_message_font(UiFont, px(12));
    Fl::scrollbar_size(px(16));
    FL_NORMAL_SIZE = px(14);  // FLTK's own dialogs and tool tips
    enableThreads();
}

// Stores the address only: the form must outlive its use by run() and terminate().
void Application::createForm(Fl_Window& form) { forms_.push_back(&form); }

void Application::run() {
    if (forms_.empty()) return;
    forms_.front()->show();
    Fl::run();
}

// With every window hidden, Fl::run() returns.
void Application::terminate() {
    for (Fl_Window* form : forms_) form->hide();
    // Dialogs and alert boxes that FLTK still shows.
    while (Fl_Window* window = Fl::first_window()) window->hide();
}

bool Application::ask(const std::string& question, const char* yes, const char* no) {
    if (questionBox_) return questionBox_(question, yes, no);
    // "No" is button 0, which Escape also gives, so dismissing the box counts as no.
    return fl_choice("%s", no, yes, nullptr, question.c_str()) == 1;
}

void Application::showException(const std::exception& error) { showError(error.what()); }

void Application::showError(const std::string& text) {
    // An error box that throws must not escape into guarded(), whose noexcept would end the
    // program.
    try {
        errorBox_(text);
    } catch (...) {
        std::fprintf(stderr, "trevask: %s\n", text.c_str());
    }
}

void guarded(const std::function<void()>& handler) noexcept {
    auto show = [](const std::string& text) {
        if (currentApplication) currentApplication->showError(text);
        else std::fprintf(stderr, "trevask: %s\n", text.c_str());
    };
    try {
        handler();
    } catch (const std::bad_alloc&) {
        show("Out of memory");
    } catch (const std::exception& error) {
        show(error.what());
    } catch (...) {
        show("Unknown error");
    }
}

}  // namespace kit
