// The signals that stop a program, and the temporary files they must not leave behind.
#pragma once

#include <signal.h>

namespace trevask {

// Holds back SIGINT, SIGTERM and SIGHUP on this thread while it lives, so that a
// temporary file can be created and noted for removal with no stop in between.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// Makes SIGINT, SIGTERM and SIGHUP remove the noted temporary files, then end the
// program as the signal would have ended it.
void removeTemporaryFilesOnStopSignals();

}  // namespace trevask
