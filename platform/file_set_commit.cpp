/*
 * Takes the targets through keepReplaced(), place() and dropReplaced(), each pass finished before
 * the next begins.
 */
#include "platform/file_set_commit.h"

#include <utility>

#include "platform/signals.h"

namespace trevask {

Status FileSetCommit::commit() {
    // Goes last, and is cleared so that another call cannot add it twice.
    if (list_ != nullptr) targets_.push_back(std::exchange(list_, nullptr));
    for (OutputTarget* target : targets_) {
        if (Status kept = target->keepReplaced(); !kept) {
            failed_ = target;
            dropKept();
            return kept;
        }
    }
    Status outcome;
    {
        const StopSignalsHeld held;
        for (std::size_t k = 0; k < targets_.size(); ++k) {
            outcome = targets_[k]->place();
            if (outcome) continue;
            failed_ = targets_[k];
            while (k-- > 0) (void)targets_[k]->undoPlace();
            // The undo loop leaves k wrapped to its maximum, so going on would start again at 0.
            break;
        }
    }
    dropKept();
    return outcome;
}

void FileSetCommit::dropKept() noexcept {
    // Does nothing for a target that holds no kept file.
    for (OutputTarget* target : targets_) target->dropReplaced();
}

}  // namespace trevask
