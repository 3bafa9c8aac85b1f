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

Status PaupFileWriter::addSequences(const CodedRun& run, const Dataset& dataset) {
    if (!started_ && target_.way() == OutputTarget::Way::Replace) reserveHead(run, dataset);
    started_ = true;
    writeDatasetRows(target_.sink(), run, dataset);
    return target_.sink().error();
}

Status PaupFileWriter::addDataset(const CodedRun& run, const DatasetCoding& coding) {
    writeDatasetGaps(target_.sink(), run, coding, options_.symbols, options_.threads);
    return target_.sink().error();
}

// The head is known but for NCHAR, so the room is sized from the first dataset's
// columns, scaled by the input sizes (its gaps are not known yet): it comes out exact
// unless the gaps carry NCHAR to one more digit. A wrong guess costs moving the first
// pass within its file at the end.
void PaupFileWriter::reserveHead(const CodedRun& run, const Dataset& first) {
    const auto guess = static_cast<std::int64_t>(static_cast<double>(first.length) * inputScale_);
    headRoom_ = nexusHead(run.taxonCount, guess, options_, std::tm{}).size();
    target_.sink().write(std::string(headRoom_, ' '));
}

Status PaupFileWriter::finish(const CodedRun& run) {
    const std::tm time = clock_();
    return target_.way() == OutputTarget::Way::InPlace ? finishInPlace(run, time) : finishBeside(run, time);
}

Status PaupFileWriter::finishInPlace(const CodedRun& run, const std::tm& time) {
    if (Status written = target_.sink().close(); !written) return written;
    returnFreeMemory();  // hand the last dataset's memory back before the first pass comes in
    LargeBuffer firstPass;
    readingBack_ = true;
    if (Status read = target_.readBack(firstPass); !read) return read;
    readingBack_ = false;
    if (Status emptied = target_.startAgain(); !emptied) return emptied;
    writeNexusFile(target_.sink(), run, firstPass.view(), options_, time);
    firstPass.release();
    return target_.sink().close();
}

Status PaupFileWriter::finishBeside(const CodedRun& run, const std::tm& time) {
    if (Status written = target_.sink().close(); !written) return written;
    readingBack_ = true;
    const char mark = ']';
    const Result<std::int64_t> end = target_.firstPassLength(run.codeGaps ? &mark : nullptr);
    if (!end) return end.error();
    if (end.value() < static_cast<std::int64_t>(headRoom_)) return Error{ENODATA};
    readingBack_ = false;
    return target_.finishAround(nexusHead(run, options_, time), headRoom_, end.value(), nexusTail(run, options_));
}

}  // namespace trevask
