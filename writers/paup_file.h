// The PAUP file as a writer of the coded model.
#pragma once

#include <ctime>
#include <functional>

#include "gaps/coding_writer.h"
#include "nexus/nexus_file.h"
#include "platform/output_target.h"
#include "platform/text_sink.h"

namespace trevask {

// The first pass alone: each dataset's block appended to `out` as it comes. With
// writeNexusFile around it, the file as a run in memory makes it.
class PaupBlocks final : public CodingWriter {
public:
    PaupBlocks(TextSink& out, PaupOptions options) : out_(out), options_(std::move(options)) {}
    Status addSequences(const CodedRun& run, const Dataset& dataset) override;
    Status addDataset(const CodedRun& run, const DatasetCoding& coding) override;
    Status finish(const CodedRun&) override { return {}; }

private:
    TextSink& out_;
    PaupOptions options_;
};

// The PAUP file written to an output target. In place, the output is the only store of
// the first pass: it is read back whole and the file written again around it. Beside,
// the first pass starts after room kept for the head, which is patched in at the end,
// so that the file is never held in memory.
class PaupFileWriter final : public CodingWriter {
public:
    // `inputScale`: all listed input bytes over the first dataset's, to size the head's room.
    PaupFileWriter(OutputTarget& target, PaupOptions options, std::function<std::tm()> clock, double inputScale)
        : target_(target), options_(std::move(options)), clock_(std::move(clock)), inputScale_(inputScale) {}
    Status addSequences(const CodedRun& run, const Dataset& dataset) override;
    Status addDataset(const CodedRun& run, const DatasetCoding& coding) override;
    Status finish(const CodedRun& run) override;
    // Whether the failure of finish() was in reading the first pass back.
    bool failedReadingBack() const { return readingBack_; }

private:
    void reserveHead(const CodedRun& run, const Dataset& first);
    Status finishInPlace(const CodedRun& run, const std::tm& time);
    Status finishBeside(const CodedRun& run, const std::tm& time);

    OutputTarget& target_;
    PaupOptions options_;
    std::function<std::tm()> clock_;
    double inputScale_;
    std::size_t headRoom_ = 0;  // blanks written ahead of the first pass for the head
    bool readingBack_ = false;
    bool started_ = false;  // the first dataset has come
};

}  // namespace trevask
