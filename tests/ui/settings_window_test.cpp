/*
 * Drives the settings window through its own widgets and checks what Done lets through. A test
 * types into the edits, clicks Button1, and reads the shared RunSettings that form3 holds by
 * reference. Some tests then run "&Make" on small FASTA files, so a choice is followed into the
 * preview of the written file. Texts that cannot be used must leave an error and an open window.
 * The fixture is rebuilt for each test, but FLTK's event globals are not, so tests that go through
 * the window's callback set them first.
 */
#include "ui_fixture.h"

#include <FL/Fl.H>

namespace uitest {
namespace {

using trevask::testing::readFile;

// Built on the fixture's form3, whose show() only marks it visible; visible() therefore tells open
// from closed without a display.
class SettingsWindow : public WindowsTest {
protected:
    // Changes only the widgets; the settings stay as they were until Button1 is clicked.
    void fill(const char* present, const char* absent, const char* unknown, const char* outgroup) {
        form3.Edit2->setText(present);
        form3.Edit3->setText(absent);
        form3.Edit4->setText(unknown);
        form3.OutgroupN->setText(outgroup);
    }
    // Shows the window first, so that a later visible() == false proves that the click closed it.
    // Texts filled in beforehand must survive this showing.
    void done() {
        form3.showSettingsWindow();
        form3.Button1->click();
    }
    // Order is present, absent, unknown: the initial settings read "CA-".
    std::string symbols() const { return {settings.presentSymbol, settings.absentSymbol, settings.unknownSymbol}; }
};

TEST_F(SettingsWindow, DoneWithTheInitialTextsKeepsTheInitialSettings) {
    EXPECT_EQ(std::string(form3.label()), "Trevask settings");
    done();
    EXPECT_EQ(symbols(), "CA-");
    EXPECT_EQ(settings.outgroupCount, 0);
    EXPECT_FALSE(form3.visible());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsWindow, DoneStoresTheFirstCharactersAndTheEditsKeepTheirText) {
    fill("CT", "AG", "?x", "-2");
    done();
    // Only the first character of each edit counts: "CT", "AG" and "?x" give C, A and ?. The
    // outgroup is read whole and may be negative.
    EXPECT_EQ(symbols(), "CA?");
    EXPECT_EQ(settings.outgroupCount, -2);
    EXPECT_EQ(form3.Edit2->text(), "CT");
    EXPECT_FALSE(form3.visible());
}

TEST_F(SettingsWindow, NewSymbolsReachTheNextOutputFile) {
    fill("1", "0", "?", "0");
    done();
    make({dir.write("gene.fas", FourTaxa)}, dir.file("out.nex"));
    EXPECT_NE(preview().find("SYMBOLS=\"0 1\""), std::string::npos);
}

TEST_F(SettingsWindow, TheFastaNamesChoiceReachesTheNextOutputFile) {
    // Both names begin with "Morelia", so only the rest of the line tells these taxa apart.
    const std::string snakes = dir.write("snakes.fas", ">Morelia spilota\nAC-T\n>Morelia bredli\nACGT\n");
    EXPECT_FALSE(form3.FastaLines->checked());
    form3.FastaLines->click();
    done();
    EXPECT_TRUE(settings.fastaNaming.wholeLine);
    make({snakes}, dir.file("out.nex"));
    EXPECT_NE(preview().find("Morelia_spilota"), std::string::npos);
    form3.FastaLines->click();
    done();
    EXPECT_FALSE(settings.fastaNaming.wholeLine);
}

TEST_F(SettingsWindow, AnOutgroupThatIsNoIntegerStopsAfterTheSymbols) {
    // Differs from the initial 0, so a failed Done that reset the count would show up.
    settings.outgroupCount = 3;
    fill("1", "0", "?", "abc");
    done();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("abc"), std::string::npos);
    // Symbols are stored before the outgroup is read, so they stay changed although this Done
    // failed.
    EXPECT_EQ(symbols(), "10?");
    EXPECT_EQ(settings.outgroupCount, 3);
    EXPECT_TRUE(form3.visible());

    // The window is still open, so correcting the text and clicking again is enough; done() would
    // show it anew.
    form3.OutgroupN->setText("4");
    form3.Button1->click();
    EXPECT_EQ(settings.outgroupCount, 4);
    EXPECT_FALSE(form3.visible());
}

TEST_F(SettingsWindow, ASymbolThatCannotStandInTheOutputStopsAtItsStep) {
    struct Case {
        const char* name;
        int badStep;  // 0: Edit2, 1: Edit3, 2: Edit4
        const char* text;
    };
    const Case cases[] = {{"empty present", 0, ""}, {"blank absent", 1, " x"}, {"tab unknown", 2, "\t"},
                          {"control char", 1, "\x01"}, {"delete char", 2, "\x7f"},
                          {"semicolon present", 0, ";"}, {"bracket absent", 1, "[x"}, {"quote unknown", 2, "'"},
                          {"double quote absent", 1, "\""}, {"closing bracket unknown", 2, "]"},
                          {"parenthesis present", 0, "("}, {"brace absent", 1, "{x"}, {"closing brace unknown", 2, "}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place because form3 keeps a reference to this object; without the reset,
        // symbols stored by the previous case would blur where this one stopped.
        settings = trevask::RunSettings{};
        settings.outgroupCount = 9;
        errors.clear();
        const char* texts[3] = {"1", "0", "?"};
        texts[c.badStep] = c.text;
        // The outgroup text "5" is valid, so a count still at 9 shows that its step was not
        // reached.
        fill(texts[0], texts[1], texts[2], "5");
        done();

        EXPECT_EQ(errors.size(), 1u);
        const std::string stored = "10?";
        const std::string initial = "CA-";
        // Steps before the bad one are stored, the rest keep their initial value: badStep 0 gives
        // "CA-", 1 gives "1A-", 2 gives "10-".
        EXPECT_EQ(symbols(), stored.substr(0, c.badStep) + initial.substr(c.badStep));
        EXPECT_EQ(settings.outgroupCount, 9);
        EXPECT_TRUE(form3.visible());
    }
}

TEST_F(SettingsWindow, TheCloseBoxAppliesNothingAndTheNextDoneAppliesTheTypedText) {
    form3.showSettingsWindow();
    fill("P", "Q", "R", "2");
    // The callback looks at the current event; 0 is no event, so this call counts as the close box
    // and not as a key.
    Fl::e_number = 0;
    form3.do_callback();
    EXPECT_FALSE(form3.visible());
    EXPECT_EQ(symbols(), "CA-");
    EXPECT_EQ(settings.outgroupCount, 0);

    done();
    EXPECT_EQ(symbols(), "PQR");
    EXPECT_EQ(settings.outgroupCount, 2);
}

TEST_F(SettingsWindow, EscapeDoesNotCloseIt) {
    form3.showSettingsWindow();
    // FLTK reports Escape to a window's callback as a shortcut event with this key.
    Fl::e_number = FL_SHORTCUT;
    Fl::e_keysym = FL_Escape;
    form3.do_callback();
    // Put back because the event number is global and would outlive this test.
    Fl::e_number = 0;
    EXPECT_TRUE(form3.visible());
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// The data type choice: protein makes N a residue and X the unknown one, and the file
// says DATATYPE=PROTEIN; a protein alignment read as DNA is refused.
TEST_F(SettingsWindow, TheDataTypeChoiceReachesTheNextOutputFile) {
    const std::string protein = dir.write("cytb.faa", ">a\nMKV-NLW\n>b\nMKVALLW\n>c\nMK--NLW\n");
    EXPECT_EQ(form3.DataType->chosen(), 0);
    // Nothing has been chosen yet, so this run reads the file as DNA.
    make({protein}, dir.file("dna.nex"));
    EXPECT_NE(form4.Edit1->text().find("a letter that no DNA holds"), std::string::npos) << form4.Edit1->text();

    form3.DataType->choose(1);
    done();
    EXPECT_EQ(settings.dataType, trevask::DataType::Protein);
    make({protein}, dir.file("out.nex"));
    EXPECT_NE(preview().find("DATATYPE=PROTEIN"), std::string::npos) << preview();
    // Taxon c is "MK--NLW": its gap covers columns 3 to 4, counted from 1.
    EXPECT_NE(preview().find("[    1:     3 -    4     1*  c ]"), std::string::npos) << preview();
    form3.DataType->choose(0);
    done();
    EXPECT_EQ(settings.dataType, trevask::DataType::Dna);
}

// The lines on the symbols follow the choice at once: in protein N is a residue and X
// the unknown one, so the window must not go on calling N "nucleotide or gap".
TEST_F(SettingsWindow, TheSymbolLinesNameTheChosenDataTypesSymbols) {
    struct Row {
        int choice;
        const char* missing;
        const char* other;
    };
    // Protein comes first because DNA is the initial choice; that way both rows make a real
    // change. Done is not clicked, as the labels must change on the choice itself.
    const Row rows[] = {
        {1, "'?', 'X' and 'x' are interpreted as 'residue or gap'", "All other characters are interpreted as 'residue'"},
        {0, "'?', 'N' and 'n' are interpreted as 'nucleotide or gap'",
         "All other characters are interpreted as 'nucleotide'"},
    };
    for (const Row& row : rows) {
        form3.DataType->choose(row.choice);
        EXPECT_EQ(std::string(form3.Label11->label()), row.missing);
        EXPECT_EQ(std::string(form3.Label12->label()), row.other);
    }
}

}  // namespace
}  // namespace uitest
