// The main window: the list of dataset paths, its counter, the "Code gaps" switch,
// the menu, the read-only preview of the written NEXUS file, and the line above the
// preview that says what the last run wrote, or shows a running one's progress.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Unit3.h"
#include "Unit4.h"
#include "core/coding_run.h"
#include "core/settings.h"
#include "gap_map_window.h"
#include "kit/controls.h"
#include "kit/file_dialog.h"
#include "kit/form.h"
#include "kit/menu.h"
#include "kit/text_box.h"
#include "kit/text_view.h"
#include "kit/worker.h"

class TForm1 : public kit::Form {
public:
    // The settings and message windows are the ones its handlers show. A run goes on
    // `worker` (a thread of its own when none is given).
    TForm1(trevask::RunSettings& settings, TForm3& settingsWindow, TForm4& messageWindow,
           kit::DialogRunner& dialogs = kit::nativeDialogs(), std::unique_ptr<kit::Worker> worker = nullptr);
    ~TForm1() override;

    void FileOpen1Click();
    void updateN();
    void Clearlist1Click();
    void setCodegaps();
    void Change1Click();
    void Make1Click();
    void Exit1Click();
    void Cancel1Click();

    kit::MainMenu* MainMenu1;
    kit::MenuItem* File1;
    kit::MenuItem* Exit1;
    kit::TextView* RichEdit1;
    kit::FileDialog OpenDialog1;
    kit::MenuItem* Addfile1;
    kit::MenuItem* Settings1;
    kit::MenuItem* Change1;
    kit::MenuItem* Make1;
    kit::Memo* Memo1;
    kit::Label* Label1;
    kit::Label* Label2;
    kit::Edit* N_files;
    kit::FileDialog SaveDialog1;
    kit::Label* Label5;
    kit::CheckBox* Codegaps;
    kit::MenuItem* Clearlist1;
    // Files for other programs written beside the output by "&Make"; not saved.
    kit::MenuItem* AlsoMrBayes1;
    kit::MenuItem* AlsoRaxmlNg1;
    kit::MenuItem* AlsoIqtree1;
    kit::MenuItem* AlsoGapTable1;
    kit::MenuItem* MatchNames1;  // checked: taxa matched by name across datasets
    // What the last run wrote, or why it wrote nothing.
    kit::Edit* StatusLine;
    // A run that lasts longer than ProgressDelay shows these in the status line's place.
    kit::Button* Cancel1;
    kit::ProgressBar* Progress1;

    // Seconds a run goes on before its progress is shown: shorter runs change nothing.
    static constexpr double ProgressDelay = 1.0;

    // The extra files that the ticked items ask for.
    trevask::AlsoWrite alsoWrite() const;
    // A run is going on.
    bool running() const;
    // Waits for the run in hand and shows its outcome, as its end would.
    void finishRun();

    // The path last chosen in OpenDialog1.
    std::string lastChosenPath;

    // "Gap map": the picture of the last Make that went well, in a window of its own.
    kit::MenuItem* GapMap1;
    void GapMap1Click();
    std::shared_ptr<const trevask::GapMap> lastGapMap;
    // The window that "Gap map" shows; by default one made at its first use.
    void setGapMapWindow(TGapMapWindow& window) {
        gapMapWindow_ = &window;
        gapMapWindowWired_ = false;
    }

private:
    struct Run;

    void buildMenu();
    void showFileCount();
    void startRun(std::vector<std::string> paths, std::string output, trevask::RunOptions options);
    void showRunning();
    static void progressDue(void* self);
    void showProgress();
    void runEnded();
    void showOutcome(const trevask::RunOutcome& outcome, const std::vector<std::string>& paths,
                     const std::string& output, const trevask::AlsoWrite& also);
    void showStatus(const std::string& text);
    bool stopRunToClose();

    trevask::RunSettings& settings_;
    TForm3& settingsWindow_;
    TForm4& messageWindow_;
    std::unique_ptr<kit::Worker> worker_;
    std::shared_ptr<Run> run_;  // the run going on, shared with its thread
    bool closeAfterRun_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TGapMapWindow& gapMapWindow();
    kit::DialogRunner& dialogs_;
    std::unique_ptr<TGapMapWindow> ownGapMapWindow_;
    TGapMapWindow* gapMapWindow_ = nullptr;
    bool gapMapWindowWired_ = false;
};
