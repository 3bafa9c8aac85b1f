#include "platform/signals.h"

#include <pthread.h>

#include <atomic>

#include "platform/temp_files.h"

namespace trevask {
namespace {

// The signals that end a program by default and that it can catch, but for the core
// dumps of a crash and those turned into write errors below.
constexpr int StopSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                               SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

// How many StopSignalsHeld live, and the stop signal that came meanwhile.
std::atomic<int> held{0};
std::atomic<int> pending{0};

void stop(int signal) {
    removeTemporaryFiles();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

extern "C" void stopOnSignal(int signal) {
    // Set first, so that a hold that ends meanwhile sees it.
    pending.store(signal);
    if (held.load() == 0) stop(signal);
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : StopSignals) sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
    held.fetch_add(1);
}

StopSignalsHeld::~StopSignalsHeld() {
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    if (held.fetch_sub(1) != 1) return;
    if (const int signal = pending.exchange(0); signal != 0) stop(signal);
}

void removeTemporaryFilesOnStopSignals() {
    struct sigaction action {};
    action.sa_handler = stopOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : StopSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void turnPipeAndSizeSignalsIntoWriteErrors() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace trevask
