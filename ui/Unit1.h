// The main window: the list of dataset paths, its counter, the "Code gaps" switch,
// the menu and the read-only preview of the written NEXUS file.
#pragma once

#include <string>

#include "Unit3.h"
#include "Unit4.h"
#include "core/coding_run.h"
#include "core/settings.h"
#include "kit/controls.h"
#include "kit/file_dialog.h"
#include "kit/form.h"
#include "kit/menu.h"
#include "kit/text_box.h"
#include "kit/text_view.h"

class TForm1 : public kit::Form {
public:
    // The settings and message windows are the ones its handlers show.
    TForm1(trevask::RunSettings& settings, TForm3& settingsWindow, TForm4& messageWindow,
           kit::DialogRunner& dialogs = kit::nativeDialogs());

    void FileOpen1Click();
    void updateN();
    void Clearlist1Click();
    void setCodegaps();
    void Change1Click();
    void Make1Click();
    void Exit1Click();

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

    // The extra files that the ticked items ask for.
    trevask::AlsoWrite alsoWrite() const;

    // The path last chosen in OpenDialog1.
    std::string lastChosenPath;

private:
    void buildMenu();
    void showFileCount();

    trevask::RunSettings& settings_;
    TForm3& settingsWindow_;
    TForm4& messageWindow_;
};
