// Modal file dialogs. A dialog asks its runner, so tests put a scripted runner in
// place of the real chooser.
#pragma once

#include <optional>
#include <string>

namespace kit {

enum class FileDialogKind { Open, Save };

class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    // Runs the dialog modally: the chosen full path, or nullopt when cancelled.
    virtual std::optional<std::string> run(FileDialogKind kind) = 0;
};

// FLTK's native chooser: no filter, no default extension, no title, no options.
DialogRunner& nativeDialogs();

class FileDialog {
public:
    FileDialog(FileDialogKind kind, DialogRunner& runner) : kind_(kind), runner_(&runner) {}

    // True when the user confirmed; fileName() then holds the chosen path.
    bool execute();
    const std::string& fileName() const { return fileName_; }

private:
    FileDialogKind kind_;
    DialogRunner* runner_;
    std::string fileName_;
};

}  // namespace kit
