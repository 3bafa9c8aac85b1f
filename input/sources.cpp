/*
 * Settles how one read file is to be coded: whole, or cut into one dataset for each set of
 * columns. open() reads the file and passes it to of(), which keeps the matrix in whole_ and the
 * sets in sets_; take() then cuts set k out of that matrix. An empty sets_ means that the file is
 * given as it is.
 */
#include "input/sources.h"

#include <algorithm>
#include <utility>

namespace trevask {
namespace {

bool sameLengths(const Dataset& d) {
    return std::all_of(d.sequences.begin(), d.sequences.end(),
                       [&](const std::string& s) { return static_cast<std::int64_t>(s.size()) == d.length; });
}

}  // namespace

Result<DatasetSource, ReadFailure> DatasetSource::open(const std::string& path, const InputOptions& options,
                                                       const SplitRule& rule) {
    Result<InputFile, ReadFailure> file = readInputFile(path, options);
    if (!file) return file.error();
    return of(std::move(*file), path, rule);
}

Result<DatasetSource, ReadFailure> DatasetSource::of(InputFile file, const std::string& path, const SplitRule& rule) {
    DatasetSource source;
    source.whole_ = std::move(file.dataset);
    // Moved out of the matrix first, so that trimmedNames() still answers once take() has given
    // the matrix away.
    source.trimmed_ = std::move(source.whole_.trimmedNames);
    if (!rule.any()) return source;
    const bool own = rule.partitions.empty();
    if (own && file.charsetRefusal) return ReadFailure(std::move(*file.charsetRefusal));
    std::vector<Charset> sets = own ? std::move(file.charsets) : rule.partitions;
    if (sets.empty()) return ReadFailure(ReadProblem{ReadProblem::Kind::NoCharsetsToSplit, path});
    // Rows of unequal length are refused whole by the coder, before any cut hides them.
    if (!sameLengths(source.whole_)) return source;
    auto leftOut = checkCharsets(sets, source.whole_.length, path);
    if (!leftOut) return ReadFailure(leftOut.error());
    source.sets_ = std::move(sets);
    source.leftOut_ = std::move(*leftOut);
    return source;
}

Dataset DatasetSource::take(std::size_t k) {
    if (sets_.empty()) return std::move(whole_);
    Dataset part = cutCharset(whole_, sets_[k]);
    // Every set is cut from the whole matrix, so it is freed only here; sets_ stays, and count()
    // with it.
    if (k + 1 == sets_.size()) whole_ = Dataset{};
    return part;
}

}  // namespace trevask
