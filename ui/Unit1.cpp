#include "Unit1.h"

#include <FL/Fl.H>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/refusal.h"
#include "kit/application.h"
#include "writers/also_files.h"

namespace {

// Parts are placed in the client area, which starts below the menu bar.
constexpr int Top = kit::MainMenu::Height;

// "Trevask v1.2": the program's name and version, kept for the life of the window.
const char* mainCaption() {
    // Static, so the returned pointer stays valid after the call. The version is that of a default
    // RunSettings, not of the settings passed to the window.
    static const std::string caption = "Trevask " + trevask::RunSettings{}.version;
    return caption.c_str();
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A run on its worker: what it was given, the stop asked for, its latest progress
// (handed over under the mutex, one wake-up of the event loop at a time) and its outcome.
struct TForm1::Run {
    std::vector<std::string> paths;
    std::string output;
    trevask::AlsoWrite also;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    trevask::RunProgress latest;  // under mutex
    bool posted = false;          // under mutex: a wake-up is on its way
    trevask::RunOutcome outcome;  // the worker's, read once it ended
    bool shown = false;           // the progress is on the screen
};

TForm1::TForm1(trevask::RunSettings& settings, TForm3& settingsWindow, TForm4& messageWindow,
               kit::DialogRunner& dialogs, std::unique_ptr<kit::Worker> worker)
    : kit::Form(241, 174, 849 - kit::FrameWidth, 636 - kit::FrameHeight, mainCaption()),
      OpenDialog1(kit::FileDialogKind::Open, dialogs),
      SaveDialog1(kit::FileDialogKind::Save, dialogs),
      settings_(settings),
      settingsWindow_(settingsWindow),
      messageWindow_(messageWindow),
      worker_(worker ? std::move(worker) : kit::threadWorker()),
      dialogs_(dialogs) {
    // Created in tab order (RichEdit1, Memo1, N_files, Codegaps, then the run's line).
    MainMenu1 = new kit::MainMenu(0, 0, 841, kit::MainMenu::Height);
    RichEdit1 = new kit::TextView(0, Top + 200, 841, 382);
    Memo1 = new kit::Memo(8, Top + 56, 825, 81);
    Label1 = new kit::Label(8, Top + 24, 99, 16, "Files selected");
    Label2 = new kit::Label(8, Top + 168, 128, 16, "Output file preview");
    N_files = new kit::Edit(128, Top + 24, 33, 21, "0");
    Label5 = new kit::Label(384, Top + 25, 77, 16, "Code gaps");
    Codegaps = new kit::CheckBox(472, Top + 24, 17, 17, true);
    // Beside the preview's caption, in the band between the list and the preview.
    StatusLine = new kit::Edit(160, Top + 166, 673, 21, "");
    Cancel1 = new kit::Button(160, Top + 164, 65, 25, "Cancel");
    Progress1 = new kit::ProgressBar(232, Top + 166, 601, 21);
    end();
    buildMenu();
    for (kit::Label* label : {Label1, Label2, Label5}) label->setFont(kit::UiBoldFont, 13);
    N_files->readonly(1);
    StatusLine->setBorderless();
    StatusLine->setReadOnly();
    Cancel1->hide();
    Progress1->hide();
    RichEdit1->setFont(kit::MonoFont, 11);
    // The list, the run's line and the preview widen with the window; the preview also
    // takes its height.
    growRightOfAndBelow(832, Top + 200);
    Memo1->onChange([this] { updateN(); });
    Codegaps->onClick([this] { setCodegaps(); });
    Cancel1->onClick([this] { Cancel1Click(); });
    onClose([this] { Exit1Click(); });
    setFirstControl(*RichEdit1);
    settingsWindow_.setOwner(*this);
    messageWindow_.setOwner(*this);
}

TForm1::~TForm1() {
    *alive_ = false;
    Fl::remove_timeout(progressDue, this);
    if (run_) run_->stop = true;
    worker_.reset();  // waits for the run, which stops at its next step
}

void TForm1::buildMenu() {
    File1 = MainMenu1->addMenu("&File");
    Addfile1 = MainMenu1->addItem(*File1, "&Add file", FL_CTRL + 'o');
    Clearlist1 = MainMenu1->addItem(*File1, "&Clear list", FL_CTRL + FL_SHIFT + 'l');
    Exit1 = MainMenu1->addItem(*File1, "E&xit", FL_CTRL + 'q');
    Settings1 = MainMenu1->addMenu("Action");
    Change1 = MainMenu1->addItem(*Settings1, "&Program settings", FL_CTRL + 'p');
    Make1 = MainMenu1->addItem(*Settings1, "&Make", FL_CTRL + 'm');
    GapMap1 = MainMenu1->addItem(*Settings1, "&Gap map", FL_CTRL + 'g');
    MainMenu1->addDividerAfter(*GapMap1);
    AlsoMrBayes1 = MainMenu1->addCheckItem(*Settings1, "Also write for MrBayes");
    AlsoRaxmlNg1 = MainMenu1->addCheckItem(*Settings1, "Also write for RAxML-NG");
    AlsoIqtree1 = MainMenu1->addCheckItem(*Settings1, "Also write for IQ-TREE");
    AlsoGapTable1 = MainMenu1->addCheckItem(*Settings1, "Also write the gap table");
    MatchNames1 = MainMenu1->addCheckItem(*Settings1, "Match taxa by name");
    Addfile1->onClick([this] { FileOpen1Click(); });
    Clearlist1->onClick([this] { Clearlist1Click(); });
    Exit1->onClick([this] { Exit1Click(); });
    Change1->onClick([this] { Change1Click(); });
    Make1->onClick([this] { Make1Click(); });
    GapMap1->onClick([this] { GapMap1Click(); });
}

void TForm1::showFileCount() { N_files->setText(std::to_string(settings_.fileCount)); }

void TForm1::FileOpen1Click() {
    // Before the first choice lastChosenPath is empty, and folderOf() then gives the working
    // folder.
    OpenDialog1.setInitialDir(kit::folderOf(lastChosenPath));
    if (!OpenDialog1.execute()) return;
    lastChosenPath = OpenDialog1.fileName();
    Memo1->setFocus();
    Memo1->addLine(lastChosenPath);
    // Read back from the memo rather than incremented, so the counter also covers lines typed by
    // hand.
    settings_.fileCount = Memo1->lineCount();
    showFileCount();
}

void TForm1::updateN() {
    settings_.fileCount = Memo1->lineCount();
    showFileCount();
}

// Clears the list, the preview and the count. lastChosenPath stays, so the next "&Add file" starts
// in the same folder as before.
void TForm1::Clearlist1Click() {
    Memo1->clear();
    RichEdit1->clear();
    settings_.fileCount = 0;
    N_files->setText("0");
}

void TForm1::setCodegaps() { settings_.codeGaps = Codegaps->checked(); }

void TForm1::Change1Click() { settingsWindow_.showSettingsWindow(); }

void TForm1::Make1Click() {
    if (running()) return;
    std::vector<std::string> paths = Memo1->lines();
    SaveDialog1.setInitialDir(kit::folderOf(paths.empty() ? std::string() : paths.front()));
    trevask::RunOptions options;
    // Written beside the output and put in place only when the whole run succeeded: a
    // failed run leaves every earlier file as it was, a refused one creates none.
    options.replaceOnSuccess = true;
    options.also = alsoWrite();
    options.keepMap = true;
    options.matchNames = MatchNames1->checked();
    options.wholeTexts = true;  // the message window shows every path whole
    options.menuWording = true;  // and names the menu items, not the command line's options
    if (paths.empty()) {  // refused before the output is asked for
        const auto never = [] { return std::optional<std::string>(); };
        showOutcome(trevask::CodingRun(settings_, options).run(paths, never), paths, {}, options.also);
        return;
    }
    if (!SaveDialog1.execute()) return;
    startRun(std::move(paths), SaveDialog1.fileName(), std::move(options));
}

void TForm1::startRun(std::vector<std::string> paths, std::string output, trevask::RunOptions options) {
    auto run = std::make_shared<Run>();
    run->paths = paths;
    run->output = output;
    run->also = options.also;
    run_ = run;
    std::weak_ptr<bool> alive = alive_;
    options.stopRequested = [run] { return run->stop.load(); };
    options.progress = [this, run, alive](const trevask::RunProgress& progress) {
        const std::lock_guard<std::mutex> lock(run->mutex);
        run->latest = progress;
        if (run->posted) return;
        run->posted = true;
        kit::postToEventLoop([this, run, alive] {
            if (alive.lock() && run_ == run) showProgress();
        });
    };
    Make1->setEnabled(false);
    Fl::add_timeout(ProgressDelay, progressDue, this);
    // The run reads the settings as they were when it started.
    worker_->start([run, settings = settings_, options = std::move(options), paths = std::move(paths),
                    output = std::move(output)] { run->outcome = trevask::CodingRun(settings, options).run(paths, output); },
                   [this] { runEnded(); });
}

bool TForm1::running() const { return run_ != nullptr; }

void TForm1::finishRun() { worker_->finish(); }

void TForm1::progressDue(void* self) { static_cast<TForm1*>(self)->showRunning(); }

// The run has lasted long enough to be seen: the progress takes the status line's place.
void TForm1::showRunning() {
    if (!run_) return;
    run_->shown = true;
    StatusLine->hide();
    Cancel1->show();
    Cancel1->activate();
    Progress1->show();
    showProgress();
}

void TForm1::showProgress() {
    if (!run_) return;
    trevask::RunProgress progress;
    {
        const std::lock_guard<std::mutex> lock(run_->mutex);
        progress = run_->latest;
        run_->posted = false;
    }
    if (!run_->shown || run_->stop) return;
    const std::size_t index = static_cast<std::size_t>(progress.datasetIndex);
    const double count = progress.datasetCount > 0 ? static_cast<double>(progress.datasetCount) : 1;
    const double within = progress.columnsTotal > 0 ? static_cast<double>(progress.columnsScanned) / progress.columnsTotal : 0;
    Progress1->setDone((static_cast<double>(progress.datasetIndex) + within) / count);
    const std::string name = index < run_->paths.size() ? nameOf(run_->paths[index]) : std::string();
    Progress1->setText("Dataset " + std::to_string(progress.datasetIndex + 1) + " of " +
                       std::to_string(progress.datasetCount) + ": " + name);
}

void TForm1::Cancel1Click() {
    if (!run_) return;
    run_->stop = true;
    Cancel1->deactivate();
    Progress1->setText("Stopping...");
}

void TForm1::runEnded() {
    Fl::remove_timeout(progressDue, this);
    const std::shared_ptr<Run> run = std::move(run_);
    Cancel1->hide();
    Progress1->hide();
    StatusLine->show();
    Make1->setEnabled(true);
    if (!run) return;
    if (closeAfterRun_) {
        kit::Application::current().terminate();
        return;
    }
    showOutcome(run->outcome, run->paths, run->output, run->also);
}

void TForm1::showOutcome(const trevask::RunOutcome& outcome, const std::vector<std::string>& paths,
                         const std::string& output, const trevask::AlsoWrite& also) {
    std::vector<std::string> files;
    if (!output.empty()) {
        files.push_back(output);
        for (std::string& path : trevask::alsoPaths(output, also)) files.push_back(std::move(path));
    }
    switch (outcome.status) {
        case trevask::RunOutcome::Status::Failed: {
            std::vector<std::string> named = paths;
            named.insert(named.end(), files.begin(), files.end());
            const std::string text = trevask::fileFirstText(outcome.message, outcome.subject, outcome.reason, named);
            showStatus("Nothing was written: " + text.substr(0, text.find('\n')));
            messageWindow_.showMessageWindow(outcome.hint.empty() ? text : text + "\n" + outcome.hint);
            break;
        }
        case trevask::RunOutcome::Status::Done: {
            RichEdit1->loadFromFile(outcome.outputPath);
            lastGapMap = outcome.map;
            gapMapWindow().SaveDialog1.setInitialDir(kit::folderOf(outcome.outputPath));
            if (gapMapWindow().visible()) gapMapWindow().showGapMap(lastGapMap);
            const auto& sum = outcome.summary;
            const std::string written = trevask::writtenText(sum.taxonCount, sum.charCount, sum.datasetCount,
                                                             sum.gapCount, sum.informativeCount, files);
            showStatus(written);
            if (!outcome.notes.empty()) {
                std::string text = written + "\nNotes:";
                for (const std::string& note : outcome.notes) text += "\n- " + note;
                messageWindow_.showMessageWindow(text);
            }
            break;
        }
        case trevask::RunOutcome::Status::Cancelled: showStatus("Stopped: no file was written or changed"); break;
    }
}

void TForm1::showStatus(const std::string& text) { StatusLine->setText(text); }

trevask::AlsoWrite TForm1::alsoWrite() const {
    trevask::AlsoWrite also;
    also.mrbayes = AlsoMrBayes1->checked();
    also.raxmlNg = AlsoRaxmlNg1->checked();
    also.iqtree = AlsoIqtree1->checked();
    also.table = AlsoGapTable1->checked();
    return also;
}

// During a run: asks whether to stop it; the program ends once it has stopped.
bool TForm1::stopRunToClose() {
    if (!run_) return true;
    if (closeAfterRun_) return false;  // already stopping
    const bool stop = kit::Application::current().ask(
        "A run is writing " + nameOf(run_->output) + ". Stop it and exit? Every earlier file stays as it was.",
        "Stop and exit", "Go on");
    if (!run_) return stop;  // it ended while the question was asked
    if (!stop) return false;
    closeAfterRun_ = true;
    Cancel1Click();
    return false;
}

void TForm1::GapMap1Click() { gapMapWindow().showGapMap(lastGapMap); }

TGapMapWindow& TForm1::gapMapWindow() {
    if (gapMapWindow_ == nullptr) {
        ownGapMapWindow_ = std::make_unique<TGapMapWindow>(dialogs_);
        gapMapWindow_ = ownGapMapWindow_.get();
    }
    if (!gapMapWindowWired_) {
        gapMapWindow_->onFailure([this](const std::string& text) { messageWindow_.showMessageWindow(text); });
        gapMapWindowWired_ = true;
    }
    return *gapMapWindow_;
}

void TForm1::Exit1Click() {
    if (!stopRunToClose()) return;
    kit::Application::current().terminate();
}
