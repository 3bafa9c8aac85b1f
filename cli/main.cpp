// trevask-cli: codes the gaps of aligned datasets into one NEXUS file, for pipelines.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/coding_run.h"
#include "core/settings.h"
#include "input/format.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/short_text.h"
#include "platform/signals.h"
#include "platform/temp_files.h"
#include "writers/writer_list.h"

namespace {

constexpr int ExitFailed = 1;

// Set before every other static of the program is made: an allocation that fails where
// no handler can catch it (in the option library's statics, in a destructor) ends the
// program as any other does, "out of memory" with exit 1, and leaves no temporary file.
struct TerminateHandler {
    TerminateHandler() noexcept { trevask::exitOnUncaughtOutOfMemory("trevask-cli: out of memory\n"); }
};
__attribute__((init_priority(101))) const TerminateHandler terminateHandler;
constexpr int ExitUsage = 2;

// The latest time the header can show: its year has four digits.
constexpr long long LatestEpoch = 253402300799;  // 9999-12-31 23:59:59 UTC

struct Arguments {
    trevask::RunSettings settings;
    std::string present = "C", absent = "A", unknown = "-";
    bool noGaps = false;
    std::string outgroup = "0", threads = "0";
    std::string output;
    std::vector<std::string> also;  // words of --also, split at commas
    std::string inputFormat = "detect";
    bool split = false;
    bool matchNames = false;
    std::string datatype = "dna";
    std::string partitions;
    std::string fastaNames = "word";
    bool keepNames = false;
    std::vector<std::string> datasets;
};


// A whole number in decimal digits, or nullopt; a value above `most` is `most` + 1.
std::optional<unsigned long long> wholeNumber(std::string_view text, unsigned long long most) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > most) return most + 1;
    }
    return value;
}

// A symbol option must be one byte that can stand in the output text.
std::string checkSymbol(const std::string& text) {
    if (text.size() != 1) return "must be exactly one character";
    return trevask::symbolProblem(text).value_or("");
}

std::string checkThreads(const std::string& text) {
    const auto value = wholeNumber(text, std::numeric_limits<unsigned>::max());
    return value && *value > 0 ? "" : "must be a whole number of 1 or more";
}

std::string checkOutgroup(const std::string& text) {
    const auto most = static_cast<unsigned long long>(std::numeric_limits<std::int32_t>::max());
    const auto value = wholeNumber(text, most);
    return value && *value <= most ? "" : "must be a whole number from 0 to " + std::to_string(most);
}

// An output left empty or blank, or one that is an option's name ("-o --", "-o --present"
// as "-o$OUT" gives with OUT empty), is a mistake of the caller's: a file so named is
// written as ./NAME.
std::string checkOutput(const std::string& path) {
    if (path.find_first_not_of(" \t") == std::string::npos) return "must not be empty";
    if (path.size() > 1 && path.front() == '-') return "must not start with '-' (write ./" + path + " for such a file)";
    return "";
}

// The checks of CLI11 print their own long texts; these say what is wanted in a few words.
void addOptions(CLI::App& app, Arguments& a) {
    app.set_version_flag("--version", "trevask-cli " + a.settings.version);
    app.add_flag("--no-gaps", a.noGaps, "Write the sequences only; code no gaps (default: gaps are coded)");
    app.add_option("--present", a.present, "Symbol for a gap that a taxon has")->type_name("C")->capture_default_str()->check(checkSymbol);
    app.add_option("--absent", a.absent, "Symbol for a gap that a taxon does not have")->type_name("C")->capture_default_str()->check(checkSymbol);
    app.add_option("--unknown", a.unknown, "Symbol for a gap state that cannot be told")->type_name("C")->capture_default_str()->check(checkSymbol);
    app.add_option("--outgroup", a.outgroup, "Name the first N taxa as outgroup in a PAUP block")->type_name("N")->capture_default_str()->check(checkOutgroup);
    app.add_option("--also", a.also,
                   "Also write files for other programs, named from OUTPUT without its .nex: a comma-separated "
                   "list of mrbayes (STEM.mb.nex), raxml-ng (STEM.phy, STEM.raxml.part), iqtree (STEM.dna.phy, "
                   "STEM.bin.phy, STEM.iqtree.nex), table (STEM.gaps.tsv), map (STEM.map.svg, a picture of the gaps), or all "
                   "(default: none)")
        ->type_name("LIST")
        ->delimiter(',')
        ->allow_extra_args(false);
    app.add_option("--threads", a.threads, "Threads for reading large datasets and for the gap scan (default: all cores; at most four per core)")->type_name("N")->check(checkThreads);
    app.add_option("-o,--output", a.output, "The NEXUS file to write; - for standard output")->type_name("FILE")->required()->check(checkOutput);
    app.add_option("--input-format", a.inputFormat,
                   "Read every dataset as fasta, nexus, phylip or clustal (default: told from each file's content)")
        ->type_name("F")
        ->check([](const std::string& name) {
            return name == "detect" || trevask::formatFromName(name) ? std::string()
                                                                     : std::string("must be fasta, nexus, phylip or clustal");
        });
    auto* split = app.add_flag("--split", a.split,
                               "Code each charset of a NEXUS file's SETS or ASSUMPTIONS block as a dataset of its own "
                               "(default: each file is one dataset)");
    app.add_option("--partitions", a.partitions,
                   "Split every dataset by a RAxML-style partition file (lines such as 'DNA, rbcL = 1-500'; "
                   "default: none)")
        ->type_name("FILE")
        ->excludes(split)
        ->check([](const std::string& path) { return path.empty() ? std::string("must not be empty") : std::string(); });
    app.add_flag("--match-names", a.matchNames,
                 "Match taxa by name across datasets: every taxon of any dataset is coded, as unknown ('?') where a "
                 "dataset lacks it (default: the datasets hold the same taxa in the same order)");
    app.add_option("--fasta-names", a.fastaNames,
                   "How a FASTA name line names its taxon: word (its first word; words that no DNA holds "
                   "after it are a description) or line (the whole line, blanks as _)")
        ->type_name("word|line")
        ->capture_default_str()
        ->check([](const std::string& word) {
            return word == "word" || word == "line" ? std::string() : std::string("must be word or line");
        });
    app.add_flag("--keep-names", a.keepNames,
                 "Keep FASTA names as written (default: a trailing lower-case x is trimmed from names longer than 5)");
    app.add_option("--datatype", a.datatype, "What the sequences hold: dna or protein")
        ->type_name("dna|protein")
        ->capture_default_str()
        ->check([](const std::string& name) {
            return name == "dna" || name == "protein" ? std::string() : std::string("must be dna or protein");
        });
    app.add_option("datasets", a.datasets,
                   "Aligned datasets (FASTA-like, NEXUS, PHYLIP or Clustal), same taxa in the same order")
        ->type_name("FILE")
        ->required();
}

// The words of the command line, with an option that takes a value given an empty one
// after '=' ("--output=$OUT", "--partitions=$P" with the variable empty) split into the
// option and an empty word: CLI11 would take the next word, a dataset, as the value,
// and the option's own check refuses the empty one.
std::vector<std::string> wordsOf(const CLI::App& app, int argc, char** argv) {
    std::vector<std::string> words(argv, argv + argc);
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
        const std::string& word = words[i];
        if (word.size() < 3 || word.back() != '=' || word.find('=') != word.size() - 1 || word.front() != '-') continue;
        const CLI::Option* option = app.get_option_no_throw(word.substr(0, word.size() - 1));
        if (option == nullptr || option->get_items_expected_min() == 0) continue;
        words[i].pop_back();
        words.insert(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::string());
        ++i;
    }
    return words;
}

// A list given to --also that holds no word ("--also ,"): CLI11 would find no value in
// it and take the next word, an option or a dataset, as the list.
bool emptyAlsoList(const std::vector<std::string>& words) {
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i) {
        std::string_view list;
        if (words[i] == "--also" && i + 1 < words.size()) {
            list = words[i + 1];
        } else if (words[i].starts_with("--also=")) {
            list = std::string_view(words[i]).substr(7);
        } else {
            continue;
        }
        if (!list.empty() && list.find_first_not_of(", \t") == std::string_view::npos) return true;
    }
    return false;
}

// The header time: SOURCE_DATE_EPOCH in UTC when set, else the local clock.
std::optional<std::function<std::tm()>> headerClock() {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr) return std::function<std::tm()>(trevask::localClock);
    const auto value = wholeNumber(epoch, LatestEpoch);
    if (!value || *value > LatestEpoch) return std::nullopt;
    const auto seconds = static_cast<std::time_t>(*value);
    return std::function<std::tm()>([seconds] {
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        return utc;
    });
}

// Progress on a terminal, at most ten times a second, overwritten in place.
class ProgressLine {
public:
    void operator()(const trevask::RunProgress& p) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        std::fprintf(stderr, "\rtrevask-cli: dataset %lld of %lld, columns scanned %lld of %lld   ",
                     static_cast<long long>(p.datasetIndex + 1), static_cast<long long>(p.datasetCount),
                     static_cast<long long>(p.columnsScanned / 2), static_cast<long long>(p.columnsTotal / 2));
        shown_ = true;
    }
    void clear() const {
        if (shown_) std::fprintf(stderr, "\r\033[K");
    }

private:
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

// A refused run: what the run was asked for and never does is a usage error, the rest a failure.
int refused(const trevask::RunOutcome& outcome) {
    using Kind = trevask::Refusal::Kind;
    switch (outcome.refusalKind) {
        case Kind::Failure:
            std::cerr << "trevask-cli: " << outcome.fullText() << '\n';
            if (!outcome.hint.empty()) std::cerr << "trevask-cli: " << outcome.hint << '\n';
            return ExitFailed;
        case Kind::Request: std::cerr << "trevask-cli: " << outcome.fullText() << '\n'; return ExitUsage;
        case Kind::RequestOfAlso:
            std::cerr << "trevask-cli: --also: " << outcome.fullText() << "\nRun with --help for usage.\n";
            return ExitUsage;
    }
    return ExitFailed;
}

// The output path to give the run: standard output for "-".
std::string outputPath(const std::string& given) { return given == "-" ? "/dev/stdout" : given; }

int run(Arguments& a, const std::array<bool, 3>& closedAtStart) {
    const auto clock = headerClock();
    if (!clock) {
        std::cerr << "trevask-cli: " << trevask::epochRefused(LatestEpoch) << '\n';
        return ExitUsage;
    }
    const std::string output = outputPath(a.output);
    if (const auto fd = trevask::descriptorNamedBy(output); fd && *fd < 3 && closedAtStart[static_cast<std::size_t>(*fd)]) {
        std::cerr << "trevask-cli: " << trevask::outputClosedAtStart(output) << '\n';
        return ExitFailed;
    }
    trevask::AlsoWrite also;
    if (auto unknown = trevask::chooseAlso(a.also, also)) {
        std::cerr << "trevask-cli: --also: " << trevask::unknownAlsoWord(*unknown) << "\nRun with --help for usage.\n";
        return ExitUsage;
    }
    trevask::RunSettings& s = a.settings;
    s.codeGaps = !a.noGaps;
    s.dataType = a.datatype == "protein" ? trevask::DataType::Protein : trevask::DataType::Dna;
    s.presentSymbol = a.present.front();
    s.absentSymbol = a.absent.front();
    s.unknownSymbol = a.unknown.front();
    s.outgroupCount = static_cast<std::int32_t>(*wholeNumber(a.outgroup, std::numeric_limits<std::int32_t>::max()));
    s.fileCount = static_cast<std::int32_t>(a.datasets.size());
    s.fastaNaming = {a.fastaNames == "line", a.keepNames};

    ProgressLine progress;
    trevask::RunOptions options;
    options.clock = *clock;
    // Any count beyond the type is as many as the run takes; the run caps it at a few per core.
    constexpr unsigned MostThreads = std::numeric_limits<unsigned>::max();
    options.threads = static_cast<unsigned>(std::min<unsigned long long>(*wholeNumber(a.threads, MostThreads), MostThreads));
    options.replaceOnSuccess = true;
    options.also = also;
    options.inputFormat = trevask::formatFromName(a.inputFormat).value_or(trevask::InputFormat::Detect);
    options.splitByCharsets = a.split;
    options.matchNames = a.matchNames;
    options.partitionFile = a.partitions;
    if (trevask::isTerminal(2)) options.progress = std::ref(progress);
    trevask::removeTemporaryFilesOnStopSignals();  // a run stopped by Ctrl-C, a closed terminal or a limit
    trevask::turnPipeAndSizeSignalsIntoWriteErrors();

    const trevask::RunOutcome outcome = trevask::CodingRun(s, options).run(a.datasets, output);
    progress.clear();
    for (const std::string& note : outcome.notes) std::cerr << "trevask-cli: " << note << '\n';
    if (!outcome.ok()) return refused(outcome);
    const trevask::RunSummary& sum = outcome.summary;
    // Streamed, not built: once the files are in place nothing may fail, not even an allocation.
    std::cerr << "trevask-cli: wrote " << output << ": " << sum.taxonCount << " taxa, "
              << sum.charCount << " characters, " << sum.datasetCount << " datasets, " << sum.gapCount << " gaps, "
              << sum.informativeCount << " informative\n";
    return 0;
}

// Parses the words and runs; an allocation that fails anywhere on the way, even while
// the options are made, is "out of memory" (exit 1), never an abort.
int parseAndRun(int argc, char** argv, const std::array<bool, 3>& closedAtStart) {
    CLI::App app{"Codes the gaps of aligned DNA datasets as present/absent/unknown characters and writes one NEXUS file.",
                 "trevask-cli"};
    Arguments arguments;
    addOptions(app, arguments);
    try {
        std::vector<std::string> words = wordsOf(app, argc, argv);
        if (emptyAlsoList(words)) {
            std::cerr << "trevask-cli: --also: " << trevask::emptyAlsoList() << "\nRun with --help for usage.\n";
            return ExitUsage;
        }
        std::vector<char*> pointers;
        for (std::string& word : words) pointers.push_back(word.data());
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << "trevask-cli " << arguments.settings.version << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "trevask-cli: " << e.what() << "\nRun with --help for usage.\n";
        return ExitUsage;
    }
    return run(arguments, closedAtStart);
}

}  // namespace

int main(int argc, char** argv) {
    const std::array<bool, 3> closedAtStart = trevask::reserveStandardDescriptors();
    try {
        return parseAndRun(argc, argv, closedAtStart);
    } catch (const std::bad_alloc&) {
        std::fputs("trevask-cli: out of memory\n", stderr);  // takes no memory
        return ExitFailed;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trevask-cli: %s\n", e.what());
        return ExitFailed;
    }
}
