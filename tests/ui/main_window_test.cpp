/*
 * Works the main window through its menu items, list and check boxes, and compares the list,
 * counter, preview, status line, message window and files with what each step must give. Dialog
 * answers are queued in `dialogs.answers` before the click that uses them; `dialogs.asked` and
 * `dialogs.folders` record what was requested. A Make takes the paths in Memo1, asks for the
 * output, writes into the temporary folder, then shows the file in RichEdit1 or a failure in
 * form4. The windows share `settings`, so several tests read both a control and the setting behind
 * it.
 */
#include "ui_fixture.h"

#include <FL/Fl.H>

#include <array>
#include <filesystem>
#include <tuple>

namespace uitest {
namespace {

using trevask::testing::fileExists;
using trevask::testing::readFile;

class MainWindow : public WindowsTest {};

// The check box and the counter each have a twin in `settings`, and both sides are read: if they
// differed at the start, the first Make would not do what the window shows.
TEST_F(MainWindow, StartsEmptyAndAgreesWithTheSettings) {
    EXPECT_EQ(std::string(form1.label()), "Trevask v1.2");
    EXPECT_EQ(form1.N_files->text(), "0");
    EXPECT_EQ(form1.Memo1->text(), "");
    EXPECT_EQ(preview(), "");
    EXPECT_TRUE(form1.Codegaps->checked());
    EXPECT_TRUE(settings.codeGaps);
    EXPECT_EQ(settings.fileCount, 0);
    EXPECT_FALSE(form3.visible());
    EXPECT_FALSE(form4.visible());
}

TEST_F(MainWindow, AddingTheSameFileTwiceListsItTwiceAndRunsItTwice) {
    const std::string gene = dir.write("gene.fas", FourTaxa);
    // One answer is used up by each dialog, so the same path is queued twice for the two clicks.
    dialogs.answers = {gene, gene};
    form1.Addfile1->click();
    form1.Addfile1->click();

    EXPECT_EQ(form1.Memo1->lines(), (std::vector<std::string>{gene, gene}));
    EXPECT_EQ(form1.N_files->text(), "2");
    EXPECT_EQ(settings.fileCount, 2);
    EXPECT_EQ(form1.lastChosenPath, gene);

    dialogs.answers.push_back(dir.file("out.nex"));
    form1.Make1->click();
    const std::string written = readFile(dir.file("out.nex"));
    std::size_t blocks = 0;
    // Each dataset's rows stand under one such heading, so the headings count the datasets
    // written. The search goes on one character after the last hit, which would otherwise be found
    // forever.
    for (auto at = written.find("[Datafile: "); at != std::string::npos; at = written.find("[Datafile: ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 2u);
}

// The typed line has no newline at its end, so the added path must first close it; otherwise the
// two would run together into one path. Neither file exists, which does not matter until Make.
TEST_F(MainWindow, AddFileAppendsANewLastLineAfterHandTypedText) {
    typeIntoList("typed.fas");
    dialogs.answers = {"/data/chosen.fas"};
    form1.Addfile1->click();
    EXPECT_EQ(form1.Memo1->lines(), (std::vector<std::string>{"typed.fas", "/data/chosen.fas"}));
    EXPECT_EQ(form1.N_files->text(), "2");
    // Typing goes on after the added path, not into the first one.
    EXPECT_EQ(form1.Memo1->insertionPoint(), form1.Memo1->textBuffer().length());
}

TEST_F(MainWindow, TheSaveDialogStartsInTheFirstDatasetsFolderElseTheWorkingFolder) {
    const std::string working = std::filesystem::current_path().string();
    std::filesystem::create_directory(dir.path() / "loci");
    const std::string inLoci = dir.write("loci/a.fas", FourTaxa);
    const std::string elsewhere = dir.write("b.fas", OtherFourTaxa);
    struct Case {
        std::vector<std::string> list;
        std::string folder;
    };
    // The first line alone decides. When its folder is missing or the line is empty, the working
    // folder is used, even though the second dataset lies in a folder that exists.
    const Case cases[] = {
        {{inLoci, elsewhere}, (dir.path() / "loci").string()},
        {{elsewhere, inLoci}, dir.path().string()},
        {{dir.file("gone/a.fas"), inLoci}, working},
        {{"", inLoci}, working},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.front());
        make(c.list, dir.file("out.nex"));
        // The last two runs cannot read their first dataset, but the dialog comes before the
        // reading, so its folder is recorded all the same.
        EXPECT_EQ(dialogs.folders.back(), c.folder);
    }
}

TEST_F(MainWindow, TheOpenDialogStartsInTheFolderOfTheLastFileChosen) {
    std::filesystem::create_directory(dir.path() / "loci");
    // Chosen, cancelled, chosen, cancelled. Each dialog shows the folder left by the click before
    // it: the third still opens in "loci", because the cancelled second one did not change it.
    dialogs.answers = {dir.write("loci/a.fas", FourTaxa), std::nullopt, dir.write("b.fas", FourTaxa), std::nullopt};
    for (int i = 0; i < 4; ++i) form1.Addfile1->click();
    EXPECT_EQ(dialogs.folders, (std::vector<std::string>{std::filesystem::current_path().string(),
                                                         (dir.path() / "loci").string(),
                                                         (dir.path() / "loci").string(), dir.path().string()}));
}

TEST_F(MainWindow, CancellingTheOpenDialogChangesNothing) {
    dialogs.answers = {"/data/first.fas", std::nullopt};
    form1.Addfile1->click();
    form1.Addfile1->click();
    EXPECT_EQ(form1.Memo1->lines(), (std::vector<std::string>{"/data/first.fas"}));
    EXPECT_EQ(form1.N_files->text(), "1");
    EXPECT_EQ(settings.fileCount, 1);
    EXPECT_EQ(form1.lastChosenPath, "/data/first.fas");
}

TEST_F(MainWindow, TypingAndDeletingUpdateTheCounterAtEveryChange) {
    struct Step {
        const char* typed;  // appended; nullptr: delete the last character
        const char* count;
    };
    // The text grows to "a\nb\n\n" and shrinks back to "a\n". A newline that ends a line adds
    // nothing to the count, so "a" and "a\n" both give 1, while the second newline in a row makes
    // an empty third line.
    const Step steps[] = {{"a", "1"}, {"\n", "1"}, {"b", "2"}, {"\n", "2"}, {"\n", "3"},
                          {nullptr, "2"}, {nullptr, "2"}, {nullptr, "1"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed ? step.typed : "(delete)");
        auto& buffer = form1.Memo1->textBuffer();
        if (step.typed) typeIntoList(step.typed);
        else buffer.remove(buffer.length() - 1, buffer.length());
        EXPECT_EQ(form1.N_files->text(), step.count);
        // The setting must follow every keystroke along with the counter shown.
        EXPECT_EQ(settings.fileCount, std::stoi(step.count));
    }
}

TEST_F(MainWindow, ClearListEmptiesListAndPreviewAfterHandEdits) {
    make({dir.write("gene.fas", FourTaxa)}, dir.file("out.nex"));
    ASSERT_NE(preview(), "");
    typeIntoList("more typed\nlines");
    // The path from the Make, "more typed" and "lines" make three.
    ASSERT_EQ(form1.N_files->text(), "3");

    form1.Clearlist1->click();
    EXPECT_EQ(form1.Memo1->text(), "");
    EXPECT_EQ(preview(), "");
    EXPECT_EQ(form1.N_files->text(), "0");
    EXPECT_EQ(settings.fileCount, 0);
}

// The switch starts on, so the first click turns it off. The setting changes at once, but a file
// and its preview change only with the next run, hence two Makes with two outputs.
TEST_F(MainWindow, CodeGapsSwitchTakesEffectAtTheNextMake) {
    const std::string gene = dir.write("gene.fas", FourTaxa);
    form1.Codegaps->click();
    EXPECT_FALSE(settings.codeGaps);
    make({gene}, dir.file("plain.nex"));
    EXPECT_EQ(preview().find("GAPMATRIX"), std::string::npos);

    form1.Codegaps->click();
    EXPECT_TRUE(settings.codeGaps);
    make({gene}, dir.file("coded.nex"));
    EXPECT_NE(preview().find("GAPMATRIX"), std::string::npos);
}

TEST_F(MainWindow, MakeShowsTheWrittenFileInThePreview) {
    make({dir.write("a.fas", FourTaxa), dir.write("b.fas", OtherFourTaxa)}, dir.file("out.nex"));
    EXPECT_EQ(dialogs.asked, std::vector<kit::FileDialogKind>{kit::FileDialogKind::Save});
    const std::string written = readFile(dir.file("out.nex"));
    // rfind(text, 0) can match only at position 0, so a result of 0 means "starts with". The same
    // form is used for messages in the tests below.
    EXPECT_EQ(written.rfind("#NEXUS", 0), 0u);
    EXPECT_EQ(preview(), written);
    // No failure: the window shows the run's note that b.fas names its taxa otherwise.
    ASSERT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text().rfind(form1.StatusLine->text() + "\nNotes:\n- ", 0), 0u) << form4.Edit1->text();
    EXPECT_NE(form4.Edit1->text().find("u1"), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindow, ANewMakeShowsThePreviewFromItsTopLeft) {
    std::string rows;
    for (int t = 0; t < 40; ++t) rows += ">taxon" + std::to_string(t) + " " + std::string(3000, "ACGT"[t % 4]) + "\n";
    const std::string wide = dir.write("wide.fas", rows);
    make({wide}, dir.file("out.nex"));
    form1.RichEdit1->scrollTo(30, 2000);
    // Checked first, because a view that had not moved would pass the test without showing
    // anything.
    ASSERT_EQ(form1.RichEdit1->topLine(), 30);
    ASSERT_EQ(form1.RichEdit1->leftColumn(), 2000);
    make({wide}, dir.file("out.nex"));
    EXPECT_EQ(form1.RichEdit1->topLine(), 0);
    EXPECT_EQ(form1.RichEdit1->leftColumn(), 0);
}

TEST_F(MainWindow, FailedRunsShowTheirTextAndKeepThePreview) {
    const std::string four = dir.write("four.fas", FourTaxa);
    make({four}, dir.file("good.nex"));
    const std::string before = preview();

    // The missing file stands between two good ones, so a run that skipped it and went on would be
    // noticed.
    make({four, dir.file("missing.fas"), four}, dir.file("bad.nex"));
    EXPECT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), "missing.fas: file not found\nFolder: " + dir.path().string());
    EXPECT_EQ(preview(), before);

    // A second failure while the message is still up replaces its text.
    make({four, dir.write("five.fas", FiveTaxa)}, dir.file("bad.nex"));
    EXPECT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), "five.fas: ERROR: the number of taxa varies among datasets\nFolder: " + dir.path().string() +
                                       "\nto match the taxa of the datasets by name, coding those that a dataset lacks "
                                       "as unknown, use Action > Match taxa by name");
    // Two showings for two failures: the good run before them had no notes and showed nothing.
    EXPECT_EQ(form4.shows, 2);
    EXPECT_EQ(preview(), before);
    EXPECT_EQ(form1.N_files->text(), "2");
    // A refused run is reported in the message window; `errors` would hold only exceptions that
    // escaped a handler.
    EXPECT_TRUE(errors.empty());
}

// A failed run over the files of an earlier one leaves each of them byte for byte, and a
// refused run leaves no file of its own; the preview keeps showing the earlier file.
TEST_F(MainWindow, AFailedRunKeepsEveryEarlierFileAndARefusedOneWritesNone) {
    const std::string a = dir.write("a.fas", FourTaxa), b = dir.write("b.fas", OtherFourTaxa);
    form1.AlsoMrBayes1->click();
    form1.AlsoRaxmlNg1->click();
    form1.AlsoGapTable1->click();
    make({a, b}, dir.file("study.nex"));
    // The files compared byte for byte. The run also writes study.raxml.part and study.files,
    // which are counted at the end of the test.
    const std::vector<std::string> files = {"study.nex", "study.mb.nex", "study.phy", "study.gaps.tsv"};
    std::vector<std::string> before;
    for (const std::string& name : files) before.push_back(readFile(dir.file(name)));
    const std::string shown = preview();
    // The preview shows the main output, the first in the list, not one of the extra files.
    ASSERT_EQ(shown, before.front());

    // The lists fail at different points, after none, one or two datasets were read without fault,
    // so output begun early would show.
    const std::vector<std::string> failing[] = {
        {a, b, dir.write("five.fas", FiveTaxa)},          // stops at the third dataset
        {a, dir.file("missing.fas")},                      // stops at the second
        {a, dir.write("uneven.fas", ">t1 AC\n>t2 A\n>t3 AC\n>t4 AC\n")},
    };
    for (const auto& list : failing) {
        SCOPED_TRACE(list.back());
        make(list, dir.file("study.nex"));
        EXPECT_TRUE(form4.visible());
        for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(readFile(dir.file(files[i])), before[i]) << files[i];
        EXPECT_EQ(preview(), shown);
        // The same list again under a new name: here nothing exists beforehand, so any file found
        // was left by the refused run.
        make(list, dir.file("fresh.nex"));
        for (const char* name : {"fresh.nex", "fresh.mb.nex", "fresh.phy", "fresh.gaps.tsv"})
            EXPECT_FALSE(fileExists(dir.file(name))) << name;
    }
    std::size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left += entry.is_regular_file();
    // Ten files: the four compared above, study.raxml.part and study.files, and the datasets
    // a.fas, b.fas, five.fas and uneven.fas. missing.fas was never made, and the "fresh" names
    // must not be there.
    EXPECT_EQ(left, files.size() + 6);  // the outputs, their list and the datasets: no temporary file stayed
}

// The message leads with what is wrong and the file's own name, however long its folder,
// and names the folder whole below; the status line says nothing was written.
TEST_F(MainWindow, AFailureNamesTheFileFirstAndItsFolderWhole) {
    // Two folder names of 120 characters make a path of more than 240, while each name stays
    // within the usual limit of 255 for one name.
    const std::filesystem::path deep = dir.path() / std::string(120, 'f') / std::string(120, 'g');
    std::filesystem::create_directories(deep);
    const std::string four = dir.write("four.fas", FourTaxa);
    const std::string uneven = (deep / "uneven.fas").string();
    trevask::testing::writeFile(uneven, ">t1 AC\n>t2 A\n>t3 AC\n>t4 AC\n");
    struct Case {
        std::vector<std::string> list;
        std::string first;  // the first line shown starts so
    };
    const Case cases[] = {
        {{four, (deep / "locus_3.fas").string()}, "locus_3.fas: file not found"},
        {{four, dir.write("five.fas", FiveTaxa)}, "five.fas: ERROR: the number of taxa varies among datasets"},
        {{uneven}, "ERROR: the sequences of uneven.fas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        make(c.list, (deep / "out.nex").string());
        const std::string text = form4.Edit1->text();
        EXPECT_EQ(text.rfind(c.first, 0), 0u) << text;
        // The folder expected is that of the dataset at fault, not of the output. The second case
        // tells them apart: five.fas lies in the top folder while out.nex would go into the deep
        // one.
        const std::string folder = std::filesystem::path(c.list.back()).parent_path().string();
        EXPECT_NE(text.find("\nFolder: " + folder), std::string::npos) << text;
        EXPECT_EQ(text.find("bytes)"), std::string::npos) << "a path was cut: " << text;
        EXPECT_EQ(form1.StatusLine->text().rfind("Nothing was written: " + c.first, 0), 0u) << form1.StatusLine->text();
    }
}

// After a run the status line says what was written and where; the run's notes (here
// the taxa renamed in the files for other programs) go to the message window.
TEST_F(MainWindow, TheStatusLineSaysWhatWasWrittenAndTheNotesAreShown) {
    make({dir.write("a.fas", FourTaxa)}, dir.file("plain.nex"));
    // Eight characters are the six alignment columns and one coded character for each of the two
    // gaps.
    EXPECT_EQ(form1.StatusLine->text(),
              "Wrote plain.nex (4 taxa, 8 characters, 1 dataset, 2 gaps, 0 informative) in " + dir.path().string());
    EXPECT_FALSE(form4.visible()) << "a run without notes shows no message";

    form1.AlsoRaxmlNg1->click();
    form1.AlsoGapTable1->click();
    // The first name holds a quote, which the files for other programs do not keep, so this run
    // has a note to show. The rows are otherwise the same as before, and so are the counts.
    make({dir.write("odd.fas", ">O'Brien AC--GT\n>t2 ACTTGT\n>t3 A---GT\n>t4 ACTTG-\n")}, dir.file("study.nex"));
    // The extra files follow the main one by bare name, and the folder they share is given once at
    // the end.
    EXPECT_EQ(form1.StatusLine->text(), "Wrote study.nex (4 taxa, 8 characters, 1 dataset, 2 gaps, 0 informative), "
                                        "study.phy, study.raxml.part, study.gaps.tsv, study.files in " + dir.path().string());
    ASSERT_TRUE(form4.visible());
    EXPECT_EQ(form4.Edit1->text(), form1.StatusLine->text() +
                                       "\nNotes:\n- taxon renamed in the reader-ready files: O'Brien -> O_Brien");
}

// A file that holds a user's dataset is never replaced, neither the output chosen (a
// FASTA file picked by mistake) nor a file beside it (data.phy for RAxML-NG): the run is
// refused with the file's name first, and every file stays as it was.
TEST_F(MainWindow, AFileHoldingAUsersDatasetIsRefusedAndKept) {
    const std::string a = dir.write("a.fas", FourTaxa);
    const std::string phylip = dir.write("data.phy", "4 6\nt1 AC--GT\nt2 ACTTGT\nt3 A---GT\nt4 ACTTG-\n");
    const std::string picked = dir.write("picked.fas", OtherFourTaxa);
    struct Case {
        std::string output;
        bool raxml;
        std::string first;  // the message starts so
    };
    // The first case has data.phy in the way of an extra file, the second has the chosen output
    // itself in the way, with the extra file switched off.
    const Case cases[] = {
        {dir.file("data.nex"), true, "the file data.phy holds a PHYLIP dataset"},
        {picked, false, "the output file picked.fas holds a FASTA dataset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // A click flips the item, so it is clicked only when its state differs from the one the
        // case needs.
        if (form1.AlsoRaxmlNg1->checked() != c.raxml) form1.AlsoRaxmlNg1->click();
        make({a}, c.output);
        ASSERT_TRUE(form4.visible());
        EXPECT_EQ(form4.Edit1->text().rfind(c.first, 0), 0u) << form4.Edit1->text();
        EXPECT_NE(form4.Edit1->text().find("\nFolder: " + dir.path().string()), std::string::npos);
        EXPECT_EQ(readFile(phylip), "4 6\nt1 AC--GT\nt2 ACTTGT\nt3 A---GT\nt4 ACTTG-\n");
        EXPECT_EQ(readFile(picked), OtherFourTaxa);
        // Only data.phy was in the way, yet data.nex is not written either: the refusal covers the
        // whole run.
        EXPECT_FALSE(fileExists(dir.file("data.nex")));
        // No run has succeeded in this test, so the preview is still empty.
        EXPECT_EQ(preview(), "");
        // Closed, so that the check for a visible message in the next case cannot be met by this
        // one.
        form4.Button1->click();
    }
}

TEST_F(MainWindow, AnEmptyLineInTheListIsAFileNotFound) {
    const std::string four = dir.write("four.fas", FourTaxa);
    // Three lines, the middle one empty: the two newlines in a row make a dataset of their own,
    // which is counted and not dropped.
    form1.Memo1->setText(four + "\n\n" + four + "\n");
    ASSERT_EQ(form1.N_files->text(), "3");
    dialogs.answers.push_back(dir.file("out.nex"));
    form1.Make1->click();
    // An empty path has neither a name nor a folder to show, so the message gives its place in the
    // list, counted from 1, and has no "Folder:" line.
    EXPECT_EQ(form4.Edit1->text(), "file not found: an empty path as dataset 2");
    EXPECT_EQ(form1.StatusLine->text(), "Nothing was written: file not found: an empty path as dataset 2");
}

TEST_F(MainWindow, CancelledMakeChangesNothing) {
    make({dir.write("gene.fas", FourTaxa)}, dir.file("first.nex"));
    const std::string before = preview();
    dialogs.answers.push_back(std::nullopt);
    form1.Make1->click();
    EXPECT_EQ(preview(), before);
    EXPECT_FALSE(form4.visible());
    // Two dialogs: the one of the first Make and the cancelled one. The cancelled Make did ask,
    // and then stopped.
    EXPECT_EQ(dialogs.asked.size(), 2u);
}

// The list is checked before the Save dialog, so nobody chooses an output for a run that cannot
// start. The wording of the message is left open.
TEST_F(MainWindow, MakeWithAnEmptyListRefusesWithoutAskingForTheOutput) {
    form1.Make1->click();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_TRUE(form4.visible());
    EXPECT_FALSE(form4.Edit1->text().empty());
}

TEST_F(MainWindow, EachAlsoWriteItemTicksItsOwnExtraFile) {
    using Also = trevask::AlsoWrite;
    EXPECT_FALSE(form1.alsoWrite().any());
    // Pairs each menu item with the field it must set, through a pointer to member, so that one
    // loop serves all four.
    const std::pair<kit::MenuItem*, bool Also::*> items[] = {{form1.AlsoMrBayes1, &Also::mrbayes},
                                                              {form1.AlsoRaxmlNg1, &Also::raxmlNg},
                                                              {form1.AlsoIqtree1, &Also::iqtree},
                                                              {form1.AlsoGapTable1, &Also::table}};
    for (const auto& [item, field] : items) {
        SCOPED_TRACE(item->path());
        item->click();
        EXPECT_TRUE(item->checked());
        Also expected;
        expected.*field = true;
        const Also also = form1.alsoWrite();
        // All four fields are compared, so an item that set another's field as well would fail,
        // not only one that missed its own.
        EXPECT_EQ(std::tie(also.mrbayes, also.raxmlNg, also.iqtree, also.table),
                  std::tie(expected.mrbayes, expected.raxmlNg, expected.iqtree, expected.table));
        // The second click clears the item again; the next round relies on starting with none
        // ticked.
        item->click();
        EXPECT_FALSE(form1.alsoWrite().any());
    }
}

TEST_F(MainWindow, MakeWritesTheTickedExtraFilesBesideTheOutput) {
    form1.AlsoMrBayes1->click();
    form1.AlsoGapTable1->click();
    make({dir.write("a.fas", FourTaxa)}, dir.file("run.nex"));
    EXPECT_TRUE(fileExists(dir.file("run.mb.nex")));
    EXPECT_TRUE(fileExists(dir.file("run.gaps.tsv")));
    // The extra files that were not ticked must be absent, and the preview stays with the main
    // output.
    EXPECT_FALSE(fileExists(dir.file("run.phy")));
    EXPECT_FALSE(fileExists(dir.file("run.iqtree.nex")));
    EXPECT_EQ(preview(), readFile(dir.file("run.nex")));
}

TEST_F(MainWindow, ProgramSettingsShowsTheSettingsWindowEachTime) {
    form1.Change1->click();
    EXPECT_TRUE(form3.visible());
    // A value typed but not confirmed must outlast a second call of the menu item, which shows the
    // open window again without filling it anew.
    form3.Edit2->setText("T");
    form1.Change1->click();
    EXPECT_EQ(form3.shows, 2);
    EXPECT_EQ(form3.Edit2->text(), "T");  // nothing reset
}

TEST_F(MainWindow, ExitAndTheCloseBoxHideEveryWindowButEscapeDoesNot) {
    // Registers the windows with the application, which has to know them all to hide them when the
    // program ends.
    application.createForm(form1);
    application.createForm(form3);
    application.createForm(form4);
    struct Case {
        const char* name;
        void (*act)(TForm1&);
        bool ends;
    };
    // The window's callback serves both the close box and Escape, and tells them apart by FLTK's
    // current event: Escape arrives as a shortcut event with that key. The event fields are
    // therefore set before the callback is called.
    const Case cases[] = {
        {"Exit", [](TForm1& f) { f.Exit1->click(); }, true},
        {"close box", [](TForm1& f) { Fl::e_number = 0; f.do_callback(); }, true},
        {"Escape", [](TForm1& f) { Fl::e_number = FL_SHORTCUT; Fl::e_keysym = FL_Escape; f.do_callback(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks the windows as visible without opening them, anew for each case, since the case
        // before may have hidden them.
        form1.set_visible();
        form3.set_visible();
        form4.set_visible();
        c.act(form1);
        EXPECT_EQ(form1.visible() == 0, c.ends);
        EXPECT_EQ(form3.visible() == 0, c.ends);
        EXPECT_EQ(form4.visible() == 0, c.ends);
    }
    // The event is global to FLTK; left as a shortcut, it could make a later test's close look
    // like Escape.
    Fl::e_number = 0;
}

// The list takes NEXUS, PHYLIP and Clustal files too, told apart by their content: the
// same taxa as FASTA give the same rows.
TEST_F(MainWindow, ListedNexusPhylipAndClustalFilesAreReadByTheirContent) {
    const std::string fasta = dir.write("a.fas", FourTaxa);
    // '.' repeats the character of the first row: "..TT.." under AC--GT reads ACTTGT, ".---.."
    // reads A---GT and "..TT.-" reads ACTTG-. The ending ".dat" gives no hint of the format.
    const std::string nexus = dir.write("b.dat", "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=4 NCHAR=6; FORMAT DATATYPE=DNA GAP=- MATCHCHAR=.;\n"
                                                 "MATRIX t1 AC--GT t2 ..TT.. t3 .---.. t4 ..TT.-;\nEND;\n");
    const std::string phylip = dir.write("c.dat", "4 6\nt1 AC--GT\nt2 ACTTGT\nt3 A---GT\nt4 ACTTG-\n");
    const std::string clustal = dir.write("d.dat", "CLUSTAL W\n\nt1 AC--GT\nt2 ACTTGT\nt3 A---GT\nt4 ACTTG-\n");
    make({fasta, nexus, phylip, clustal}, dir.file("out.nex"));
    ASSERT_TRUE(fileExists(dir.file("out.nex"))) << (errors.empty() ? "" : errors.front());
    const std::string written = readFile(dir.file("out.nex"));
    // The rows as the output writes them, with the match characters resolved; they must follow
    // directly on the heading of each of the four files.
    const std::string rows = "t1   AC--GT\nt2   ACTTGT\nt3   A---GT\nt4   ACTTG-\n";
    for (const std::string& path : {fasta, nexus, phylip, clustal})
        EXPECT_NE(written.find("[Datafile: " + path + "]\n" + rows), std::string::npos) << path;
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

TEST_F(MainWindow, TheMenuItemsHaveTheirShortcuts) {
    const std::pair<kit::MenuItem*, int> items[] = {
        {form1.Addfile1, FL_CTRL + 'o'},          {form1.Make1, FL_CTRL + 'm'},
        {form1.Change1, FL_CTRL + 'p'},           {form1.Clearlist1, FL_CTRL + FL_SHIFT + 'l'},
        {form1.Exit1, FL_CTRL + 'q'},
    };
    for (const auto& [item, key] : items) {
        SCOPED_TRACE(item->path());
        // Found through the FLTK menu by the item's path, so the test reads the key that FLTK acts
        // on and not the one the item was given.
        const Fl_Menu_Item* entry = form1.MainMenu1->find_item(item->path().c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->shortcut(), key);
    }
}

// Widened and heightened, the window gives the list and the status line its width and the
// preview its width and height; the parts above the preview keep their rows.
TEST_F(MainWindow, TheListAndThePreviewWidenWithTheWindow) {
    struct Part {
        Fl_Widget* widget;
        bool widens, heightens;
    };
    const Part parts[] = {{form1.Memo1, true, false},      {form1.RichEdit1, true, true},
                          {form1.StatusLine, true, false}, {form1.N_files, false, false},
                          {form1.Codegaps, false, false},  {form1.Label2, false, false}};
    std::vector<std::array<int, 4>> before;
    // Positions and sizes are taken before the resize, so the checks rest on the difference and
    // not on the layout's own numbers.
    for (const Part& part : parts) before.push_back({part.widget->x(), part.widget->y(), part.widget->w(), part.widget->h()});
    form1.resize(form1.x(), form1.y(), form1.w() + 300, form1.h() + 200);
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        SCOPED_TRACE(i);
        const Fl_Widget& w = *parts[i].widget;
        EXPECT_EQ(w.x(), before[i][0]);
        EXPECT_EQ(w.y(), before[i][1]);
        // The full 300 go to a part that widens and none to the others. Since x and y must not
        // change either, the extra height can go only to the preview, below everything else.
        EXPECT_EQ(w.w(), before[i][2] + (parts[i].widens ? 300 : 0));
        EXPECT_EQ(w.h(), before[i][3] + (parts[i].heightens ? 200 : 0));
    }
}

// At scale 2 every window, part and font is twice its size at scale 1.
TEST(Scaled, WindowsPartsAndFontsTakeTheScreensScale) {
    kit::Application application{[](const std::string&) {}};
    application.initialize();
    trevask::RunSettings settings;
    ScriptedDialogs dialogs;
    auto geometry = [](const Fl_Widget& w) { return std::array<int, 4>{w.x(), w.y(), w.w(), w.h()}; };
    struct Measured {
        std::array<int, 4> main, memo, preview, settingsWindow, done, message, ok;
        int listFont, labelFont;
    };
    auto measure = [&](double scale) {
        // The scale is global and is read while a window is built, so it has to be set before the
        // constructors run.
        kit::setScale(scale);
        NoDisplay<TForm3> form3{settings};
        NoDisplay<TForm4> form4;
        TForm1 form1{settings, form3, form4, dialogs, kit::inlineWorker()};
        // Set back before the sizes are read: a finished window keeps its measures, and later
        // tests must find scale 1 again.
        kit::setScale(1);
        return Measured{geometry(form1), geometry(*form1.Memo1), geometry(*form1.RichEdit1), geometry(form3),
                        geometry(*form3.Button1), geometry(form4), geometry(*form4.Button1),
                        form1.N_files->textsize(), form1.Label1->labelsize()};
    };
    const Measured one = measure(1), two = measure(2);
    // Fixed numbers for scale 1, since the comparison below would also hold if both scales were
    // wrong by the same factor. At scale 2 the 841 by 602 window must be 1682 by 1204, and its
    // position doubles as well.
    EXPECT_EQ(one.main, (std::array<int, 4>{241, 174, 841, 602}));  // the window's own size at scale 1
    EXPECT_EQ(one.message, (std::array<int, 4>{461, 275, 460, 86}));
    const std::pair<std::array<int, 4>, std::array<int, 4>> pairs[] = {
        {one.main, two.main}, {one.memo, two.memo}, {one.preview, two.preview}, {one.settingsWindow, two.settingsWindow},
        {one.done, two.done}, {one.message, two.message}, {one.ok, two.ok}};
    for (const auto& [at1, at2] : pairs)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(at2[k], 2 * at1[k]);
    EXPECT_EQ(two.listFont, 2 * one.listFont);
    EXPECT_EQ(two.labelFont, 2 * one.labelFont);
}

// "Match taxa by name" under Action: a dataset that lacks a taxon of another is coded
// with a row of '?' for it instead of stopping the run, and the notes name it.
TEST_F(MainWindow, MatchTaxaByNameCodesDatasetsThatLackTaxa) {
    const std::string four = dir.write("four.fas", FourTaxa), five = dir.write("five.fas", FiveTaxa);
    EXPECT_FALSE(form1.MatchNames1->checked());
    // With the item off, five taxa against four stop the run, and no file may appear. The same
    // list is run again below with the item on.
    make({five, four}, dir.file("bad.nex"));
    EXPECT_NE(form4.Edit1->text().find("ERROR: the number of taxa varies among datasets"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("bad.nex")));
    // Names that differ by place are noted in the desktop's terms, not the command line's.
    make({four, dir.write("other.fas", OtherFourTaxa)}, dir.file("by_place.nex"));
    EXPECT_NE(form4.Edit1->text().find("(Action > Match taxa by name matches taxa by name)"), std::string::npos)
        << form4.Edit1->text();
    // The option's command-line name would mean nothing to someone at the window, so the note must
    // not contain it.
    EXPECT_EQ(form4.Edit1->text().find("--match-names"), std::string::npos) << form4.Edit1->text();

    form1.MatchNames1->click();
    EXPECT_TRUE(form1.MatchNames1->checked());
    make({five, four}, dir.file("out.nex"));
    const std::string written = readFile(dir.file("out.nex"));
    EXPECT_EQ(preview(), written);
    // The blank after the number belongs to the search: without it, a count such as 50 would match
    // too.
    EXPECT_NE(written.find("NTAX=5 "), std::string::npos);
    // t5 is missing from four.fas and gets six '?', one for each column of that dataset; the four
    // taxa it has keep their rows.
    EXPECT_NE(written.find("[Datafile: " + four + "]\nt1   AC--GT\nt2   ACTTGT\nt3   A---GT\nt4   ACTTG-\nt5   ??????\n"),
              std::string::npos)
        << written;
    EXPECT_NE(form4.Edit1->text().find("lacks 1 of the 5 taxa, coded as unknown ('?') for it: t5"), std::string::npos)
        << form4.Edit1->text();
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace uitest
