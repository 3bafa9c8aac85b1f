#include "writers/paup_file.h"

#include <string>

#include "nexus/block_writer.h"
#include "platform/memory.h"

namespace trevask {

Status PaupBlocks::addSequences(const CodedRun& run, const Dataset& dataset) {
    writeDatasetRows(out_, run, dataset);
    return {};
}

Status PaupBlocks::addDataset(const CodedRun& run, const DatasetCoding& coding) {
    writeDatasetGaps(out_, run, coding, options_.symbols, options_.threads);
    return {};
}

std::optional<OpenFailure> PaupFileWriter::open() {
    if (Status opened = target_->open(); !opened) return OpenFailure{std::nullopt, placed(opened, Step::Write).error()};
    return std::nullopt;
}

Status PaupFileWriter::addSequences(const CodedRun& run, const Dataset& dataset) {
    if (!started_ && target_->way() == OutputTarget::Way::Replace) reserveHead(run, dataset);
    started_ = true;
    writeDatasetRows(target_->sink(), run, dataset);
    target_->digestWrittenPieces();  // while the gaps are coded and written
    return placed(target_->sink().error(), Step::Write);
}

Status PaupFileWriter::addDataset(const CodedRun& run, const DatasetCoding& coding) {
    writeDatasetGaps(target_->sink(), run, coding, options_.symbols, options_.threads);
    return placed(target_->sink().error(), Step::Write);
}

// The head is known but for NCHAR, so the room is sized from the first dataset's
// columns, scaled by the input sizes (its gaps are not known yet): it comes out exact
// unless the gaps carry NCHAR to one more digit. A wrong guess costs moving the first
// pass within its file at the end.
void PaupFileWriter::reserveHead(const CodedRun& run, const Dataset& first) {
    const auto guess = static_cast<std::int64_t>(static_cast<double>(first.length) * inputScale_);
    headRoom_ = nexusHead(run.taxonCount, guess, options_, std::tm{}).size();
    target_->sink().write(std::string(headRoom_, ' '));
}

Status PaupFileWriter::finish(const CodedRun& run) {
    const std::tm time = clock_();
    return target_->way() == OutputTarget::Way::InPlace ? finishInPlace(run, time) : finishBeside(run, time);
}

Status PaupFileWriter::finishInPlace(const CodedRun& run, const std::tm& time) {
    if (Status written = target_->sink().close(); !written) return placed(written, Step::Write);
    returnFreeMemory();  // hand the last dataset's memory back before the first pass comes in
    LargeBuffer firstPass;
    if (Status read = target_->readBack(firstPass); !read) return placed(read, Step::ReadBack);
    if (Status emptied = target_->startAgain(); !emptied) return placed(emptied, Step::Write);
    writeNexusFile(target_->sink(), run, firstPass.view(), options_, time);
    firstPass.release();
    return placed(target_->sink().close(), Step::Write);
}

Status PaupFileWriter::finishBeside(const CodedRun& run, const std::tm& time) {
    if (Status written = target_->sink().close(); !written) return placed(written, Step::Write);
    const char mark = ']';
    const Result<std::int64_t> end = target_->firstPassLength(run.codeGaps ? &mark : nullptr);
    if (!end) return placed(end.error(), Step::ReadBack);
    if (end.value() < static_cast<std::int64_t>(headRoom_)) return placed(Error{ENODATA}, Step::ReadBack);
    return placed(target_->finishAround(nexusHead(run, options_, time), headRoom_, end.value(), nexusTail(run, options_)),
                  Step::Write);
}

Status PaupFileWriter::prepareCommit() { return placed(target_->prepareCommit(), Step::Write); }

Status PaupFileWriter::placed(Status status, const char* step) const {
    if (status || *status.error().step != '\0') return status;
    const std::string& folder = target_->temporaryFolder();
    if (folder.empty()) return status.at(step, target_->path());
    return status.at(target_->temporaryFolderFromTmpdir() ? Step::WriteInTmpdir : Step::WriteInTmp, folder);
}

}  // namespace trevask
