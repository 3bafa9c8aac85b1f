#include "kit/worker.h"

#include <FL/Fl.H>

#include <memory>
#include <mutex>
#include <thread>

namespace kit {

void enableThreads() {
    static const bool enabled = [] {
        Fl::lock();  // the loop's thread keeps it; Fl::wait lets it go while it waits
        return true;
    }();
    (void)enabled;
}

void postToEventLoop(std::function<void()> task) {
    auto* held = new std::function<void()>(std::move(task));
    Fl::awake([](void* data) {
        const std::unique_ptr<std::function<void()>> posted(static_cast<std::function<void()>*>(data));
        (*posted)();
    }, held);
}

namespace {

class ThreadWorker final : public Worker {
public:
    ~ThreadWorker() override {
        if (thread_.joinable()) thread_.join();
        *alive_ = false;
    }

    void start(std::function<void()> work, std::function<void()> done) override {
        if (thread_.joinable()) thread_.join();
        done_ = std::move(done);
        busy_ = true;
        const int generation = ++generation_;
        // The end is posted with a token: a worker gone by then (a test's window) is not
        // touched, and a work already finished by hand is not finished again.
        thread_ = std::thread([this, work = std::move(work), alive = alive_, generation] {
            work();
            postToEventLoop([this, alive, generation] {
                if (*alive && generation == generation_) finish();
            });
        });
    }

    bool busy() const override { return busy_; }

    void finish() override {
        if (!busy_) return;
        thread_.join();
        busy_ = false;
        const std::function<void()> done = std::move(done_);
        done_ = nullptr;
        if (done) done();
    }

private:
    std::thread thread_;
    std::function<void()> done_;
    bool busy_ = false;
    int generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class InlineWorker final : public Worker {
public:
    void start(std::function<void()> work, std::function<void()> done) override {
        work();
        Fl::check();  // what the work posted on its way, as the loop would run it before the end
        if (done) done();
    }
    bool busy() const override { return false; }
    void finish() override {}
};

}  // namespace

std::unique_ptr<Worker> threadWorker() { return std::make_unique<ThreadWorker>(); }
std::unique_ptr<Worker> inlineWorker() { return std::make_unique<InlineWorker>(); }

}  // namespace kit
