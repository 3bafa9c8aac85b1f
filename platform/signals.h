// The signals that stop a program, and the temporary files they must not leave behind.
#pragma once

#include <signal.h>

namespace trevask {

// Holds back the stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1,
// SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU) while it lives, so that a temporary file can
// be created and noted for removal, or the files of a run put in place together, with
// no stop in between. They are blocked on this thread; one that another thread of the
// process takes while any is held is kept by the handler of
// removeTemporaryFilesOnStopSignals() and acted on when the last one goes.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// Makes the stop signals remove the noted temporary files, then end the program as the
// signal would have ended it. A signal that the program was started with set to be
// ignored (nohup, a background job) stays ignored.
void removeTemporaryFilesOnStopSignals();

// Ignores SIGPIPE and SIGXFSZ, so that a closed pipe and an exceeded file-size limit
// make the write fail (EPIPE, EFBIG), to be reported and cleaned up after, instead of
// ending the program with nothing said.
void turnPipeAndSizeSignalsIntoWriteErrors();

}  // namespace trevask
