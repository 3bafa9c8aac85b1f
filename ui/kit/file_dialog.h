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
    // Runs the dialog modally, starting in `folder`: the chosen full path, or
    // nullopt when cancelled. A save dialog asks before an existing file is chosen.
    virtual std::optional<std::string> run(FileDialogKind kind, const std::string& folder) = 0;
};

// FLTK's native chooser (GTK's where GTK is found, else FLTK's own): no filter, no
// default extension, no title.
DialogRunner& nativeDialogs();

class FileDialog {
public:
    FileDialog(FileDialogKind kind, DialogRunner& runner) : kind_(kind), runner_(&runner) {}

    // The folder the next execute() starts in.
    void setInitialDir(std::string folder) { initialDir_ = std::move(folder); }
    // True when the user confirmed; fileName() then holds the chosen path.
    bool execute();
    const std::string& fileName() const { return fileName_; }

private:
    FileDialogKind kind_;
    DialogRunner* runner_;
    std::string initialDir_;
    std::string fileName_;
};

// The absolute folder that holds `path` (relative paths are taken from the working
// folder) when that folder exists; else the working folder.
std::string folderOf(const std::string& path);

}  // namespace kit
