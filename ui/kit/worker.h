// Work away from the event loop: a worker thread whose end, and whatever it posts on the
// way, is handed back to the event loop's thread, where every FLTK call is made.
#pragma once

#include <functional>
#include <memory>

namespace kit {

// Runs `task` on the event loop's thread at its next turn; callable from any thread.
// Needs enableThreads() once before the loop runs.
void postToEventLoop(std::function<void()> task);
// Lets other threads wake the event loop (FLTK's lock, taken once by the loop's thread).
void enableThreads();

class Worker {
public:
    virtual ~Worker() = default;
    // Runs `work`, then `done` on the event loop's thread. One work at a time.
    virtual void start(std::function<void()> work, std::function<void()> done) = 0;
    virtual bool busy() const = 0;
    // Waits for the work in hand and runs its `done` now, on this thread (the loop's).
    virtual void finish() = 0;
};

// A thread for each work.
std::unique_ptr<Worker> threadWorker();
// The work and its end at once, inside start(): for tests that want a run to be over
// when the handler returns.
std::unique_ptr<Worker> inlineWorker();

}  // namespace kit
