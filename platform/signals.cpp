#include "platform/signals.h"

#include <pthread.h>

#include "platform/temp_files.h"

namespace trevask {
namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void stopOnSignal(int signal) {
    removeTemporaryFiles();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : StopSignals) sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
}

StopSignalsHeld::~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void removeTemporaryFilesOnStopSignals() {
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : StopSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace trevask
