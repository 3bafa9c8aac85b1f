// The PAUP file as a writer of the coded model.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>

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
// so that the file is never held in memory. Failures name the output, or the folder of
// a streamed output's first pass while the failure is there.
class PaupFileWriter final : public CodingWriter {
public:
    // `inputScale`: all listed input bytes over the first dataset's, to size the head's
    // room.
    PaupFileWriter(std::unique_ptr<OutputTarget> target, PaupOptions options, std::function<std::tm()> clock,
                   double inputScale)
        : target_(std::move(target)), options_(std::move(options)), clock_(std::move(clock)),
          inputScale_(inputScale) {}
    std::optional<OpenFailure> open() override;
    Status addSequences(const CodedRun& run, const Dataset& dataset) override;
    Status addDataset(const CodedRun& run, const DatasetCoding& coding) override;
    Status finish(const CodedRun& run) override;
    Status prepareCommit() override;
    void addTo(FileSetCommit& commit) override { commit.add(*target_); }

    const OutputTarget& target() const { return *target_; }

private:
    void reserveHead(const CodedRun& run, const Dataset& first);
    Status finishInPlace(const CodedRun& run, const std::tm& time);
    Status finishBeside(const CodedRun& run, const std::tm& time);
    // `status` placed on the file it is about: the output, or a streamed output's first pass.
    Status placed(Status status, const char* step) const;

    std::unique_ptr<OutputTarget> target_;
    PaupOptions options_;
    std::function<std::tm()> clock_;
    double inputScale_;
    std::size_t headRoom_ = 0;  // blanks written ahead of the first pass for the head
    bool started_ = false;  // the first dataset has come
};

}  // namespace trevask
