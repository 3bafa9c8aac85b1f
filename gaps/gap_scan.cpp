#include "gaps/gap_scan.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "gaps/gap_coding.h"
#include "gaps/gap_finding.h"
#include "gaps/scan_classes.h"
#include "platform/memory.h"
#include "platform/parallel.h"

namespace trevask {
namespace {

using scanning::Classes;

// Splits the columns that may start a gap into ranges: several per thread so that uneven
// ranges even out, but none so small that a thread for it costs more than it saves, none
// so narrow that visiting every taxon for it dominates, and none so long that its lists
// of gaps take much memory.
std::vector<std::int64_t> pieceBounds(const Dataset& dataset, std::int64_t first, std::int64_t last, unsigned threads,
                                      const ScanOptions& options) {
    constexpr std::int64_t MaxPieceColumns = std::int64_t{1} << 16;
    const std::int64_t columns = last - first + 1;
    const std::int64_t byWork = columns * dataset.taxonCount / std::max<std::int64_t>(1, options.minCellsPerPiece);
    const std::int64_t byWidth = columns / std::max<std::int64_t>(1, options.minColumnsPerPiece);
    const std::int64_t byThreads =
        threads == 1 ? 1 : std::clamp<std::int64_t>(std::min(byWork, byWidth), 1, std::int64_t{threads} * 8);
    const std::int64_t pieces = std::max(byThreads, (columns + MaxPieceColumns - 1) / MaxPieceColumns);
    std::vector<std::int64_t> bounds;
    for (std::int64_t i = 0; i <= pieces; ++i) bounds.push_back(first + columns * i / pieces);
    return bounds;
}

}  // namespace

std::int64_t gapRunEnd(std::string_view s, std::int64_t p, char gapChar) { return scanning::gapEnd(s, p, gapChar); }

std::int64_t gapLikeRunEnd(std::string_view s, std::int64_t p, const GapClasses& gapClasses) {
    return scanning::gapLikeEnd(s, p, Classes(gapClasses));
}

bool isInformative(const GapMatrix& matrix, std::int32_t taxonCount, std::int64_t k, const StateSymbols& symbols) {
    int absent = 0, present = 0;
    for (std::int32_t i = 0; i < taxonCount; ++i) {
        const char x = symbols.of(matrix.rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]);
        if (x == symbols.absent) ++absent;
        if (x == symbols.present) ++present;
    }
    return absent >= 2 && present >= 2;
}

GapScanResult scanGaps(const Dataset& dataset, const ScanOptions& options) {
    const Classes classes(options.classes);
    GapScanResult result;
    result.matrix.rows.resize(static_cast<std::size_t>(dataset.taxonCount));
    const std::int64_t first = 1, last = dataset.length - 2;  // columns that may start a gap
    if (last < first) return result;

    const std::vector<std::int64_t> bounds = pieceBounds(dataset, first, last, threadCount(options.threads), options);
    const std::size_t count = bounds.size() - 1;
    const auto threads = static_cast<unsigned>(std::min<std::size_t>(threadCount(options.threads), count));
    // Each range's list on the heap: pages mapped for each of thousands of short lists
    // would make the threads wait for one another on the system's lock of the address space.
    std::vector<std::vector<GapRecord>> found(count);
    std::atomic<std::int64_t> done{0};
    auto report = [&] {
        if (options.progress) options.progress(done.load(), 2 * (last - first + 1));
    };
    runParallel(count, threads, [&](std::size_t i) {
        found[i] = scanning::findGaps(dataset, bounds[i], bounds[i + 1], classes);
        done += bounds[i + 1] - bounds[i];
    }, report);

    // Lay out the matrix once, at its full width, each row on the thread that fills it first.
    std::vector<std::size_t> offsets(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) offsets[i + 1] = offsets[i] + found[i].size();
    const std::size_t total = offsets[count];
    runParallel(result.matrix.rows.size(), threads, [&](std::size_t q) { result.matrix.rows[q].resize(total); }, [] {});

    const scanning::Counting counting(options.symbols);
    runParallel(count, threads, [&](std::size_t i) {
        scanning::codeGaps(dataset, bounds[i], bounds[i + 1], found[i].data(), found[i].size(), result.matrix.rows, offsets[i],
                 classes, counting);
        done += bounds[i + 1] - bounds[i];
    }, report);

    // The records move into one list piece by piece, the memory of the pieces copied
    // handed back as they go, so that the list is never held twice.
    constexpr std::size_t HandBack = std::size_t{16} << 20;
    result.gaps.reserve(total);
    std::size_t freed = 0;
    for (std::vector<GapRecord>& piece : found) {
        result.gaps.insert(result.gaps.end(), piece.begin(), piece.end());
        freed += piece.capacity() * sizeof(GapRecord);
        std::vector<GapRecord>().swap(piece);
        if (freed >= HandBack) {
            returnFreeMemory();
            freed = 0;
        }
    }
    return result;
}

}  // namespace trevask
