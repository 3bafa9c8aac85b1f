#include "kit/file_dialog.h"

#include <FL/Fl_Native_File_Chooser.H>

#include <stdexcept>

namespace kit {

namespace {

class NativeDialogs : public DialogRunner {
public:
    std::optional<std::string> run(FileDialogKind kind) override {
        // Built here, never earlier: the chooser needs the display.
        Fl_Native_File_Chooser chooser(kind == FileDialogKind::Open ? Fl_Native_File_Chooser::BROWSE_FILE
                                                                    : Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        switch (chooser.show()) {
            case 0: return std::string(chooser.filename());
            case 1: return std::nullopt;
            default: throw std::runtime_error(std::string("The file dialog failed: ") + chooser.errmsg());
        }
    }
};

}  // namespace

DialogRunner& nativeDialogs() {
    static NativeDialogs dialogs;
    return dialogs;
}

bool FileDialog::execute() {
    auto chosen = runner_->run(kind_);
    if (!chosen) return false;
    fileName_ = std::move(*chosen);
    return true;
}

}  // namespace kit
