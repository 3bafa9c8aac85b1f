#include "Unit1.h"

#include <optional>
#include <string>
#include <vector>

#include "kit/application.h"

namespace {

// Parts are placed in the client area, which starts below the menu bar.
constexpr int Top = kit::MainMenu::Height;

// "Trevask v1.2": the program's name and version, kept for the life of the window.
const char* mainCaption() {
    static const std::string caption = "Trevask " + trevask::RunSettings{}.version;
    return caption.c_str();
}

}  // namespace

TForm1::TForm1(trevask::RunSettings& settings, TForm3& settingsWindow, TForm4& messageWindow,
               kit::DialogRunner& dialogs)
    : kit::Form(241, 174, 849 - kit::FrameWidth, 636 - kit::FrameHeight, mainCaption()),
      OpenDialog1(kit::FileDialogKind::Open, dialogs),
      SaveDialog1(kit::FileDialogKind::Save, dialogs),
      settings_(settings),
      settingsWindow_(settingsWindow),
      messageWindow_(messageWindow) {
    // Created in tab order (RichEdit1, Memo1, N_files, Codegaps).
    MainMenu1 = new kit::MainMenu(0, 0, 841, kit::MainMenu::Height);
    RichEdit1 = new kit::TextView(0, Top + 200, 841, 382);
    Memo1 = new kit::Memo(8, Top + 56, 825, 81);
    Label1 = new kit::Label(8, Top + 24, 99, 16, "Files selected");
    Label2 = new kit::Label(8, Top + 168, 128, 16, "Output file preview");
    N_files = new kit::Edit(128, Top + 24, 33, 21, "0");
    Label5 = new kit::Label(384, Top + 25, 77, 16, "Code gaps");
    Codegaps = new kit::CheckBox(472, Top + 24, 17, 17, true);
    end();
    buildMenu();
    for (kit::Label* label : {Label1, Label2, Label5}) label->setFont(kit::UiBoldFont, 13);
    N_files->readonly(1);
    RichEdit1->setFont(kit::MonoFont, 11);
    anchorToAllEdges(*RichEdit1);
    Memo1->onChange([this] { updateN(); });
    Codegaps->onClick([this] { setCodegaps(); });
    onClose([this] { Exit1Click(); });
    setFirstControl(*RichEdit1);
    settingsWindow_.setOwner(*this);
    messageWindow_.setOwner(*this);
}

void TForm1::buildMenu() {
    File1 = MainMenu1->addMenu("&File");
    Addfile1 = MainMenu1->addItem(*File1, "&Add file");
    Clearlist1 = MainMenu1->addItem(*File1, "&Clear list");
    Exit1 = MainMenu1->addItem(*File1, "E&xit");
    Settings1 = MainMenu1->addMenu("Action");
    Change1 = MainMenu1->addItem(*Settings1, "&Program settings");
    Make1 = MainMenu1->addItem(*Settings1, "&Make");
    MainMenu1->addDividerAfter(*Make1);
    AlsoMrBayes1 = MainMenu1->addCheckItem(*Settings1, "Also write for MrBayes");
    AlsoRaxmlNg1 = MainMenu1->addCheckItem(*Settings1, "Also write for RAxML-NG");
    AlsoIqtree1 = MainMenu1->addCheckItem(*Settings1, "Also write for IQ-TREE");
    AlsoGapTable1 = MainMenu1->addCheckItem(*Settings1, "Also write the gap table");
    Addfile1->onClick([this] { FileOpen1Click(); });
    Clearlist1->onClick([this] { Clearlist1Click(); });
    Exit1->onClick([this] { Exit1Click(); });
    Change1->onClick([this] { Change1Click(); });
    Make1->onClick([this] { Make1Click(); });
}

void TForm1::showFileCount() { N_files->setText(std::to_string(settings_.fileCount)); }

void TForm1::FileOpen1Click() {
    OpenDialog1.setInitialDir(kit::folderOf(lastChosenPath));
    if (!OpenDialog1.execute()) return;
    lastChosenPath = OpenDialog1.fileName();
    Memo1->setFocus();
    Memo1->addLine(lastChosenPath);
    settings_.fileCount = Memo1->lineCount();
    showFileCount();
}

void TForm1::updateN() {
    settings_.fileCount = Memo1->lineCount();
    showFileCount();
}

void TForm1::Clearlist1Click() {
    Memo1->clear();
    RichEdit1->clear();
    settings_.fileCount = 0;
    N_files->setText("0");
}

void TForm1::setCodegaps() { settings_.codeGaps = Codegaps->checked(); }

void TForm1::Change1Click() { settingsWindow_.showSettingsWindow(); }

void TForm1::Make1Click() {
    auto chooseOutput = [this]() -> std::optional<std::string> {
        if (!SaveDialog1.execute()) return std::nullopt;
        return SaveDialog1.fileName();
    };
    const std::vector<std::string> paths = Memo1->lines();
    SaveDialog1.setInitialDir(kit::folderOf(paths.empty() ? std::string() : paths.front()));
    trevask::RunOptions options;
    // Written beside the output and put in place only when the whole run succeeded: a
    // failed run leaves every earlier file as it was, a refused one creates none.
    options.replaceOnSuccess = true;
    options.also = alsoWrite();
    trevask::CodingRun run(settings_, options);
    const trevask::RunOutcome outcome = run.run(paths, chooseOutput);
    switch (outcome.status) {
        // What went wrong, then the file it is about.
        case trevask::RunOutcome::Status::Failed: messageWindow_.showMessageWindow(outcome.fullText()); break;
        case trevask::RunOutcome::Status::Done: RichEdit1->loadFromFile(outcome.outputPath); break;
        case trevask::RunOutcome::Status::Cancelled: break;
    }
}

trevask::AlsoWrite TForm1::alsoWrite() const {
    trevask::AlsoWrite also;
    also.mrbayes = AlsoMrBayes1->checked();
    also.raxmlNg = AlsoRaxmlNg1->checked();
    also.iqtree = AlsoIqtree1->checked();
    also.table = AlsoGapTable1->checked();
    return also;
}

void TForm1::Exit1Click() { kit::Application::current().terminate(); }
