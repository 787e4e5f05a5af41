/*
 * Implements per-thread handler queues and the processor that a long job updates from its worker
 * thread. Handlers never run directly: completion and cancellation are passed to a scheduler
 * chosen at construction, either the installed main-thread one or a poster into the creating
 * thread's queue, which that thread drains with runPending. Progress and the cancel flag are
 * atomics readable from any thread; the start time, LUT, description and the once-only cancel
 * scheduling share one mutex.
 */
#include "lut/model/LUTProcessor.h"

#include <fmt/printf.h>

#include "lut/model/LUTLog.h"

namespace tintwell {

// --- handler queue --------------------------------------------------------------

std::shared_ptr<LUTHandlerQueue> LUTHandlerQueue::currentThreadQueue() {
    // Each thread gets one queue for its lifetime; handing out the shared pointer lets schedulers
    // keep it alive after the thread ends.
    thread_local const std::shared_ptr<LUTHandlerQueue> queue = std::make_shared<LUTHandlerQueue>();
    return queue;
}

void LUTHandlerQueue::post(LUTHandler handler) {
    {
        std::lock_guard lock(mutex_);
        handlers_.push_back(std::move(handler));
    }
    posted_.notify_all();
}

size_t LUTHandlerQueue::runPending() {
    std::deque<LUTHandler> ready;
    {
        std::lock_guard lock(mutex_);
        // Swapping takes the whole batch at once and leaves the queue empty for new posts.
        ready.swap(handlers_);
    }
    // Run outside the lock: a handler may post again.
    for (auto& handler : ready)
        handler();
    return ready.size();
}

size_t LUTHandlerQueue::runPendingWaitingUpTo(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wakeups; on timeout with nothing posted,
        // runPending then answers 0.
        posted_.wait_for(lock, timeout, [this] { return !handlers_.empty(); });
    }
    return runPending();
}

LUTHandlerScheduler LUTHandlerQueue::schedulerFor(const std::shared_ptr<LUTHandlerQueue>& queue) {
    return [queue](LUTHandler handler) { queue->post(std::move(handler)); };
}

// --- processor ------------------------------------------------------------------

namespace {

std::mutex& mainSchedulerMutex() {
    static std::mutex mutex;
    return mutex;
}

LUTHandlerScheduler& mainScheduler() {
    static LUTHandlerScheduler scheduler;
    return scheduler;
}

LUTHandlerScheduler defaultScheduler() {
    std::lock_guard lock(mainSchedulerMutex());
    // The main scheduler is copied out under its lock, so a later setMainThreadScheduler does not
    // change processors already created.
    if (mainScheduler()) return mainScheduler();
    return LUTHandlerQueue::schedulerFor(LUTHandlerQueue::currentThreadQueue());
}

} // namespace

void LUTProcessor::setMainThreadScheduler(LUTHandlerScheduler scheduler) {
    std::lock_guard lock(mainSchedulerMutex());
    mainScheduler() = std::move(scheduler);
}

LUTProcessorPtr LUTProcessor::processorForLUT(LUTPtr lut, CompletionHandler completionHandler,
                                              CancelHandler cancelHandler) {
    return processorForLUT(std::move(lut), std::move(completionHandler), std::move(cancelHandler),
                           defaultScheduler());
}

LUTProcessorPtr LUTProcessor::processorForLUT(LUTPtr lut, CompletionHandler completionHandler,
                                              CancelHandler cancelHandler, LUTHandlerScheduler scheduler) {
    return std::make_shared<LUTProcessor>(std::move(lut), std::move(completionHandler),
                                          std::move(cancelHandler), std::move(scheduler));
}

LUTProcessor::LUTProcessor(LUTPtr lut, CompletionHandler completionHandler, CancelHandler cancelHandler,
                           LUTHandlerScheduler scheduler)
    : lut_(std::move(lut)), completionHandler_(std::move(completionHandler)),
      cancelHandler_(std::move(cancelHandler)), scheduler_(std::move(scheduler)) {
    // An empty scheduler passed in falls back to the same default as the three-argument factory.
    if (!scheduler_) scheduler_ = defaultScheduler();
}

void LUTProcessor::process() {
    std::lock_guard lock(mutex_);
    // startTime_ is also set at construction, so completing without process measures from
    // creation.
    startTime_ = std::chrono::steady_clock::now();
}

void LUTProcessor::setProgress(float progress, int32_t section, int32_t count) {
    // Computed in single precision throughout, as the progress is kept.
    const float sections = static_cast<float>(count);
    // Example: progress 0.5 in section 2 of 4 gives 0.5 / 4 + 1 / 4 = 0.375.
    progress_.store(progress / sections + static_cast<float>(section - 1) / sections);
}

void LUTProcessor::cancel() {
    cancelled_.store(true);
    setProgressDescription(std::string(kCancelingDescription));
}

bool LUTProcessor::checkCancellation() {
    // The unlocked flag read keeps the common not-cancelled path free of the mutex.
    if (!cancelled_.load()) return false;
    std::lock_guard lock(mutex_);
    if (!cancelHandlerCalled_) {
        cancelHandlerCalled_ = true;
        if (cancelHandler_) scheduler_(cancelHandler_);
    }
    return true;
}

void LUTProcessor::completedWithLUT(const LUTPtr& result) {
    progress_.store(1.0f);
    std::chrono::steady_clock::time_point start;
    {
        std::lock_guard lock(mutex_);
        start = startTime_;
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    LUTLog(fmt::sprintf("-> Processor finished in %fs", elapsed.count()));
    // The lambda holds its own copies of the handler and result, keeping the result alive until
    // the scheduled run.
    if (completionHandler_) scheduler_([handler = completionHandler_, result] { handler(result); });
}

LUTPtr LUTProcessor::lut() const {
    std::lock_guard lock(mutex_);
    return lut_;
}

void LUTProcessor::setLUT(LUTPtr lut) {
    std::lock_guard lock(mutex_);
    lut_ = std::move(lut);
}

std::optional<std::string> LUTProcessor::progressDescription() const {
    std::lock_guard lock(mutex_);
    return progressDescription_;
}

void LUTProcessor::setProgressDescription(std::optional<std::string> description) {
    std::lock_guard lock(mutex_);
    progressDescription_ = std::move(description);
}

} // namespace tintwell
