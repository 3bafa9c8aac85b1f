// The gap map: the picture built from the coded datasets, its SVG and the run that keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/coder.h"
#include "core/coding_run.h"
#include "core/settings.h"
#include "input/dataset.h"
#include "support/files.h"
#include "writers/gap_map.h"
#include "writers/gap_map_svg.h"

namespace trevask {
namespace {

using testing::readFile;
using testing::TempDir;

struct File {
    std::string path;
    std::string text;  // FASTA
};

// The picture of `files` coded one after another, as a run gives them to its writers.
GapMap mapOf(const std::vector<File>& files, RunSettings settings = {}) {
    Coder coder(settings, 1);
    GapMapBuilder builder(GapMapOptions{gapClassesOf(settings), 1});
    for (const File& file : files) {
        Result<DatasetCoding, Refusal> coding = coder.add(parseDataset(file.text, file.path));
        EXPECT_TRUE(coding.ok()) << file.path;
        if (!coding) return {};
        EXPECT_TRUE(builder.addDataset(coder.run(), coding.value()).ok());
    }
    return builder.take();
}

std::string fasta(const std::vector<std::string>& rows, const std::string& prefix = "t") {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) text += ">" + prefix + std::to_string(i + 1) + "\n" + rows[i] + "\n";
    return text;
}

// Two datasets: a gap shared by two taxa and informative, one of a single taxon, an
// informative gap in the second dataset, missing data as '?', 'N' and a row of '?', and
// names that XML must escape.
std::vector<File> smallCase() {
    return {{"a.fas", ">t1\nACGT--ACGTAC\n>t2\nACGT--ACGTAC\n>t3\nACGTAAACG?AC\n>t4\nACGTAAAC-TAC\n"
                      ">O'Brien_<5>&co\nACGTAAACGTAC\n"},
            {"b.fas", ">t1\nAC-GTNNACG\n>t2\nACAGTNNACG\n>t3\nAC-GTACACG\n>t4\n????????AC\n>t5\nACAGTACACG\n"}};
}

TEST(GapMap, ASmallRunIsDrawnColumnByColumn) {
    const GapMap map = mapOf(smallCase());
    EXPECT_EQ(map.columns, 22);
    EXPECT_EQ(map.unitColumns, 1);
    EXPECT_EQ(map.units, 22);
    EXPECT_EQ(map.rows, 5);
    EXPECT_EQ(map.labels.back(), "O'Brien_<5>&co");
    ASSERT_EQ(map.spans.size(), 2u);
    EXPECT_EQ(map.spans[0].name, "a.fas");
    EXPECT_EQ(map.spans[1].first, 12);
    EXPECT_EQ(map.spans[1].length, 10);
    EXPECT_EQ(map.spans[0].gapCount, 2);
    EXPECT_EQ(map.spans[0].informativeCount, 1);
    EXPECT_EQ(map.spans[1].informativeCount, 1);
    struct Cell {
        std::int32_t row;
        std::int64_t unit;
        int gap, missing;
    };
    for (const Cell c : {Cell{0, 4, ShareFull, 0}, Cell{0, 5, ShareFull, 0}, Cell{0, 3, 0, 0}, Cell{2, 9, 0, ShareFull},
                         Cell{3, 8, ShareFull, 0}, Cell{0, 14, ShareFull, 0}, Cell{0, 17, 0, ShareFull},
                         Cell{3, 12, 0, ShareFull}, Cell{3, 19, 0, ShareFull}, Cell{3, 20, 0, 0}, Cell{4, 14, 0, 0}}) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " unit " + std::to_string(c.unit));
        EXPECT_EQ(map.gapAt(c.row, c.unit), c.gap);
        EXPECT_EQ(map.missingAt(c.row, c.unit), c.missing);
    }
    ASSERT_EQ(map.marks.size(), 3u);
    const GapMark& shared = map.marks[0];
    EXPECT_EQ(std::make_pair(shared.start, shared.end), std::make_pair(std::int64_t{4}, std::int64_t{5}));
    EXPECT_EQ(shared.present, 2);
    EXPECT_EQ(shared.informative, 1);
    EXPECT_EQ(map.marks[1].informative, 0);
    EXPECT_EQ(map.marks[2].dataset, 1);
    EXPECT_EQ(map.marks[2].firstNumber, 1);
    EXPECT_EQ(map.marks[2].start, 14);
    EXPECT_EQ(map.spanAt(11), 0u);
    EXPECT_EQ(map.spanAt(12), 1u);
    EXPECT_EQ(map.spanAt(22), map.spans.size());
}

TEST(GapMap, SmallRunGivesTheExpectedSvg) {
    StringSink svg;
    writeGapMapSvg(svg, mapOf(smallCase()));
    const std::string expected = TREVASK_TEST_DATA "/expected/small.map.svg";
    if (std::getenv("TREVASK_UPDATE_GOLDEN") != nullptr) testing::writeFile(expected, svg.text());
    EXPECT_EQ(svg.text(), readFile(expected));
    // Any thread count writes the same picture.
    StringSink parallel;
    writeGapMapSvg(parallel, mapOf(smallCase()), 4);
    EXPECT_EQ(parallel.text(), svg.text());
}

TEST(GapMap, TextIsEscapedForXml) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a<b>c", "a&lt;b&gt;c"},
        {"O'Brien & \"co\"", "O&apos;Brien &amp; &quot;co&quot;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                   // UTF-8 stays
        {"caf\xE9", "caf\xEF\xBF\xBD"},                   // Latin-1 is no UTF-8
        {"a\x01" "b", "a\xEF\xBF\xBD" "b"},               // XML allows no control characters
        {"tab\tok", "tab\tok"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},         // an overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"cut\xE2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},  // a sequence cut short
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(xmlText(text), escaped) << text;

    StringSink svg;
    writeGapMapSvg(svg, mapOf({{"x<&>.fas", ">caf\xE9\nAC--AC\n>b\nACAAAC\n"}}));
    EXPECT_NE(svg.text().find(">x&lt;&amp;&gt;.fas</text>"), std::string::npos);
    EXPECT_NE(svg.text().find(">caf\xEF\xBF\xBD</text>"), std::string::npos);
    EXPECT_EQ(svg.text().find("x<&"), std::string::npos);
}

// Wide datasets take units of several columns; a unit's share is what it holds of
// gaps or missing data, and any of them at all shows.
TEST(GapMap, WideDatasetsAreBinnedByShare) {
    std::string a(10'000, 'A'), b(10'000, 'C');
    a.replace(5000, 4, "----");  // one whole unit of 4 columns
    b[9001] = '-';               // a quarter of one
    b[100] = 'n';
    const GapMap map = mapOf({{"w.fas", fasta({a, b})}});
    EXPECT_EQ(map.unitColumns, 4);
    EXPECT_EQ(map.units, 2500);
    EXPECT_EQ(map.gapAt(0, 1250), ShareFull);
    EXPECT_EQ(map.gapAt(0, 1249), 0);
    EXPECT_EQ(map.gapAt(1, 2250), 64);
    EXPECT_EQ(map.missingAt(1, 25), 64);

    std::string longRow(1'000'000, 'G');
    longRow[777'777] = '-';
    const GapMap huge = mapOf({{"h.fas", fasta({longRow, std::string(1'000'000, 'G')})}});
    EXPECT_EQ(huge.unitColumns, 256);
    EXPECT_LE(huge.units, GapMap::MaxUnits);
    EXPECT_GE(huge.gapAt(0, 777'777 / 256), 1);
    EXPECT_EQ(huge.marks.size(), 1u);
}

// Datasets that come one after another shade as one dataset of all their columns
// would, though the units widen as they come.
TEST(GapMap, UnitsWidenAsDatasetsCome) {
    std::vector<std::string> first(3, std::string(3000, 'A')), second(3, std::string(3000, 'T'));
    first[0].replace(1000, 2, "--");
    first[1].replace(1001, 3, "---");
    first[2].replace(2999 - 5, 3, "??N");
    second[0][10] = '-';
    second[2].replace(0, 7, "-------");
    std::vector<std::string> joined(3);
    for (std::size_t i = 0; i < 3; ++i) joined[i] = first[i] + second[i];
    const GapMap apart = mapOf({{"1.fas", fasta(first)}, {"2.fas", fasta(second)}});
    const GapMap together = mapOf({{"1+2.fas", fasta(joined)}});
    EXPECT_EQ(apart.unitColumns, 2);
    EXPECT_EQ(apart.units, together.units);
    EXPECT_EQ(apart.gap, together.gap);
    EXPECT_EQ(apart.missing, together.missing);
    EXPECT_EQ(apart.gapAt(0, 500), ShareFull);
    EXPECT_EQ(apart.gapAt(0, 1505), 128);
    ASSERT_EQ(apart.spans.size(), 2u);
    EXPECT_EQ(apart.spans[1].first, 3000);
}

TEST(GapMap, MoreThanTheRowsTaxaShareRows) {
    std::vector<std::string> rows(4001, "ACGT");
    rows[1] = "A-GT";
    const GapMap map = mapOf({{"many.fas", fasta(rows)}});
    EXPECT_EQ(map.taxaPerRow, 3);
    EXPECT_EQ(map.rows, 1334);
    EXPECT_EQ(map.taxaIn(1333), 2);
    EXPECT_EQ(map.labels[0], "t1 \u2026 t3");
    EXPECT_EQ(map.labels[1333], "t4000 \u2026 t4001");
    EXPECT_EQ(map.gapAt(0, 1), 85);
    EXPECT_EQ(map.gapAt(1, 1), 0);
}

// Every lane holds marks that share no unit; with every lane taken, gaps of one
// dataset join a mark, and no gap is lost.
void expectLanesApart(const GapMap& map, std::int64_t gaps) {
    std::int64_t counted = 0;
    std::map<std::int32_t, std::int64_t> laneEnd;
    for (const GapMark& mark : map.marks) {
        counted += mark.gaps;
        EXPECT_LT(mark.lane, GapMap::MaxLanes);
        EXPECT_LE(mark.firstNumber, mark.lastNumber);
        if (laneEnd.count(mark.lane) != 0) {
            EXPECT_LT(laneEnd[mark.lane], map.unitOf(mark.start)) << mark.firstNumber;
        }
        laneEnd[mark.lane] = map.unitOf(mark.end);
    }
    EXPECT_EQ(counted, gaps);
}

TEST(GapMap, OverlappingGapsTakeLanesAndJoinWhenLanesRunOut) {
    std::vector<std::string> rows;
    for (int i = 0; i < 12; ++i) rows.push_back("A" + std::string(static_cast<std::size_t>(i + 1), '-') + std::string(30, 'C'));
    for (std::string& row : rows) row.resize(32, 'C');
    const GapMap map = mapOf({{"nested.fas", fasta(rows)}});
    EXPECT_EQ(map.lanes, GapMap::MaxLanes);
    EXPECT_LT(map.marks.size(), 12u);
    expectLanesApart(map, 12);
    const auto joined = std::find_if(map.marks.begin(), map.marks.end(), [](const GapMark& m) { return m.gaps > 1; });
    ASSERT_NE(joined, map.marks.end());
    EXPECT_LT(joined->firstNumber, joined->lastNumber);

    // A dataset wide enough to widen the units lays the first one's marks out again.
    std::vector<std::string> wide(12, std::string(20'000, 'G'));
    for (std::size_t i = 0; i < wide.size(); i += 2) wide[i].replace(100 + 40 * i, 3 + i, std::string(3 + i, '-'));
    const GapMap both = mapOf({{"nested.fas", fasta(rows)}, {"wide.fas", fasta(wide)}});
    EXPECT_EQ(both.unitColumns, 8);
    expectLanesApart(both, 12 + 6);
}

// Random sequences of residues, gap runs and missing symbols, from a fixed seed.
std::vector<std::string> randomRows(std::size_t taxa, std::size_t length, std::uint64_t seed) {
    const std::string symbols = "ACGTACGT-----?nN";
    std::vector<std::string> rows(taxa, std::string(length, 'A'));
    for (std::string& row : rows) {
        for (std::size_t i = 0; i < length;) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const char c = symbols[(seed >> 33) % symbols.size()];
            const std::size_t run = 1 + (seed >> 45) % (c == '-' ? 90 : 7);
            for (std::size_t k = 0; k < run && i < length; ++k) row[i++] = c;
        }
    }
    return rows;
}

// Every unit's shares are those of its characters counted one by one, whatever the
// unit's width and wherever a dataset starts within a unit (the second dataset of a
// pair starts inside one; the units are as wide after the first as at the end), and
// whether the gaps are coded (their runs then come from the states, the others, at the
// ends and beside missing data, from the bytes) or not.
TEST(GapMap, SharesAreTheCountsOfEachUnitsCharacters) {
    const std::vector<std::vector<std::size_t>> runs{{100}, {4000}, {4001}, {8001, 5003}, {3001, 999},
                                                     {130'000}, {300'000, 100}, {70'000, 50'003}, {128'001, 100}};
    for (const std::vector<std::size_t>& lengths : runs) {
        std::vector<File> files;
        std::vector<std::vector<std::string>> rows;
        for (std::size_t d = 0; d < lengths.size(); ++d) {
            rows.push_back(randomRows(5, lengths[d], 7 + d + lengths[d]));
            rows.back()[3].assign(lengths[d], '-');  // a row of gap characters only, and one of missing data
            rows.back()[4].assign(lengths[d], d == 0 ? '?' : 'N');
            files.push_back({std::to_string(d) + ".fas", fasta(rows.back())});
        }
      for (const bool coded : {true, false}) {
        RunSettings settings;
        settings.codeGaps = coded;
        const GapMap map = mapOf(files, settings);
        SCOPED_TRACE("first length " + std::to_string(lengths[0]) + ", unit " + std::to_string(map.unitColumns) +
                     (coded ? ", gaps coded" : ", not coded"));
        const double scale = ShareFull / static_cast<double>(map.unitColumns);
        for (std::int32_t r = 0; r < map.rows; ++r) {
            std::vector<int> gap(static_cast<std::size_t>(map.units)), missing(gap.size());
            std::int64_t first = 0;
            for (const std::vector<std::string>& dataset : rows) {
                const std::string& s = dataset[static_cast<std::size_t>(r)];
                std::map<std::int64_t, std::pair<int, int>> counts;
                for (std::size_t i = 0; i < s.size(); ++i) {
                    auto& [g, m] = counts[map.unitOf(first + static_cast<std::int64_t>(i))];
                    g += s[i] == '-';
                    m += s[i] == '?' || s[i] == 'n' || s[i] == 'N';
                }
                const auto share = [&](int count) { return count == 0 ? 0 : std::clamp(static_cast<int>(count * scale + 0.5), 1, ShareFull); };
                for (const auto& [unit, count] : counts) {
                    int& g = gap[static_cast<std::size_t>(unit)];
                    int& m = missing[static_cast<std::size_t>(unit)];
                    g = std::min(ShareFull, g + share(count.first));
                    m = std::min(ShareFull, m + share(count.second));
                }
                first += static_cast<std::int64_t>(s.size());
            }
            for (std::int64_t u = 0; u < map.units; ++u) {
                ASSERT_EQ(map.gapAt(r, u), gap[static_cast<std::size_t>(u)]) << "row " << r << " unit " << u;
                ASSERT_EQ(map.missingAt(r, u), missing[static_cast<std::size_t>(u)]) << "row " << r << " unit " << u;
            }
        }
      }
    }
}

// The shade of each drawn unit of every row, read back from the rows' paths ("M x y"
// then runs "h w" and moves "m dx 0").
std::map<std::pair<int, char>, std::vector<int>> drawnLevels(const std::string& svg, const GapMapLayout& layout,
                                                             std::int64_t units) {
    std::map<std::pair<int, char>, std::vector<int>> levels;  // by (y in tenths, 'g' or 'm')
    for (std::size_t at = 0; (at = svg.find("<path class=\"", at)) != std::string::npos;) {
        at += 13;
        const char kind = svg[at];
        const int level = svg[at + 1] - '0';
        const char* p = svg.c_str() + svg.find(" d=\"M", at) + 5;
        char* end = nullptr;
        long x = std::strtol(p, &end, 10);
        const double y = std::strtod(end, &end);
        std::vector<int>& row = levels[{static_cast<int>(std::lround(y * 10)), kind}];
        row.resize(static_cast<std::size_t>(units));
        for (;;) {
            if (*end == 'm') {
                x += std::strtol(end + 1, &end, 10);
                std::strtol(end, &end, 10);
            } else if (*end == 'h') {
                const long w = std::strtol(end + 1, &end, 10);
                for (long px = x; px < x + w; px += layout.unitPx) row[static_cast<std::size_t>((px - layout.left) / layout.unitPx)] = level;
                x += w;
            } else {
                break;
            }
        }
    }
    return levels;
}

TEST(GapMap, RowPathsDrawEveryUnitAtItsShade) {
    for (const std::int64_t units : {std::int64_t{7}, std::int64_t{300}, GapMap::MaxUnits}) {
        GapMap map;
        map.columns = map.units = units;
        map.taxonCount = map.rows = 3;
        map.spans.push_back({"shades.fas", 0, map.columns, 0, 0});
        for (std::int32_t r = 0; r < map.rows; ++r) map.labels.push_back("t" + std::to_string(r));
        map.names = map.labels;
        map.gap.assign(static_cast<std::size_t>(map.rows) * GapMap::MaxUnits, 0);
        map.missing = map.gap;
        std::uint64_t seed = 99;
        for (std::vector<std::uint8_t>* cells : {&map.gap, &map.missing}) {
            for (std::int32_t r = 0; r < map.rows; ++r) {
                for (std::int64_t u = 0; u < units;) {
                    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                    const auto share = static_cast<std::uint8_t>((seed >> 40) % 5 == 0 ? 0 : (seed >> 33) % 256);
                    for (std::int64_t n = 1 + static_cast<std::int64_t>((seed >> 50) % 20); n > 0 && u < units; --n, ++u)
                        (*cells)[map.cell(r, u)] = share;
                }
            }
        }
        StringSink svg;
        writeGapMapSvg(svg, map, 2);
        const GapMapLayout layout = gapMapLayout(map);
        const auto levels = drawnLevels(svg.text(), layout, units);
        for (std::int32_t r = 0; r < map.rows; ++r) {
            const int y = layout.rowY(r) * 10 + layout.rowPx * 5;
            for (const char kind : {'g', 'm'}) {
                const auto found = levels.find({y, kind});
                const std::vector<int> none(static_cast<std::size_t>(units));
                const std::vector<int>& drawn = found == levels.end() ? none : found->second;
                for (std::int64_t u = 0; u < units; ++u) {
                    const std::uint8_t share = kind == 'g' ? map.gapAt(r, u) : map.missingAt(r, u);
                    ASSERT_EQ(drawn[static_cast<std::size_t>(u)], shadeLevel(share)) << kind << " row " << r << " unit " << u << " of " << units;
                }
            }
        }
    }
}

// Rows whose shade changes at every unit would take tens of megabytes as runs; the
// picture then takes neighbouring units together until its rows fit.
TEST(GapMap, RowsThatChangeAtEveryUnitStillMakeASmallFile) {
    GapMap map;
    map.columns = map.units = GapMap::MaxUnits;
    map.taxonCount = map.rows = GapMap::MaxRows;
    map.spans.push_back({"every other.fas", 0, map.columns, 0, 0});
    for (std::int32_t r = 0; r < map.rows; ++r) map.labels.push_back("taxon_" + std::to_string(r));
    map.names = map.labels;
    map.gap.assign(static_cast<std::size_t>(map.rows) * GapMap::MaxUnits, 0);
    map.missing = map.gap;
    for (std::int32_t r = 0; r < map.rows; ++r)
        for (std::int64_t u = r % 2; u < map.units; u += 2) map.gap[map.cell(r, u)] = ShareFull;
    StringSink svg;
    writeGapMapSvg(svg, map, 2);
    EXPECT_LT(svg.text().size(), std::size_t{20} << 20);
    EXPECT_NE(svg.text().find("a smaller share of a cell (2 columns x 1 taxon)"), std::string::npos);
    // Each row is then one run at half shade.
    EXPECT_NE(svg.text().find("<path class=\"g2\" d=\"M"), std::string::npos);
    EXPECT_EQ(svg.text().find("class=\"g4\" d="), std::string::npos);
}

TEST(GapMap, TheRunKeepsThePictureWhenAskedFor) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const File& file : smallCase()) paths.push_back(dir.write(file.path, file.text));
    RunOptions options;
    options.threads = 2;
    const RunOutcome plain = CodingRun(RunSettings{}, options).run(paths, dir.file("plain.nex"));
    ASSERT_TRUE(plain.ok()) << plain.fullText();
    EXPECT_EQ(plain.map, nullptr);
    options.keepMap = true;
    const RunOutcome kept = CodingRun(RunSettings{}, options).run(paths, dir.file("kept.nex"));
    ASSERT_TRUE(kept.ok()) << kept.fullText();
    ASSERT_NE(kept.map, nullptr);
    EXPECT_EQ(kept.map->marks.size(), 3u);
    EXPECT_EQ(kept.map->spans[1].name, paths[1]);
    EXPECT_FALSE(testing::fileExists(dir.file("kept.map.svg")));
    EXPECT_EQ(readFile(dir.file("kept.nex")), readFile(dir.file("plain.nex")));

    ASSERT_TRUE(saveGapMapSvg(*kept.map, dir.file("saved.svg")).ok());
    StringSink svg;
    writeGapMapSvg(svg, *kept.map);
    EXPECT_EQ(readFile(dir.file("saved.svg")), svg.text());
    EXPECT_FALSE(saveGapMapSvg(*kept.map, dir.file("no/such/folder/x.svg")).ok());
}

// A run shades a large dataset while its gaps are scanned, on a thread beside the scan;
// its picture is the one the coded datasets give, on any thread count.
TEST(GapMap, ARunShadesAsTheCodedDatasetsDo) {
    TempDir dir;
    const std::vector<File> files{{"large.fas", fasta(randomRows(64, 140'000, 5))}, {"small.fas", fasta(randomRows(64, 3'001, 6))}};
    std::vector<std::string> paths;
    for (const File& file : files) paths.push_back(dir.write(file.path, file.text));
    const GapMap expected = mapOf(files);
    for (const unsigned threads : {1u, 4u}) {
        RunOptions options;
        options.threads = threads;
        options.keepMap = true;
        const RunOutcome outcome = CodingRun(RunSettings{}, options).run(paths, dir.file("run.nex"));
        ASSERT_TRUE(outcome.ok()) << outcome.fullText();
        const GapMap& map = *outcome.map;
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_EQ(map.unitColumns, expected.unitColumns);
        EXPECT_EQ(map.units, expected.units);
        ASSERT_EQ(map.spans.size(), 2u);
        EXPECT_EQ(map.spans[1].first, 140'000);
        EXPECT_EQ(map.spans[1].gapCount, expected.spans[1].gapCount);
        EXPECT_EQ(map.marks.size(), expected.marks.size());
        EXPECT_TRUE(map.gap == expected.gap);
        EXPECT_TRUE(map.missing == expected.missing);
    }
}

// An image as rsvg-convert renders it, read back as RGB bytes through ImageMagick.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    bool inked(int x, int y) const {
        const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
        return static_cast<unsigned char>(rgb[at]) < 200 || static_cast<unsigned char>(rgb[at + 1]) < 200 ||
               static_cast<unsigned char>(rgb[at + 2]) < 200;
    }
};

Picture render(const TempDir& dir, const std::string& svg) {
    const std::string command = "rsvg-convert -o '" + dir.file("map.png") + "' '" + svg + "' && convert '" +
                                dir.file("map.png") + "' -depth 8 '" + dir.file("map.ppm") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dir.file("map.ppm"), std::ios::binary);
    std::string magic;
    int most = 0;
    Picture picture;
    in >> magic >> picture.width >> picture.height >> most;
    in.get();
    EXPECT_EQ(magic, "P6");
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    in.read(picture.rgb.data(), static_cast<std::streamsize>(picture.rgb.size()));
    return picture;
}

// The written file as a renderer draws it: ink over a known gap, none over a span
// that holds neither gaps nor missing data.
TEST(GapMapRender, InkFallsOnTheGapsAndNowhereElse) {
    TempDir dir;
    std::vector<std::string> first(10, std::string(200, 'A')), second(10, std::string(200, 'C'));
    for (std::size_t i = 2; i <= 5; ++i) first[i].replace(50, 10, std::string(10, '-'));
    for (std::string& row : second) row.replace(0, 90, std::string(90, 'G'));
    second[7].replace(20, 5, "NNNNN");
    const std::vector<File> files{{"one.fas", fasta(first)}, {"two.fas", fasta(second)}};
    std::vector<std::string> paths;
    for (const File& file : files) paths.push_back(dir.write(file.path, file.text));
    RunOptions options;
    options.also.map = true;
    options.keepMap = true;
    const RunOutcome outcome = CodingRun(RunSettings{}, options).run(paths, dir.file("run.nex"));
    ASSERT_TRUE(outcome.ok()) << outcome.fullText();
    const GapMap& map = *outcome.map;
    const GapMapLayout layout = gapMapLayout(map);
    const Picture picture = render(dir, dir.file("run.map.svg"));
    ASSERT_EQ(picture.width, layout.width);
    ASSERT_EQ(picture.height, layout.height);
    const auto middle = [&](std::int64_t column, std::int32_t row) {
        return std::make_pair(layout.unitX(map.unitOf(column)) + layout.unitPx / 2, layout.rowY(row) + layout.rowPx / 2);
    };
    for (const std::int32_t row : {2, 3, 5}) {
        const auto [x, y] = middle(55, row);
        EXPECT_TRUE(picture.inked(x, y)) << "gap of row " << row;
    }
    const auto [nx, ny] = middle(200 + 22, 7);
    EXPECT_TRUE(picture.inked(nx, ny)) << "missing data";
    // The gap's mark in the track, over its columns.
    const auto [mx, my] = middle(55, 0);
    EXPECT_TRUE(picture.inked(mx, layout.laneY(0, map.lanes) + layout.lanePx / 2)) << "gap mark at x " << mx << " y " << my;
    // Residues only: columns 100 to 199 of the second dataset, in every row, and row 0 of the gap's columns.
    for (std::int32_t row = 0; row < map.rows; ++row) {
        for (std::int64_t column = 300; column < 400; ++column) {
            const auto [x, y] = middle(column, row);
            ASSERT_FALSE(picture.inked(x, y)) << "row " << row << " column " << column;
        }
    }
    const auto [cx, cy] = middle(55, 0);
    EXPECT_FALSE(picture.inked(cx, cy));
}

}  // namespace
}  // namespace trevask
