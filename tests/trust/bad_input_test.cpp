// The catalogue of bad input. Every case runs end to end three ways: through
// trevask-cli, through a CodingRun that replaces the output only on success (the
// CLI's way) and through one that writes the output in place (the desktop way).
// Each way must give the expected text or result, leave every input file as it
// was, and leave the output as that way promises after a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/coding_run.h"
#include "support/files.h"
#include "trust/trust_support.h"

namespace trevask::testing {
namespace {

namespace fs = std::filesystem;

// Two small datasets of four taxa: 12 columns with 2 gaps, 8 columns with 2 gaps.
const std::string Gene1 = ">Alpha\nACGT--ACGTAC\n>Beta\nACGT--ACGTAC\n>Gamma\nACGTAAAC--AC\n>Delta\nACGTAAAC--AC\n";
// Alpha's gap covers columns 2 to 4 and Beta's columns 3 to 4, counted from 0, so their shared end
// still leaves two gaps. Each gap adds one character to the output, so this gene gives 8 + 2 = 10
// and Gene1 gives 12 + 2 = 14. The 24 and 34 expected further down are sums of these.
const std::string Gene2 = ">Alpha\nAC---TGA\n>Beta\nACG--TGA\n>Gamma\nACGT?TGA\n>Delta\nACGTATGA\n";
// It differs from whatever a run writes, so the snapshot comparison tells a kept output from a
// rewritten one. An in-place run that fails on its first dataset must have emptied it.
const std::string PreviousOutput = "#NEXUS\n[an earlier output that a failed run must keep]\n";

// The order of the members matters: a case sets its symbols by position, as present, absent,
// unknown.
struct Symbols {
    char present = 'C', absent = 'A', unknown = '-';
};

// What a case lays out in its folder and what it expects.
struct Scenario {
    // Paths in the order of the run. They may lie outside the folder (/proc/cpuinfo) or be empty,
    // as in the case of an empty line in the list.
    std::vector<std::string> datasets;
    std::string output;   // empty: out.nex in the folder
    std::string message;  // the failure text; empty when the run must succeed
    std::string hint;     // the line the command line prints after it, if any
    // `characters` is the sum over the datasets of their columns plus their gaps, so Gene1 and
    // Gene2 together give 14 + 10 = 24.
    std::int64_t taxa = 0, characters = 0, datasetCount = 0;  // of a successful run
    // Each is searched for anywhere in the file. Holding them as std::string lets them contain NUL
    // bytes.
    std::vector<std::string> contains;  // byte strings the written file must hold
    // Datasets whose blocks an in-place run leaves in the output before it fails;
    // nullopt when the output is refused before it is opened.
    std::optional<std::size_t> blocksBefore;
    // Must be false when `output` names a dataset, a folder, a device or a path that cannot be
    // created, because SetUp writes the earlier text straight to that path. It is also false where
    // the case has written its own earlier output.
    bool previousOutput = true;  // put an earlier output at `output` before the run
};

// The same values mark a case and ask casesFor for a way. The suite that replaces on success asks
// with All, so it receives no CliOnly or InPlaceOnly case.
enum class Ways { All, CliOnly, InPlaceOnly, NotInPlace };

// The catalogue is made before any test has a folder, so a case holds a function that lays out its
// files and not the files themselves. SetUp calls it with the folder of the running test.
struct Case {
    // Becomes the last part of the test's name, so it must be unique and hold nothing but letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    std::function<Scenario(const TempDir&)> build;
    Symbols symbols{};
    Ways ways = Ways::All;
    // Permissions do not stop root, who runs CI: such a case runs as "nobody" instead
    // (the CLI in a child that has dropped to that user, the CodingRun in a forked
    // child that has), and is skipped, saying why, when there is no such user.
    bool unprivileged = false;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Leaves `message` empty, which is what tells the three tests to expect a success. The earlier
// output stays switched on, so the run also has to replace an existing file.
Scenario success(std::vector<std::string> datasets, std::int64_t taxa, std::int64_t characters) {
    Scenario s;
    // The size is read before the vector is moved from on the next line.
    s.datasetCount = static_cast<std::int64_t>(datasets.size());
    s.datasets = std::move(datasets);
    s.taxa = taxa;
    s.characters = characters;
    return s;
}

// `blocksBefore`, where given, equals the zero-based place of the failing dataset: in {gene1, bad}
// it is 1, and one block is left. A caller that passes an empty message must fill it in before
// returning, since an empty one means success.
Scenario failure(std::vector<std::string> datasets, std::string message, std::optional<std::size_t> blocksBefore) {
    Scenario s;
    s.datasets = std::move(datasets);
    s.message = std::move(message);
    s.blocksBefore = blocksBefore;
    return s;
}

// The output named by another spelling of the one listed dataset: refused before opening.
Scenario outputIsDataset(const TempDir& dir, const std::function<std::string(const std::string&)>& respell) {
    // The dataset is written before `respell` runs, because some cases make a link to it there,
    // and a hard link needs its target to exist.
    const std::string dataset = dir.write("gene1.fas", Gene1);
    // The dataset stands second in the list, so comparing the output with the first path alone
    // would not find it.
    Scenario s = failure({dir.write("gene2.fas", Gene2), dataset}, "", std::nullopt);
    s.output = respell(dataset);
    // The text quotes the output as it was spelled on the way in, not the dataset's own path.
    s.message = "the output file is one of the listed datasets, which it would overwrite: " + s.output;
    // Writing an earlier output here would go through the link or the alternative spelling and
    // overwrite the dataset itself.
    s.previousOutput = false;
    return s;
}

// The whole text for an empty or blank file. For other content the callers add what the file
// starts with, or that it is binary.
std::string noTaxa(const std::string& path) { return "ERROR: no taxa were found in " + path + ": no name starts with '>'"; }
// The same for a file that holds text: what its first line starts with.
std::string noTaxaStarting(const std::string& path, const std::string& firstLine) {
    return noTaxa(path) + "; it starts with '" + firstLine +
           "', where a FASTA name ('>NAME'), #NEXUS, a PHYLIP header (the numbers of taxa and characters) or a "
           "Clustal title (CLUSTAL ...) was expected";
}
// The first line of the file, its words one blank apart.
std::string firstWordsOf(const std::string& path) {
    // The first line of a system file differs between machines, so the expected text is taken from
    // the file when the case is built. A line "processor\t: 0" becomes "processor : 0", since the
    // stream splits at any white space.
    std::ifstream in(path);
    std::string line, word, words;
    std::getline(in, line);
    std::istringstream split(line);
    while (split >> word) words += (words.empty() ? "" : " ") + word;
    return words;
}

// The taxa are numbered from 1 in file order, and the names are given as the reader holds them,
// which may be shorter than in the file: "Felixx" is reported as "Felix".
std::string sameName(const std::string& path, int first, const std::string& firstName, int second,
                     const std::string& secondName) {
    return "ERROR: two taxa of " + path + " have the same name, which NEXUS readers refuse: taxon " +
           std::to_string(first) + " (" + firstName + ") and taxon " + std::to_string(second) + " (" + secondName + ")";
}

// Gives one line without a line break: 3 + 50,000,000 + 4 + 50,000,000 = 100,000,007 bytes. Blanks
// alone separate the names from the sequences.
std::string oneLineOf100MB() {
    const std::size_t length = 50'000'000;
    std::string sequence(length, 'A');
    // The single gap, at columns 1000 and 1001 of taxon a with nucleotides on both sides. It makes
    // the expected count 50,000,000 + 1.
    sequence.replace(1000, 2, "--");
    std::string line = ">a " + sequence + " >b ";
    // The string is reused for taxon b. Its nucleotides under the gap keep both sequences equally
    // long and add no second gap.
    sequence.replace(1000, 2, "GG");
    line += sequence;
    return line;
}

// The static vector is built on the first call and shared by the three calls of casesFor. The
// failure texts are compared as whole strings, so a change of wording in the program has to be
// repeated here to the byte.
const std::vector<Case>& catalogue() {
    static const std::vector<Case> cases{
        {"EmptyFileHasNoTaxa",
         [](const TempDir& d) { return failure({d.write("empty.fas", "")}, noTaxa(d.file("empty.fas")), 0); }},
        {"WhiteSpaceOnlyHasNoTaxa",
         [](const TempDir& d) { return failure({d.write("blank.fas", " \r\n\t\n\f")}, noTaxa(d.file("blank.fas")), 0); }},
        // NEXUS, PHYLIP and Clustal files are read through NCL: its own message, with the line.
        {"NexusMatrixWithoutDimensionsIsRefused",
         [](const TempDir& d) {
             const std::string nexus = d.write("data.nex", "#NEXUS\nBEGIN DATA;\nMATRIX\nAlpha ACGT\n;\nEND;\n");
             return failure({d.write("gene1.fas", Gene1), nexus},
                            "ERROR: " + nexus + ": line 4: TAXA Block has been not been read, but a Matrix command "
                            "(which requires a TAXA block) has been encountered. Either add a TAXA block or (for "
                            "blocks other than the TREES block) you may use a \"DIMENSIONS NEWTAXA NTAX= ...\" "
                            "command to introduces taxa.",
                            1);
         }},
        {"PhylipFileWithTaxaMissingIsRefused",
         [](const TempDir& d) {
             const std::string phylip = d.write("data.phy", "4 8\nAlpha AC---TGA\nBeta ACG--TGA\n");
             return failure({phylip},
                            "ERROR: " + phylip + ": line 4: Unexpected end of file. Expecting data for 4 taxa, but "
                            "only found data for 2",
                            0);
         }},
        {"NexusProteinMatrixIsRefused",
         [](const TempDir& d) {
             // The matrix is complete and has four taxa like Gene1, which leaves its data type as
             // the one reason to refuse it.
             const std::string nexus = d.write("protein.nex", "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=4 NCHAR=3;\n"
                                                              "FORMAT DATATYPE=PROTEIN;\nMATRIX\nAlpha ACD\nBeta EFG\n"
                                                              "Gamma HIK\nDelta LMN\n;\nEND;\n");
             return failure({d.write("gene1.fas", Gene1), nexus},
                            "ERROR: " + nexus + " holds protein data; only DNA, RNA or nucleotide data can be coded"
                            "; to code amino acids, use --datatype protein", 1);
         }},
        {"NexusWithTwoMatricesIsRefused",
         [](const TempDir& d) {
             // Both matrices are DNA with the same four taxa and valid when taken singly, so the
             // refusal rests on their number.
             const std::string nexus = d.write(
                 "two.nex", "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=4; TAXLABELS Alpha Beta Gamma Delta; END;\n"
                            "BEGIN CHARACTERS; DIMENSIONS NCHAR=2; FORMAT DATATYPE=DNA;\n"
                            "MATRIX Alpha AC Beta AC Gamma AC Delta AC; END;\n"
                            "BEGIN CHARACTERS; DIMENSIONS NCHAR=2; FORMAT DATATYPE=DNA;\n"
                            "MATRIX Alpha GT Beta GT Gamma GT Delta GT; END;\n");
             return failure({nexus},
                            "ERROR: " + nexus + " holds 2 character blocks; only one matrix per file can be coded: "
                            "put each in a file of its own",
                            0);
         }},
        {"PhylipHeaderLargerThanTheFileIsRefused",
         [](const TempDir& d) {
             // The file has 12 + 9 + 8 + 9 + 9 = 47 bytes, the size quoted in the message. Editing
             // these rows changes that number.
             const std::string phylip = d.write("huge.phy", "4 999999999\nAlpha AC\nBeta AC\nGamma AC\nDelta AC\n");
             return failure({phylip},
                            "ERROR: " + phylip + " promises 4 taxa of 999999999 characters, more than its 47 bytes "
                            "can hold",
                            0);
         }},
        // A comment that says "matrix" before the dimensions hides nothing of them.
        {"NexusDimensionsLargerThanTheFileAreRefused",
         [](const TempDir& d) {
             // Kept in a variable so that the expected message can take the byte count from the
             // content itself.
             const std::string content =
                 "#NEXUS\n[ the matrix of rbcL ]\nBEGIN DATA; DIMENSIONS NTAX=4 NCHAR=900000000;\n"
                 "FORMAT DATATYPE=DNA INTERLEAVE;\nMATRIX\nAlpha AC\nBeta AC\nGamma AC\nDelta AC\n;\nEND;\n";
             const std::string nexus = d.write("huge.nex", content);
             return failure({d.write("gene1.fas", Gene1), nexus},
                            "ERROR: " + nexus + " promises 4 taxa of 900000000 characters, more than its " +
                                std::to_string(content.size()) + " bytes can hold",
                            1);
         }},
        {"ClustalWithAForeignByteIsRefused",
         [](const TempDir& d) {
             const std::string clustal = d.write("bad.aln", "CLUSTAL W (1.83)\n\nAlpha AC\xB2T\nBeta  ACGT\n");
             return failure({clustal},
                            "ERROR: " + clustal + ": line 3: expected a nucleotide, an IUPAC code, '-' or '?', "
                            "found the byte 0xB2",
                            0);
         }},
        // The same two genes as NEXUS, PHYLIP and Clustal files: read like the FASTA files.
        {"NexusPhylipAndClustalDatasetsAreRead",
         [](const TempDir& d) {
             // The dots are match characters that repeat the first row: Beta's ....--...... stands
             // for ACGT--ACGTAC, its row in Gene1.
             const std::string nexus = d.write(
                 "gene1.nex", "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=4 NCHAR=12; FORMAT DATATYPE=DNA GAP=- MATCHCHAR=.;\n"
                              "MATRIX\nAlpha ACGT--ACGTAC\nBeta ....--......\nGamma ....AAAC--AC\n"
                              "Delta ....AAAC--AC\n;\nEND;\n");
             const std::string phylip = d.write("gene2.phy", "4 8\nAlpha AC---TGA\nBeta ACG--TGA\n"
                                                             "Gamma ACGT?TGA\nDelta ACGTATGA\n");
             // The last line holds the conservation marks of the Clustal format. It has no name
             // and must not be counted as a fifth taxon.
             const std::string clustal = d.write("gene2.aln", "CLUSTAL W (1.83) multiple sequence alignment\n\n"
                                                              "Alpha AC---TGA\nBeta  ACG--TGA\nGamma ACGT?TGA\n"
                                                              "Delta ACGTATGA\n      **   ***\n");
             // 34 is 14 for Gene1 plus 10 for each of the two files that hold Gene2.
             Scenario s = success({nexus, phylip, clustal}, 4, 34);
             s.contains = {"\nAlpha   ACGT--ACGTAC\n", "\nGamma   ACGT?TGA\n"};
             return s;
         }},
        {"SystemFileWithoutANameHasNoTaxa",
         [](const TempDir& d) { return failure({d.write("gene1.fas", Gene1), "/proc/cpuinfo"},
                                                noTaxaStarting("/proc/cpuinfo", firstWordsOf("/proc/cpuinfo")), 1); }},
        {"EmptyFileAfterADatasetHasNoTaxa",
         [](const TempDir& d) {
             const std::string empty = d.write("empty.fas", "");
             return failure({d.write("gene1.fas", Gene1), empty}, noTaxa(empty), 1);
         }},
        {"ByteOrderMarkIsSkipped",
         [](const TempDir& d) {
             Scenario s = success({d.write("bom.fas", "\xEF\xBB\xBF" + Gene1), d.write("gene2.fas", Gene2)}, 4, 24);
             // The line break directly before Alpha shows that the three bytes of the mark did not
             // end up in the name.
             s.contains = {"\nAlpha   ACGT--ACGTAC\n"};
             return s;
         }},
        {"TwoTaxaWithTheSameName",
         [](const TempDir& d) {
             // The equal names are taxa 2 and 4 with Gamma between them, so comparing neighbours
             // alone would not find them.
             const std::string twins = d.write("twins.fas", ">Alpha\nAC--GT\n>Beta\nACGTGT\n>Gamma\nACGTGT\n>Beta\nACGTGT\n");
             return failure({twins, d.write("gene1.fas", Gene1)}, sameName(twins, 2, "Beta", 4, "Beta"), 0);
         }},
        {"TwoTaxaWhoseNamesDifferOnlyInCase",
         [](const TempDir& d) {
             // NEXUS readers match taxon names without regard to case.
             const std::string twins = d.write("twins.fas", ">Alpha\nAC--GT\n>ALPHA\nACGTGT\n");
             return failure({twins}, sameName(twins, 1, "Alpha", 2, "ALPHA"), 0);
         }},
        {"TwoNamesAlikeAfterTheTrailingXTrim",
         [](const TempDir& d) {
             // The two names differ in the file and are alike once read; the expected text shows
             // both as Felix. The comparison therefore has to follow the trimming.
             const std::string twins = d.write("twins.fas", ">Felixx\nAC--GT\n>Felix\nACGTGT\n");
             return failure({twins}, sameName(twins, 1, "Felix", 2, "Felix"), 0);
         }},
        {"TaxonWithAnEmptyName",
         [](const TempDir& d) {
             // Written as a row without a label, its sequence would be read as its name.
             const std::string nameless = d.write("nameless.fas", ">Alpha\nAC--GT\n>\nACGTGT\n>Gamma\nACGTGT\n");
             return failure({nameless}, "ERROR: taxon 2 of " + nameless +
                                            " has an empty name (a '>' with nothing after it), which NEXUS readers "
                                            "cannot read",
                            0);
         }},
        {"SameNamesInALaterDatasetAreNotUsed",
         [](const TempDir& d) {
             // Four equal names would be refused in the first dataset. Here the number of taxa
             // matches Gene1's, and the result is the usual 24 characters.
             const std::string later = d.write("later.fas", ">x\nAC---TGA\n>x\nACG--TGA\n>x\nACGT?TGA\n>x\nACGTATGA\n");
             return success({d.write("gene1.fas", Gene1), later}, 4, 24);
         }},
        {"BinaryBytesAreCharacters",
         [](const TempDir& d) {
             using namespace std::string_literals;
             // The s suffix keeps the NUL bytes; a plain literal would end at the first one. Each
             // taxon has four characters, and the second has a gap at column 1, which gives 4 + 1
             // = 5.
             const std::string bytes = ">\x80\xff\n\0\x01\x80\xfe\n>b\0\n\xff-\0\x7f\n"s;
             Scenario s = success({d.write("binary.fas", bytes)}, 2, 5);
             // Both names are two bytes long, the NUL counted, so both rows have the same three
             // blanks after the name.
             s.contains = {"\n\x80\xff   \0\x01\x80\xfe\n"s, "\nb\0   \xff-\0\x7f\n"s};
             return s;
         }},
        {"BinaryFileWithoutANameHasNoTaxa",
         [](const TempDir& d) {
             std::string blob;
             // 131 is odd, so each stretch of 256 steps yields every byte value once, and i / 256
             // shifts the pattern from one stretch to the next. Dropping '>' and 0x1A leaves 256 *
             // 254 = 65,024 bytes in which no name starts and the data does not end early.
             for (int i = 0; i < 64 * 1024; ++i) {
                 const auto byte = static_cast<char>((i * 131 + i / 256) & 0xFF);
                 if (byte != '>' && byte != '\x1A') blob += byte;
             }
             return failure({d.write("blob.bin", blob)}, noTaxa(d.file("blob.bin")) + "; it holds binary data, not text", 0);
         }},
        // A dataset that is there but cannot be opened: the system's reason follows the path.
        {"FolderIsNotFound",
         [](const TempDir& d) {
             fs::create_directory(d.file("folder.fas"));
             return failure({d.write("gene1.fas", Gene1), d.file("folder.fas")},
                            std::string(FileNotFoundText) + ": " + d.file("folder.fas") + ": Is a directory", 1);
         }},
        {"DatasetBehindALinkLoop",
         [](const TempDir& d) {
             // A relative link target is resolved from the folder that holds the link, and it need
             // not exist yet. The first link can therefore point to the second before that one is
             // made.
             fs::create_symlink("loop2.fas", d.file("loop1.fas"));
             fs::create_symlink("loop1.fas", d.file("loop2.fas"));
             return failure({d.write("gene1.fas", Gene1), d.file("loop1.fas")},
                            std::string(FileNotFoundText) + ": " + d.file("loop1.fas") +
                                ": Too many levels of symbolic links",
                            1);
         }},
        {"DatasetPathTooLongIsQuotedShort",
         [](const TempDir& d) {
             // The name has 304 bytes, more than the 255 that a name may have, so this file is not
             // written. The message shows the first 100 bytes of the path and then its full
             // length.
             const std::string path = d.file(std::string(300, 'n') + ".fas");
             return failure({d.write("gene1.fas", Gene1), path},
                            std::string(FileNotFoundText) + ": " + path.substr(0, 100) + "... (" +
                                std::to_string(path.size()) + " bytes): File name too long",
                            1);
         }},
        {"DatasetBelowAFile",
         [](const TempDir& d) {
             // This write creates gene1.fas, and the path then treats the file as a folder. The
             // list below names it with `file`, since it already exists.
             const std::string path = d.write("gene1.fas", Gene1) + "/gene2.fas";
             return failure({d.file("gene1.fas"), path},
                            std::string(FileNotFoundText) + ": " + path + ": Not a directory", 1);
         }},
        {"PathWithBlanksAndBrackets",
         [](const TempDir& d) {
             // `write` needs the folder to exist. Brackets delimit comments in NEXUS, and the path
             // must still appear unchanged inside the bracketed Datafile line.
             fs::create_directory(d.file("my data [v2]"));
             const std::string path = d.write("my data [v2]/gene (1) [final].fas", Gene1);
             Scenario s = success({path, d.write("gene 2.fas", Gene2)}, 4, 24);
             s.contains = {"[Datafile: " + path + "]\n", "[Datafile: " + d.file("gene 2.fas") + "]\n"};
             return s;
         }},
        {"EmptyLineInTheList",
         [](const TempDir& d) {
             // With no path to quote, the message gives the place in the list, counted from 1. The
             // last argument counts the blocks before it: dataset 2 fails after 1 block.
             return failure({d.write("gene1.fas", Gene1), "", d.write("gene2.fas", Gene2)},
                            std::string(FileNotFoundText) + ": an empty path as dataset 2", 1);
         }},
        {"MissingFirst",
         [](const TempDir& d) {
             // The in-place run has opened and emptied the output by the time it misses the first
             // dataset, so 0 blocks means an empty file and not the earlier output.
             return failure({d.file("none.fas"), d.write("gene1.fas", Gene1), d.write("gene2.fas", Gene2)},
                            std::string(FileNotFoundText) + ": " + d.file("none.fas"), 0);
         }},
        {"MissingMiddle",
         [](const TempDir& d) {
             // The run stops at the missing dataset: gene2 is there, but its block must not follow
             // gene1's.
             return failure({d.write("gene1.fas", Gene1), d.file("none.fas"), d.write("gene2.fas", Gene2)},
                            std::string(FileNotFoundText) + ": " + d.file("none.fas"), 1);
         }},
        {"MissingLast",
         [](const TempDir& d) {
             return failure({d.write("gene1.fas", Gene1), d.write("gene2.fas", Gene2), d.file("none.fas")},
                            std::string(FileNotFoundText) + ": " + d.file("none.fas"), 2);
         }},
        {"DatasetWithoutReadPermission",
         [](const TempDir& d) {
             // The permissions are taken away after the content is written. Without them the
             // file's owner is refused as well, but root is not, hence the `unprivileged` mark on
             // this case.
             const std::string locked = d.write("locked.fas", Gene2);
             fs::permissions(locked, fs::perms::none);
             return failure({d.write("gene1.fas", Gene1), locked},
                            std::string(FileNotFoundText) + ": " + locked + ": Permission denied", 1);
         },
         {}, Ways::All, true},
        {"DatasetThatFailsToRead",
         [](const TempDir& d) {
             // Opening works, reading at its start gives an I/O error (nothing is mapped there).
             return failure({d.write("gene1.fas", Gene1), "/proc/self/mem"},
                            "cannot read the dataset /proc/self/mem: Input/output error", 1);
         }},
        {"TaxonCountDiffers",
         [](const TempDir& d) {
             // Epsilon's sequence has 8 characters like the others, so the fifth taxon is the one
             // difference from the datasets before it.
             const std::string more = d.write("five.fas", Gene2 + ">Epsilon\nACGTATGA\n");
             Scenario s = failure({d.write("gene1.fas", Gene1), d.write("gene2.fas", Gene2), more},
                                  std::string(TaxaVaryText) + ": " + more, 2);
             // The command line prints this as a second line. The text of a CodingRun is compared
             // with `message` alone, so the hint must not be part of it there.
             s.hint = "to match the taxa of the datasets by name, coding those that a dataset lacks as unknown, "
                      "use --match-names";
             return s;
         }},
        {"UnequalLengthsInALaterDataset",
         [](const TempDir& d) {
             // Gamma has ACGTTGA, 7 characters against Alpha's 8. The number of taxa is right, so
             // the lengths are what stops the run.
             const std::string bad = d.write("bad.fas", ">Alpha\nAC---TGA\n>Beta\nACG--TGA\n>Gamma\nACGTTGA\n>Delta\nACGTATGA\n");
             return failure({d.write("gene1.fas", Gene1), bad},
                            "ERROR: the sequences of " + bad +
                                " are not all of the same length: taxon 3 (Gamma) has 7 characters, the first taxon 8",
                            1);
         }},
        {"UnequalLengthsInTheFirstDataset",
         [](const TempDir& d) {
             const std::string bad = d.write("bad.fas", ">a\nACGT\n>b\nACGTACGT\n");
             return failure({bad, d.write("gene1.fas", Gene1)},
                            "ERROR: the sequences of " + bad +
                                " are not all of the same length: taxon 2 (b) has 8 characters, the first taxon 4",
                            0);
         }},
        {"LongTaxonNameIsQuotedShort",
         [](const TempDir& d) {
             // The message must cut the name to its first 100 bytes and add the full size. The
             // sequences of 6 and 4 characters provoke the message.
             const std::string name(10'000, 'N');
             const std::string bad = d.write("bad.fas", ">Alpha\nAC--GT\n>" + name + "\nACGT\n");
             return failure({bad}, "ERROR: the sequences of " + bad + " are not all of the same length: taxon 2 (" +
                                       name.substr(0, 100) + "... (10000 bytes)) has 4 characters, the first taxon 6",
                            0);
         }},
        {"SingleLineOf100MB",
         [](const TempDir& d) { return success({d.write("long.fas", oneLineOf100MB())}, 2, 50'000'001); },
         {}, Ways::CliOnly},
        {"CarriageReturnsAloneJoinTheLines",
         [](const TempDir& d) {
             // With no other white space the whole file is one name token.
             Scenario s = success({d.write("cr.fas", ">a\rACGT\r>b\rACGA\r")}, 1, 0);
             // The carriage returns vanish and the second '>' stays within the name, so all the
             // letters form one name and no sequence is left: 1 taxon, 0 characters.
             s.contains = {"\n'aACGT>bACGA'   \n"};  // quoted: NEXUS stops a bare name at the >
             return s;
         }},
        {"CtrlZEndsTheData",
         [](const TempDir& d) {
             // The data ends at the byte 0x1A. If reading went on, Epsilon would be a fifth taxon,
             // and neither the expected 4 taxa nor the match with gene2 would hold.
             const std::string cut = Gene1 + "\x1A>Epsilon\nACGTAAAC--AC\n\x80\x81 binary after the end";
             return success({d.write("ctrlz.fas", cut), d.write("gene2.fas", Gene2)}, 4, 24);
         }},
        {"OutputIsTheDataset",
         [](const TempDir& d) { return outputIsDataset(d, [](const std::string& p) { return p; }); }},
        {"OutputIsTheDatasetSpelledWithDotSegments",
         [](const TempDir& d) {
             // The folder has to exist, because the system resolves "sub/.." by walking through
             // it.
             fs::create_directory(d.file("sub"));
             return outputIsDataset(d, [&](const std::string&) { return d.file("sub/.././gene1.fas"); });
         }},
        {"OutputIsASymlinkToTheDataset",
         [](const TempDir& d) {
             // The link's own path differs from the dataset's, so it must be followed to see that
             // both lead to one file.
             return outputIsDataset(d, [&](const std::string& p) {
                 fs::create_symlink(p, d.file("link.nex"));
                 return d.file("link.nex");
             });
         }},
        {"OutputIsAHardLinkToTheDataset",
         [](const TempDir& d) {
             // A hard link has nothing to follow: the two paths stay different even when fully
             // resolved, and the identity of the file is what shows that they are one.
             return outputIsDataset(d, [&](const std::string& p) {
                 fs::create_hard_link(p, d.file("hard.nex"));
                 return d.file("hard.nex");
             });
         }},
        {"OutputIsADatasetThatDoesNotExist",
         [](const TempDir& d) {
             // Refused before the output is created, which would make the dataset appear.
             const std::string path = d.file("new.fas");
             // With nullopt the in-place way expects an untouched folder, which also proves that
             // new.fas was not created.
             Scenario s = failure({path}, "", std::nullopt);
             s.output = path;
             s.message = "the output file is one of the listed datasets, which it would overwrite: " + path;
             s.previousOutput = false;
             return s;
         },
         {}, Ways::All},
        {"OutputFolderMissing",
         [](const TempDir& d) {
             // The folder is not to be created on the way: the snapshot afterwards must equal the
             // one before.
             Scenario s = failure({d.write("gene1.fas", Gene1)}, "", std::nullopt);
             s.output = d.file("no such folder/out.nex");
             s.message = "cannot write the output file " + s.output + ": No such file or directory";
             s.previousOutput = false;
             return s;
         }},
        // A loop of links is refused as `cp` refuses it: the link is never replaced by a file.
        {"OutputBehindALinkLoop",
         [](const TempDir& d) {
             Scenario s = failure({d.write("gene1.fas", Gene1)}, "", std::nullopt);
             fs::create_symlink("loop2.nex", d.file("loop1.nex"));
             fs::create_symlink("loop1.nex", d.file("loop2.nex"));
             s.output = d.file("loop1.nex");
             s.message = "cannot write the output file " + s.output + ": Too many levels of symbolic links";
             s.previousOutput = false;
             return s;
         }},
        {"OutputBelowAFile",
         [](const TempDir& d) {
             Scenario s = failure({d.write("gene1.fas", Gene1)}, "", std::nullopt);
             // The output path runs through a regular file. The comparison of the folder also
             // checks that plain.txt keeps its content.
             s.output = d.write("plain.txt", "notes\n") + "/out.nex";
             s.message = "cannot write the output file " + s.output + ": Not a directory";
             s.previousOutput = false;
             return s;
         }},
        {"OutputIsAFolder",
         [](const TempDir& d) {
             Scenario s = failure({d.write("gene1.fas", Gene1)}, "", std::nullopt);
             fs::create_directory(d.file("out.nex"));
             s.output = d.file("out.nex");
             s.message = "cannot write the output file " + s.output + ": Is a directory";
             s.previousOutput = false;
             return s;
         }},
        {"OutputFolderWithoutWritePermission",
         [](const TempDir& d) {
             Scenario s = failure({d.write("gene1.fas", Gene1)}, "", std::nullopt);
             // The order matters: the folder is made, the earlier output is written into it, and
             // the write permission goes last, since after that the file could not be created.
             fs::create_directory(d.file("locked"));
             s.output = d.write("locked/out.nex", PreviousOutput);
             fs::permissions(d.file("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                                   fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
             s.message = "cannot write the output file " + s.output + ": Permission denied";
             s.previousOutput = false;
             return s;
         },
         {}, Ways::All, true},
        {"ReadOnlyOutputIsRefusedBeforeAnyDatasetIsRead",
         [](const TempDir& d) {
             // The missing dataset is never reached: the output is refused first.
             Scenario s = failure({d.write("gene1.fas", Gene1), d.file("none.fas")}, "", std::nullopt);
             s.output = d.write("out.nex", PreviousOutput);
             // The folder itself stays writable, so the system would allow a rename over this
             // file. The refusal expected here has to come from the permissions of the file.
             fs::permissions(s.output, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             s.message = "cannot write the output file " + s.output + ": Permission denied";
             s.previousOutput = false;
             return s;
         },
         {}, Ways::All, true},
        {"OutputNameAtTheSystemsLimit",
         [](const TempDir& d) {
             // One dataset gives Gene1's 12 + 2 = 14 characters. The output name leaves no byte to
             // spare, so a temporary file named by adding to it would be too long for the system.
             Scenario s = success({d.write("gene1.fas", Gene1)}, 4, 14);
             s.output = d.file(std::string(251, 'o') + ".nex");  // 255 bytes, the most a name may have
             return s;
         }},
        {"FullDisk",
         [](const TempDir& d) {
             Scenario s = failure({d.write("gene1.fas", Gene1)}, "", std::nullopt);
             // The device can be opened, but writes to it fail for lack of space. It lies outside
             // the test's folder, so the in-place test checks the device instead of looking for
             // blocks.
             s.output = "/dev/full";
             s.message = "cannot write the output file /dev/full: No space left on device";
             s.previousOutput = false;
             return s;
         },
         {}, Ways::InPlaceOnly},
        {"BytesAbove0x7FInNamesPathsAndSymbols",
         [](const TempDir& d) {
             // The file name mixes a Latin-1 byte with a UTF-8 pair, so it is not valid UTF-8 as a
             // whole. It must come back in the Datafile line byte for byte.
             const std::string path = d.write("g\xe9ne \xc3\xa9.fas",
                                              ">\xc3\xa9t\xc3\xa9\nAC--GT\n>\xe9x\nAC--GT\n>\xff\nACGAGT\n>d\x80\nACGAGT\n");
             // Six columns and one gap, shared by the first two taxa, make 7 characters.
             Scenario s = success({path}, 4, 7);
             // The names are padded by bytes, not by letters: 5 bytes and 3 blanks, 2 and 6, 1 and
             // 7 all put the symbol at the same place. The first two rows have the gap and show
             // the present symbol, the third the absent one.
             s.contains = {"[Datafile: " + path + "]\n", "[GAPMATRIX: absent='\xe6'  present='\xb5'  unknown='\xbf']\n",
                           "\n\xc3\xa9t\xc3\xa9   \xb5\n", "\n\xe9x      \xb5\n", "\n\xff       \xe6\n",
                           "  \xc3\xa9t\xc3\xa9 ]\n", "MISSING=\xbf "};
             return s;
         },
         {'\xb5', '\xe6', '\xbf'}},
    };
    return cases;
}

// The common form of a result, so that the tests can judge a program run and a library run alike.
struct Attempt {
    bool ok = false;
    std::string text;  // the failure text, or the summary line of the CLI
};

// SetUp builds the scenario, a test runs it by runCli or runLibrary, and the expect methods
// compare the folder and the output with `before_`. The three ways derive from this class and
// differ in which run they make and what they expect after a failure.
class BadInput : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (GetParam().unprivileged) {
            // An empty result means that nobody can be found whom permissions stop. The skip then
            // leaves SetUp before anything is built, and GoogleTest does not run the test body.
            user_ = userStoppedByPermissions();
            if (!user_)
                GTEST_SKIP() << "no user whom write permissions stop (running as root without a 'nobody' account)";
            // The unprivileged user must reach the datasets.
            fs::permissions(dir_.path(), fs::perms::others_read | fs::perms::others_exec | fs::perms::group_read |
                                             fs::perms::group_exec, fs::perm_options::add);
        }
        // The order of these steps matters: the output path is known after the build, the earlier
        // output must exist before it changes owner, and the snapshot comes last so that nothing
        // done here counts as a change by the run.
        scenario_ = GetParam().build(dir_);
        if (scenario_.output.empty()) scenario_.output = dir_.file("out.nex");
        if (scenario_.previousOutput) writeFile(scenario_.output, PreviousOutput);
        if (user_) lendFolderTo(*user_);
        before_ = snapshotFolder(dir_.path().string());
    }

    // The unprivileged user owns the folder and the earlier output in it, so that
    // only what the case locks stops that user.
    void lendFolderTo(uid_t user) const {
        // A failed ASSERT leaves this function alone, and SetUp goes on. GoogleTest still skips
        // the test body after a fatal failure during SetUp.
        ASSERT_EQ(::chown(dir_.path().c_str(), user, user), 0);
        if (scenario_.previousOutput) {
            ASSERT_EQ(::chown(scenario_.output.c_str(), user, user), 0);
        }
    }

    // The same symbols that runCli passes as options, so one scenario holds for the program and
    // for the library.
    RunSettings settings() const {
        RunSettings s;
        s.presentSymbol = GetParam().symbols.present;
        s.absentSymbol = GetParam().symbols.absent;
        s.unknownSymbol = GetParam().symbols.unknown;
        s.fileCount = static_cast<std::int32_t>(scenario_.datasets.size());
        return s;
    }

    // Runs the real program with every symbol given explicitly as a one-byte argument. The "--"
    // ends the options, so none of the dataset paths after it can be taken for one.
    Attempt runCli() const {
        std::vector<std::string> args;
        const Symbols& sym = GetParam().symbols;
        for (const auto& [option, symbol] : {std::pair{"--present", sym.present}, std::pair{"--absent", sym.absent},
                                             std::pair{"--unknown", sym.unknown}})
            args.insert(args.end(), {option, std::string(1, symbol)});
        args.insert(args.end(), {"-o", scenario_.output, "--"});
        args.insert(args.end(), scenario_.datasets.begin(), scenario_.datasets.end());
        const ProcessResult result = runProgram(TREVASK_CLI, args, user_);
        // Any exit code but 0 and 1 fails the test here, before the text is looked at, and shows
        // what the program printed.
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "exit " << result.exitCode << ": "
                                                                  << result.standardError;
        // The summary of a successful run and the text of a failed one are both read from standard
        // error.
        return {result.exitCode == 0, result.standardError};
    }

    Attempt runLibrary(bool replaceOnSuccess) const {
        // Everything is packed into one string because the run may happen in a forked child, whose
        // objects the parent cannot see. The first character carries success or failure: "-cannot
        // write" comes back as a failed attempt with the text "cannot write".
        auto attempt = [this, replaceOnSuccess] {
            RunOptions options;
            // A fixed, zeroed time makes the run independent of the real clock.
            options.clock = [] { return std::tm{}; };
            options.replaceOnSuccess = replaceOnSuccess;
            const RunOutcome outcome = CodingRun(settings(), options).run(scenario_.datasets, scenario_.output);
            return std::string(outcome.ok() ? "+" : "-") + outcome.fullText();
        };
        const std::string text = user_ ? runAsUser(*user_, attempt) : attempt();
        return {text.front() == '+', text.substr(1)};
    }

    // Compares text at position 0 alone. The added "/" keeps a neighbouring folder whose name
    // merely begins the same way, such as /tmp/ab beside /tmp/a, from matching.
    bool outputInFolder() const { return scenario_.output.rfind(dir_.path().string() + "/", 0) == 0; }
    // Snapshot entries are keyed by their path relative to the folder, so the output's path is put
    // in the same form.
    std::string outputKey() const { return fs::relative(scenario_.output, dir_.path()).string(); }

    // Nothing but the output may differ between the two pictures of the folder.
    void expectOnlyOutputChanged() const {
        // The output is taken out of both copies, whether it existed before or is new. What
        // remains must be equal, which catches altered datasets as well as temporary files left
        // behind.
        FolderSnapshot before = before_, after = snapshotFolder(dir_.path().string());
        before.erase(outputKey());
        after.erase(outputKey());
        EXPECT_EQ(describeChanges(before, after), "");
    }

    // Stricter than expectOnlyOutputChanged: the output counts too, so an earlier one must be kept
    // and a missing one must not appear.
    void expectUntouched() const { EXPECT_EQ(describeChanges(before_, snapshotFolder(dir_.path().string())), ""); }

    // Checks the counts that the file yields, not its whole text, and then the byte strings that
    // matter to the case.
    void expectNexusWritten() const {
        const std::string text = readFile(scenario_.output);
        const NexusCounts counts = nexusCounts(text);
        EXPECT_EQ(counts.taxa, scenario_.taxa);
        EXPECT_EQ(counts.characters, scenario_.characters);
        for (const auto& bytes : scenario_.contains)
            EXPECT_NE(text.find(bytes), std::string::npos) << "missing: " << bytes;
    }

    // After an in-place failure the output holds exactly the blocks of the datasets
    // before the failing one: the matrix that a run of just those datasets writes.
    void expectBlocksBefore(std::size_t count) const {
        const std::string partial = readFile(scenario_.output);
        // The output was opened and emptied, but no block was written. The earlier text must be
        // gone.
        if (count == 0) {
            EXPECT_EQ(partial, "");
            return;
        }
        // The comparison run writes to a folder of its own. In `dir_` its file would count as a
        // change when expectOnlyOutputChanged runs next.
        TempDir other;
        const std::vector<std::string> done(scenario_.datasets.begin(),
                                            scenario_.datasets.begin() + static_cast<std::ptrdiff_t>(count));
        ASSERT_TRUE(CodingRun(settings()).run(done, other.file("prefix.nex")).ok());
        // Takes the partial file up to and including its last ']' and compares it with the matrix
        // of a complete run. Without any ']' the search gives npos, npos + 1 is 0, and an empty
        // text is compared, which fails.
        EXPECT_EQ(partial.substr(0, partial.rfind(']') + 1), matrixOf(readFile(other.file("prefix.nex"))));
        EXPECT_TRUE(partial.ends_with("\n\n"));
    }

    // Declared first, so it is destroyed last: the folder outlives the members that describe it.
    TempDir dir_;
    Scenario scenario_;
    FolderSnapshot before_;
    // Empty when the case runs as the current user. Both runCli and runLibrary go by it.
    std::optional<uid_t> user_;
};

// GoogleTest instantiates cases per suite, so each way has a class of its own and can receive a
// different selection.
class ThroughTheCommandLine : public BadInput {};
class ThroughACodingRunThatReplacesOnSuccess : public BadInput {};
class ThroughACodingRunInPlace : public BadInput {};

TEST_P(ThroughTheCommandLine, EndsAsExpected) {
    const Attempt attempt = runCli();
    if (scenario_.message.empty()) {
        ASSERT_TRUE(attempt.ok) << attempt.text;
        // The summary is the last line; notes and warnings may come before it.
        const std::size_t last = attempt.text.rfind('\n', attempt.text.size() - 2);
        // The search starts at size - 2 to pass over the final line break: in "a\nb\n" it begins
        // at index 2, finds the break at 1 and leaves "b\n". With a single line nothing is found
        // and the whole text is used. The rfind at 0 compares the beginning alone, so what follows
        // "datasets, " is left open.
        EXPECT_EQ(attempt.text.substr(last == std::string::npos ? 0 : last + 1)
                      .rfind("trevask-cli: wrote " + scenario_.output + ": " + std::to_string(scenario_.taxa) +
                                 " taxa, " + std::to_string(scenario_.characters) + " characters, " +
                                 std::to_string(scenario_.datasetCount) + " datasets, ",
                             0),
                  0u)
            << attempt.text;
        expectNexusWritten();
        expectOnlyOutputChanged();
    } else {
        EXPECT_FALSE(attempt.ok);
        // Compared in full, so an extra note or warning before a failure would fail the test. The
        // hint is a line of its own with the program's name in front.
        EXPECT_EQ(attempt.text, "trevask-cli: " + scenario_.message + "\n" +
                                    (scenario_.hint.empty() ? "" : "trevask-cli: " + scenario_.hint + "\n"));
        expectUntouched();
    }
}

TEST_P(ThroughACodingRunThatReplacesOnSuccess, EndsAsExpected) {
    const Attempt attempt = runLibrary(true);
    if (scenario_.message.empty()) {
        ASSERT_TRUE(attempt.ok) << attempt.text;
        expectNexusWritten();
        expectOnlyOutputChanged();
    } else {
        EXPECT_FALSE(attempt.ok);
        EXPECT_EQ(attempt.text, scenario_.message);
        // The output is included: a failed run of this kind must keep the earlier file and leave
        // no temporary one.
        expectUntouched();
    }
}

TEST_P(ThroughACodingRunInPlace, EndsAsExpected) {
    const Attempt attempt = runLibrary(false);
    if (scenario_.message.empty()) {
        ASSERT_TRUE(attempt.ok) << attempt.text;
        expectNexusWritten();
        expectOnlyOutputChanged();
        // What follows concerns failures, where this way differs from the other two because the
        // output is written as the run goes on.
        return;
    }
    EXPECT_FALSE(attempt.ok);
    EXPECT_EQ(attempt.text, scenario_.message);
    if (!outputInFolder()) {
        // The word struct is needed, since the function stat has the same name and would hide the
        // type.
        struct stat info {};
        ASSERT_EQ(::stat(scenario_.output.c_str(), &info), 0);
        // A device must still be a device afterwards; replacing it with an ordinary file would
        // also have hidden the write error.
        EXPECT_FALSE(S_ISREG(info.st_mode)) << scenario_.output << " became a regular file";
        expectUntouched();
    } else if (!scenario_.blocksBefore) {
        // The output was refused before it was opened, so even the in-place way must leave the
        // earlier file as it was.
        expectUntouched();
    } else {
        // The datasets before the failing one stay coded in the output. The check after it makes
        // sure that nothing else in the folder changed.
        expectBlocksBefore(*scenario_.blocksBefore);
        expectOnlyOutputChanged();
    }
}

// The cases of the catalogue that run the given way.
std::vector<Case> casesFor(Ways way) {
    // Copies the cases in catalogue order. A case is taken when it is meant for all ways or for
    // exactly the way asked for, so FullDisk, marked InPlaceOnly, is left out when the way is
    // CliOnly.
    std::vector<Case> selected;
    for (const Case& c : catalogue())
        if (c.ways == Ways::All || c.ways == way || (c.ways == Ways::NotInPlace && way != Ways::InPlaceOnly))
            selected.push_back(c);
    return selected;
}

// Gives readable test names in place of numbers, such as
// Catalogue/ThroughTheCommandLine.EndsAsExpected/MissingFirst, by which a single case can be
// filtered.
std::string caseName(const ::testing::TestParamInfo<Case>& row) { return row.param.name; }

// The one suite that also runs the line of 100 MB.
INSTANTIATE_TEST_SUITE_P(Catalogue, ThroughTheCommandLine, ::testing::ValuesIn(casesFor(Ways::CliOnly)), caseName);
INSTANTIATE_TEST_SUITE_P(Catalogue, ThroughACodingRunThatReplacesOnSuccess, ::testing::ValuesIn(casesFor(Ways::All)),
                         caseName);
// The one suite that also runs the full disk case.
INSTANTIATE_TEST_SUITE_P(Catalogue, ThroughACodingRunInPlace, ::testing::ValuesIn(casesFor(Ways::InPlaceOnly)),
                         caseName);

}  // namespace
}  // namespace trevask::testing
