#include "Unit3.h"

#include <stdexcept>
#include <string>

#include "kit/convert.h"

namespace {

// The first character of a symbol edit; a text that cannot give one stops "Done"
// here, through the error box, with the earlier symbols already stored.
char symbolOf(const kit::Edit& edit, const char* what) {
    const std::string text = edit.text();
    if (auto problem = trevask::symbolProblem(text)) throw std::invalid_argument(std::string(what) + ": " + *problem);
    return text.front();
}

}  // namespace

TForm3::TForm3(trevask::RunSettings& settings)
    : kit::Form(393, 134, 404 - kit::FrameWidth, 507 - kit::FrameHeight, "Trevask settings"), settings_(settings) {
    // Created in tab order (Button1, Edit2, Edit3, Edit4, OutgroupN).
    Button1 = new kit::Button(296, 424, 57, 25, "Done");
    Label1 = new kit::Label(16, 8, 153, 19, "Gap coding settings");
    Bevel1 = new kit::Bevel(16, 40, 345, 9);
    Bevel2 = new kit::Bevel(16, 168, 345, 9);
    Bevel3 = new kit::Bevel(16, 304, 345, 9);
    Label2 = new kit::Label(16, 64, 58, 13, "INPUT FILE");
    Label3 = new kit::Label(16, 88, 146, 13, "A slash '-' is interpreted as 'gap'");
    Label4 = new kit::Label(16, 192, 70, 13, "OUTPUT FILE");
    Label5 = new kit::Label(96, 216, 58, 13, "Gap present");
    Label6 = new kit::Label(96, 240, 55, 13, "Gap absent");
    Label7 = new kit::Label(96, 264, 67, 13, "Gap unknown");
    Edit2 = new kit::Edit(32, 216, 41, 21, "C");
    Edit3 = new kit::Edit(32, 240, 41, 21, "A");
    Edit4 = new kit::Edit(32, 264, 41, 21, "-");
    Bevel4 = new kit::Bevel(16, 400, 345, 9);
    Label8 = new kit::Label(32, 360, 70, 13, "Designate first ");
    OutgroupN = new kit::Edit(120, 360, 41, 21, "0");
    Label9 = new kit::Label(184, 360, 151, 13, "taxa as outgroup in PAUP block");
    Label10 = new kit::Label(16, 328, 112, 16, "#Nexus file options");
    Label11 = new kit::Label(16, 112, 236, 13, trevask::symbolCaptionsOf(trevask::DataType::Dna).missing);
    Label12 = new kit::Label(16, 136, 232, 13, trevask::symbolCaptionsOf(trevask::DataType::Dna).other);
    FastaLines = new kit::CheckBox(16, 150, 17, 17, false);
    Label13 = new kit::Label(40, 152, 300, 13, "FASTA names: the whole name line (blanks as '_')");
    Label14 = new kit::Label(200, 64, 60, 13, "Data type");
    DataType = new kit::Choice(270, 60, 90, 21, {"DNA", "Protein"}, 0);
    end();
    Label1->setFont(kit::HeadingFont, 16);
    Label10->setFont(kit::UiFont, 13);
    Button1->onClick([this] { Button1Click(); });
    DataType->onChange([this] { DataTypeChange(); });
    setFirstControl(*Button1);
}

// An open window comes to the front; the keyboard focus goes to "Done".
void TForm3::showSettingsWindow() { show(); }

// The symbol lines say what the chosen data type makes of the bytes, before "Done".
void TForm3::DataTypeChange() {
    const auto captions = trevask::symbolCaptionsOf(chosenDataType());
    Label11->copy_label(captions.missing);
    Label12->copy_label(captions.other);
    redraw();
}

trevask::DataType TForm3::chosenDataType() const {
    return DataType->chosen() == 1 ? trevask::DataType::Protein : trevask::DataType::Dna;
}

void TForm3::Button1Click() {
    settings_.presentSymbol = symbolOf(*Edit2, "Gap present");
    settings_.absentSymbol = symbolOf(*Edit3, "Gap absent");
    settings_.unknownSymbol = symbolOf(*Edit4, "Gap unknown");
    settings_.fastaNaming.wholeLine = FastaLines->checked();
    settings_.dataType = chosenDataType();
    settings_.outgroupCount = kit::strToInt(OutgroupN->text());
    hide();
}
