/*
 * Produces aligned sequence datasets that depend only on the configuration and its seed. Generator
 * makes the names once; for each dataset it rebuilds the same tree, sets up a DatasetModel with a
 * random stream of its own, and has it fill one row per taxon. sequences() keeps the rows in
 * memory, while write() packs them as FASTA into blocks for a sink, which text() and
 * writeDatasetFiles() supply. Every row has its own stream too, so its content doesn't depend on
 * which rows were made before it. Changing the order or number of random draws changes the files a
 * seed gives.
 */
#include "bench/generator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "bench/indel_model.h"
#include "bench/random.h"

namespace trevask::gen {

namespace {

// Stream numbers that keep the random streams of the parts of a run apart.
constexpr std::uint64_t NamesStream = 1;
constexpr std::uint64_t TreeStream = 2;
// Dataset k uses stream 1000 + k, which keeps clear of the small numbers above for every k from 0
// up.
constexpr std::uint64_t DatasetStreamBase = 1000;

constexpr const char* Syllables[] = {"ba", "ce", "di", "lo", "ma", "nu", "ra", "si", "to",
                                     "ve", "ly", "pha", "cor", "mel", "ran", "tus", "gor",
                                     "en", "os", "qui", "the", "zo", "ar", "ul"};

std::string syllables(Random& rng, int count) {
    std::string word;
    for (int i = 0; i < count; ++i) word += Syllables[rng.below(std::size(Syllables))];
    return word;
}

// Genus_epithet_N names of varied length; the number keeps them unique.
std::vector<std::string> makeNames(std::int32_t taxa, std::uint64_t seed) {
    Random rng(deriveSeed(seed, NamesStream));
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::max(taxa, 0)));
    for (std::int32_t i = 0; i < taxa; ++i) {
        std::string genus = syllables(rng, static_cast<int>(rng.between(2, 4)));
        // The shift works because every syllable starts with a lower-case ASCII letter: 'm'
        // becomes 'M'.
        genus[0] = static_cast<char>(genus[0] - 'a' + 'A');
        names.push_back(genus + "_" + syllables(rng, static_cast<int>(rng.between(1, 4))) + "_" +
                        std::to_string(i + 1));
    }
    return names;
}

// Two bits choose a base, so one 64-bit draw serves 32 columns, lowest bits first. If the low bits
// are 1101, the first base is Bases[1], 'C', and the second Bases[3], 'T'.
std::string randomBases(std::int64_t columns, Random& rng) {
    static constexpr char Bases[] = "ACGT";
    std::string bases(static_cast<std::size_t>(columns), 'A');
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        if (i % 32 == 0) bits = rng.next();
        bases[i] = Bases[bits & 3];
        bits >>= 2;
    }
    return bases;
}

// One dataset: the ancestral sequence and the indels of this locus on the shared tree.
class DatasetModel {
public:
    DatasetModel(const GeneratorConfig& config, const TaxonTree& tree, std::int32_t k)
        : config_(config), tree_(tree), seed_(deriveSeed(config.seed, DatasetStreamBase + static_cast<std::uint64_t>(k))) {
        Random rng(seed_);
        // The ancestral sequence and the indels share one generator, so the sequence must be drawn
        // first for a seed to keep giving the same data.
        root_ = randomBases(config.columns, rng);
        if (config.layout == Layout::Evolved)
            events_ = simulateIndels(tree, config.columns, config.indelsPerKilo, rng, config.longIndels);
    }

    // Later steps overwrite earlier ones: substitutions, then gaps, then missing data, then the
    // ragged ends. The two special layouts return early and so get neither missing data nor ragged
    // ends.
    void fillRow(std::int32_t taxon, std::string& row) const {
        Random rng(deriveSeed(seed_, static_cast<std::uint64_t>(taxon) + 1));
        row = root_;
        substitute(row, rng);
        if (config_.layout == Layout::DenseGaps) return addDenseGaps(row, rng);
        if (config_.layout == Layout::OneLongGap) {
            // The outer columns keep their bases: with 10 columns the gap covers 1 to 8. Two
            // columns or fewer have no inner part.
            if (taxon == 0 && columns() > 2) fill(row, 1, columns() - 2, '-');
            return;
        }
        const std::int32_t leaf = tree_.leafOf(taxon);
        for (const IndelEvent& e : events_)
            if (e.gapsIn(leaf)) fill(row, e.start, e.length, '-');
        if (config_.missingLevel > 0) addMissing(row, rng);
        addRaggedEnds(row, rng);
    }

private:
    // A gap of 1 to 3 columns after every 2 to 14 bases, inside the first and last column:
    // about one gap in eleven columns, nearly all of them distinct.
    void addDenseGaps(std::string& row, Random& rng) const {
        for (std::int64_t at = rng.between(1, 14);;) {
            const std::int64_t length = rng.between(1, 3);
            // Stops before a gap could reach the end. With 20 columns, a gap of 3 at column 16 is
            // refused because 16 + 3 is not below 19. Starting at 1 or later leaves the first
            // column a base.
            if (at + length >= columns() - 1) return;
            fill(row, at, length, '-');
            at += length + rng.between(2, 14);
        }
    }

    // There is no bounds check, so callers must pass a range that lies inside the row.
    static void fill(std::string& row, std::int64_t start, std::int64_t length, char c) {
        std::memset(row.data() + start, c, static_cast<std::size_t>(length));
    }

    std::int64_t columns() const { return config_.columns; }

    // Makes one draw per 20 columns, so 50 for 1000. Fewer characters may change, since a place
    // can be hit twice or get the letter it had. Of the 22 codes 16 are plain bases and 6 are
    // ambiguity codes; the -1 leaves out the terminating zero. Below 20 columns the loop doesn't
    // run, so an empty row never reaches below().
    void substitute(std::string& row, Random& rng) const {
        static constexpr char Codes[] = "ACGTACGTACGTACGTRYKMSW";
        for (std::int64_t i = columns() / 20; i > 0; --i)
            row[rng.below(row.size())] = Codes[rng.below(sizeof Codes - 1)];
    }

    // A run of `c` of 1 to maxLength columns at a random place.
    void missingRun(std::string& row, Random& rng, std::int64_t maxLength, char c) const {
        // The clamp lifts a limit of 0 to 1, as when columns() / 30 is taken of 20 columns, and
        // caps it at the row's length. It needs at least one column, which addMissing ensures by
        // returning on an empty row.
        const std::int64_t length = rng.between(1, std::clamp<std::int64_t>(maxLength, 1, columns()));
        fill(row, rng.between(0, columns() - length), length, c);
    }

    void addMissing(std::string& row, Random& rng) const {
        if (row.empty()) return;
        const auto level = static_cast<std::uint64_t>(config_.missingLevel);
        // The steps after this still write into such a row, so it may also hold single 'n' or 'N'
        // characters and gaps at its ends.
        if (rng.chance(level, 150)) fill(row, 0, columns(), '?');  // locus not sampled
        if (rng.chance(level, 6)) missingRun(row, rng, columns() / 30, '?');
        if (rng.chance(level, 10)) missingRun(row, rng, 50, rng.chance(1, 2) ? 'N' : 'n');
        static constexpr char Singles[] = "nN?";
        const std::uint64_t singles = static_cast<std::uint64_t>(columns()) * level;
        // Averages columns x level / 2000 single characters, with one draw deciding about the
        // fraction. For 3000 columns at level 1 that is 1 for certain and a second one half of the
        // time.
        for (std::uint64_t i = singles / 2000 + (rng.below(2000) < singles % 2000 ? 1 : 0); i > 0; --i)
            row[rng.below(row.size())] = Singles[rng.below(3)];
    }

    void addRaggedEnds(std::string& row, Random& rng) const {
        if (row.empty()) return;
        // At most a fortieth of the row, so 25 of 1000 columns. The minimum of 1 keeps the range
        // for the length valid below 40 columns.
        const std::int64_t longest = std::max<std::int64_t>(1, columns() / 40);
        if (rng.chance(1, 3)) {
            const std::int64_t length = rng.between(1, longest);
            fill(row, 0, length, endSymbol(rng));
        }
        if (rng.chance(1, 3)) {
            const std::int64_t length = rng.between(1, longest);
            fill(row, columns() - length, length, endSymbol(rng));
        }
    }

    // Unsequenced ends are mostly gaps, sometimes unknown data.
    char endSymbol(Random& rng) const {
        const bool unknown = rng.chance(1, 5);
        return unknown && config_.missingLevel > 0 ? '?' : '-';
    }

    // Both are borrowed, so the configuration and the tree must outlive the model.
    const GeneratorConfig& config_;
    const TaxonTree& tree_;
    std::uint64_t seed_;
    std::string root_;
    std::vector<IndelEvent> events_;
};

// The dataset number plays no part here, so every call for one configuration builds the same tree
// and all datasets share it.
TaxonTree makeTree(const GeneratorConfig& config) {
    Random rng(deriveSeed(config.seed, TreeStream));
    return TaxonTree(config.taxa, rng);
}

void appendWrapped(std::string& out, const std::string& row, std::size_t width, std::string_view eol) {
    // Width 0 puts the whole row on one line. The minimum of 1 keeps the step of the loop from
    // being 0. With width 60, a row of 130 gives lines of 60, 60 and 10; an empty row adds no
    // line.
    if (width == 0) width = std::max<std::size_t>(row.size(), 1);
    for (std::size_t at = 0; at < row.size(); at += width) {
        out.append(row, at, width);
        out.append(eol);
    }
}

}  // namespace

Generator::Generator(GeneratorConfig config)
    : config_(config), names_(makeNames(config.taxa, config.seed)) {
    // Both values are later cast to unsigned sizes, where a negative number would become huge.
    config_.columns = std::max<std::int64_t>(config_.columns, 0);
    config_.lineWidth = std::max(config_.lineWidth, 0);
}

std::vector<std::string> Generator::sequences(std::int32_t k) const {
    const TaxonTree tree = makeTree(config_);
    const DatasetModel model(config_, tree, k);
    std::vector<std::string> rows(names_.size());
    for (std::size_t t = 0; t < rows.size(); ++t) model.fillRow(static_cast<std::int32_t>(t), rows[t]);
    return rows;
}

// The sink gets whole records, so a block can be longer than blockSize. The view it receives is
// valid only during the call, because the buffer is then cleared and used again.
void Generator::write(std::int32_t k, const BlockSink& sink, std::size_t blockSize) const {
    const TaxonTree tree = makeTree(config_);
    const DatasetModel model(config_, tree, k);
    const std::string_view eol = config_.crlf ? "\r\n" : "\n";
    std::string block;
    block.reserve(blockSize + static_cast<std::size_t>(config_.columns) * 2 + 256);
    std::string row;
    for (std::size_t t = 0; t < names_.size(); ++t) {
        model.fillRow(static_cast<std::int32_t>(t), row);
        block.append(">").append(names_[t]).append(eol);
        appendWrapped(block, row, static_cast<std::size_t>(config_.lineWidth), eol);
        if (block.size() >= blockSize) {
            sink(block);
            block.clear();
        }
    }
    // Hands over the rest that never filled a block. Without taxa the sink isn't called at all.
    if (!block.empty()) sink(block);
}

std::string Generator::text(std::int32_t k) const {
    std::string all;
    write(k, [&all](std::string_view block) { all.append(block); });
    return all;
}

namespace {

// Reads errno, so it has to be called directly after the system call that failed.
[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

// write() may take only part of the data, so the loop drops what was written and goes on with the
// rest. An interrupted call is repeated; a result of 0 counts as an error, which keeps the loop
// from spinning.
void writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write", path);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

std::vector<std::string> writeDatasetFiles(const Generator& generator, const std::string& dir,
                                           const std::string& stem) {
    std::vector<std::string> paths;
    for (std::int32_t k = 0; k < generator.config().datasets; ++k) {
        const std::string path = dir + "/" + stem + "_" + std::to_string(k + 1) + ".fas";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) fail("create", path);
        try {
            generator.write(k, [&](std::string_view block) { writeAll(fd, block, path); });
        } catch (...) {
            ::close(fd);
            throw;
        }
        // An error in delayed writing may show up only at close, so the result is checked. This
        // stands outside the try block so that a failure here doesn't close the descriptor a
        // second time.
        if (::close(fd) != 0) fail("close", path);
        paths.push_back(path);
    }
    return paths;
}

}  // namespace trevask::gen
