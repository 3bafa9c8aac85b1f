// The settings window: the gap-state symbols, the outgroup size and how FASTA name
// lines name the taxa, applied to the
// run settings when "Done" is pressed. It is modeless and only ever hidden.
#pragma once

#include "core/settings.h"
#include "kit/controls.h"
#include "kit/form.h"

class TForm3 : public kit::Form {
public:
    explicit TForm3(trevask::RunSettings& settings);

    void showSettingsWindow();
    void Button1Click();
    void DataTypeChange();

    kit::Button* Button1;
    kit::Label* Label1;
    kit::Bevel* Bevel1;
    kit::Bevel* Bevel2;
    kit::Bevel* Bevel3;
    kit::Label* Label2;
    kit::Label* Label3;
    kit::Label* Label4;
    kit::Label* Label5;
    kit::Label* Label6;
    kit::Label* Label7;
    kit::Edit* Edit2;
    kit::Edit* Edit3;
    kit::Edit* Edit4;
    kit::Bevel* Bevel4;
    kit::Label* Label8;
    kit::Edit* OutgroupN;
    kit::Label* Label9;
    kit::Label* Label10;
    kit::Label* Label11;
    kit::Label* Label12;
    kit::CheckBox* FastaLines;  // checked: a FASTA taxon is named by its whole name line
    kit::Label* Label13;
    kit::Label* Label14;
    kit::Choice* DataType;  // what the sequences hold: DNA (0) or protein (1)

private:
    trevask::DataType chosenDataType() const;

    trevask::RunSettings& settings_;
};
