/*
 * Gathers the datasets one at a time and hands them out again row by row. For each dataset check
 * must come before addDataset, since it sets the taxon count and written names that writePage
 * uses. writePage notes where each page's rows start, and copyDna works out from that where a
 * taxon's piece lies. This holds because all rows of a page have the same length in bytes.
 */
#include "writers/shared_matrix.h"

#include <algorithm>
#include <cstring>

#include "platform/scratch_file.h"
#include "writers/mrbayes_file.h"

namespace trevask {

Status SharedMatrix::openPages(const std::string& folder, OutputFile* pages) {
    if (!options_.keepDna) return {};
    if (pages != nullptr) {
        pages_ = pages;
        return {};
    }
    Result<FileDescriptor> scratch = createScratchFile(folder);
    if (!scratch) return scratch.error();
    scratch_.adopt(std::move(scratch.value()));
    return {};
}

void SharedMatrix::keepRoom(std::size_t room) {
    room_ = room;
    pages_->write(std::string(room_, ' '));
    // The room counts towards the size, so the positions kept in rowsStart_ are offsets from the
    // start of the file.
    pagesSize_ = static_cast<std::int64_t>(room_);
}

std::optional<WriteProblem> SharedMatrix::check(const CodedRun& run, const DatasetCoding& coding) {
    const Dataset& dataset = coding.dataset;
    // Set before the early return, because the count is needed even when no DNA is kept.
    taxonCount_ = static_cast<std::size_t>(run.taxonCount);
    if (!options_.keepDna) return std::nullopt;  // the gap table keeps the names as given
    // The names are made at the first dataset only, and the rows of all later pages reuse them.
    if (run.datasets.size() == 1)
        if (auto refused = makePortableNames(run.names, dataset.path, options_.forMrBayes, names_)) return refused;
    if (dataset.taxonCount == 0 || dataset.length == 0)
        return WriteProblem{WriteProblem::Kind::NoCharacters, dataset.path, 0, 0, 0, 0, {}};
    return dnaProblem(dataset.path, dataset.sequences, options_.threads, options_.dataType);
}

Status SharedMatrix::addDataset(const CodedRun& run, const DatasetCoding& coding) {
    const CodedDataset& coded = run.datasets.back();
    layout_.addDataset(coded.path, coded.length, static_cast<std::int64_t>(coding.gaps.size()));
    if (options_.keepDna) writePage(layout_.datasetCount() - 1, coding.dataset);
    // A dataset without gaps still gets an entry, so index k means the same dataset here as in the
    // layout.
    matrices_.push_back(coding.gaps.empty() ? GapMatrix{} : coding.matrix);
    if (options_.keepRecords) records_.push_back(coding.gaps);
    for (const std::string& row : coding.matrix.rows)
        anyAbsent_ = anyAbsent_ || std::memchr(row.data(), AbsentState, row.size()) != nullptr;
    // The writes in writePage are not tested one by one; a failure among them is reported here.
    return pages_->error();
}

void SharedMatrix::writePage(std::size_t k, const Dataset& dataset) {
    const std::string title = mrbayesDnaTitle(layout_, k);
    pages_->write(title);
    pagesSize_ += static_cast<std::int64_t>(title.size());
    rowsStart_.push_back(pagesSize_);
    for (std::size_t i = 0; i < taxonCount_; ++i) {
        const std::string label = rowLabel(names_, i);
        pages_->write(label);
        pages_->write(dataset.sequences[i]);
        pages_->write("\n");
        pagesSize_ += static_cast<std::int64_t>(label.size() + dataset.sequences[i].size() + 1);
    }
}

// copyDna reads through the file descriptor, so bytes still waiting in the buffer must reach the
// file first.
Status SharedMatrix::finish(const CodedRun&) { return options_.keepDna ? pages_->flush() : Status{}; }

// Read and written through a buffer of at most a mebibyte: on a cached file that is
// faster than having the system copy the piece (copy_file_range), and holds little.
void SharedMatrix::copyDna(OutputFile& out, std::size_t taxon) const {
    constexpr std::size_t Chunk = std::size_t{1} << 20;
    thread_local std::string piece;
    for (std::size_t k = 0; k < layout_.datasetCount(); ++k) {
        const auto length = static_cast<std::size_t>(layout_.length(k));
        // A row is label, DNA and line break. With a label width of 8 and 100 columns it takes 109
        // bytes, so taxon 2 of a page whose rows start at 500 has its DNA at 500 + 2 * 109 + 8 =
        // 726.
        const std::size_t row = names_.labelWidth + length + 1;
        std::size_t from = static_cast<std::size_t>(rowsStart_[k]) + taxon * row + names_.labelWidth;
        for (std::size_t left = length; left > 0;) {
            piece.resize(std::min(left, Chunk));
            const Result<std::size_t> got = readAt(pages_->descriptor(), piece.data(), piece.size(), from);
            if (!got) return out.failWith(got.error());  // a row short of its bytes must not look written
            if (got.value() == 0) return out.copyFrom(pages_->descriptor(), from, left);  // fails: ENODATA
            out.write(std::string_view(piece).substr(0, got.value()));
            // A read may give fewer bytes than asked for, so the position moves on by what came
            // and the loop fetches the rest.
            from += got.value();
            left -= got.value();
        }
    }
}

void SharedMatrix::writeGapStates(TextSink& out, std::size_t taxon) const {
    // The empty matrix of a dataset without gaps has no rows, and so adds nothing to the line.
    for (const GapMatrix& matrix : matrices_)
        if (taxon < matrix.rows.size()) out.write(matrix.rows[taxon]);
}

}  // namespace trevask
