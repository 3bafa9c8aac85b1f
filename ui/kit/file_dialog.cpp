/*
 * Runs file choosers and works out the folder they start in. FileDialog passes its kind and start
 * folder to a DialogRunner and keeps the path that comes back; the native runner builds a new FLTK
 * chooser for each call.
 */
#include "kit/file_dialog.h"

#include <FL/Fl_Native_File_Chooser.H>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kit {

namespace {

class NativeDialogs : public DialogRunner {
public:
    std::optional<std::string> run(FileDialogKind kind, const std::string& folder) override {
        // Built here, never earlier: the chooser needs the display.
        const bool save = kind == FileDialogKind::Save;
        Fl_Native_File_Chooser chooser(save ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE
                                            : Fl_Native_File_Chooser::BROWSE_FILE);
        // Without a folder GTK's chooser opens in "Recently Used", where a typed
        // name cannot be saved.
        if (!folder.empty()) chooser.directory(folder.c_str());
        if (save) chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
        switch (chooser.show()) {
            // FLTK returns 0 for a choice, 1 for Cancel and -1 for an error, which is thrown.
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
    auto chosen = runner_->run(kind_, initialDir_);
    if (!chosen) return false;
    // Reached only after a choice, so a cancelled dialog leaves the earlier file name in place.
    fileName_ = std::move(*chosen);
    return true;
}

std::string folderOf(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overloads do not throw on file system errors; if the working folder cannot be
    // read, this path is empty.
    const fs::path working = fs::current_path(error);
    if (!path.empty()) {
        const fs::path folder = fs::absolute(path, error).parent_path();
        if (!error && fs::is_directory(folder, error)) return folder.lexically_normal().string();
    }
    return working.string();
}

}  // namespace kit
