// Puts the files of one run in place together: every file takes its name, or none
// does and each name keeps what it held.
#pragma once

#include <vector>

#include "platform/error.h"
#include "platform/output_target.h"

namespace trevask {

class FileSetCommit {
public:
    // Adds a file whose prepareCommit() was done (one written in place or streamed has
    // nothing left to do). The files are put in place in the order added.
    void add(OutputTarget& target) { targets_.push_back(&target); }
    // Adds the file that lists the others (the run's stamp): readied later, put in
    // place after all of them.
    void addList(OutputTarget& target) { list_ = &target; }
    const std::vector<OutputTarget*>& targets() const { return targets_; }
    OutputTarget* list() const { return list_; }

    // Keeps what every name held under a hidden name (a failure there changes nothing),
    // then renames the finished files over their names one after the other, with the
    // stop signals held back so that only SIGKILL can cut the renames short; when one
    // fails, those done are undone from the kept files. Nothing is allocated from the
    // first rename on, so the outcome is all or nothing even out of memory. The kept
    // files go at the end, whatever the outcome.
    Status commit();

    // The file whose step failed.
    const OutputTarget* failed() const { return failed_; }

private:
    void dropKept() noexcept;

    std::vector<OutputTarget*> targets_;
    OutputTarget* list_ = nullptr;
    const OutputTarget* failed_ = nullptr;
};

}  // namespace trevask
