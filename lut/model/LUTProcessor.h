// The bookkeeping shell of a long LUT job that runs off the thread that
// started it: the LUT, a progress value and description, a cancellation
// flag, and two handlers run on the starting side when the job completes or
// is cancelled. The processor does not decide what work is done; the job
// drives it through process, setProgress, checkCancellation and
// completedWithLUT.
//
// Handlers are handed to a scheduler. An application with a main loop
// installs one that posts to that loop (setMainThreadScheduler); without
// one, a processor posts to the LUTHandlerQueue of the thread that created
// it, and that thread runs them when it drains its queue.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lut/model/LUT.h"

namespace tintwell {

using LUTHandler = std::function<void()>;
// Arranges for a handler to run later on the thread it stands for; it must
// not run the handler before returning.
using LUTHandlerScheduler = std::function<void(LUTHandler handler)>;

// Handlers waiting for a thread without a main loop of its own (a command
// line), which runs them by draining the queue.
class LUTHandlerQueue {
  public:
    // The calling thread's own queue.
    static std::shared_ptr<LUTHandlerQueue> currentThreadQueue();

    void post(LUTHandler handler);
    // Runs the handlers posted so far, in order, on the calling thread, and
    // answers how many ran. Handlers posted while they run wait for the
    // next call.
    size_t runPending();
    // Waits at most `timeout` for a first handler, then runs as runPending.
    size_t runPendingWaitingUpTo(std::chrono::milliseconds timeout);
    // Posts into this queue; the scheduler keeps the queue alive.
    static LUTHandlerScheduler schedulerFor(const std::shared_ptr<LUTHandlerQueue>& queue);

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<LUTHandler> handlers_;
};

class LUTProcessor;
using LUTProcessorPtr = std::shared_ptr<LUTProcessor>;

class LUTProcessor {
  public:
    using CompletionHandler = std::function<void(const LUTPtr& result)>;
    using CancelHandler = std::function<void()>;

    static constexpr const char* kCancelingDescription = "Canceling...";

    // Handlers go to the main thread's scheduler when one is installed, else
    // to the creating thread's LUTHandlerQueue.
    static LUTProcessorPtr processorForLUT(LUTPtr lut, CompletionHandler completionHandler,
                                           CancelHandler cancelHandler);
    static LUTProcessorPtr processorForLUT(LUTPtr lut, CompletionHandler completionHandler,
                                           CancelHandler cancelHandler, LUTHandlerScheduler scheduler);
    // Installed once by a program with a main loop, before any job starts;
    // an empty scheduler removes it.
    static void setMainThreadScheduler(LUTHandlerScheduler scheduler);

    LUTProcessor(LUTPtr lut, CompletionHandler completionHandler, CancelHandler cancelHandler,
                 LUTHandlerScheduler scheduler);

    // Records the start time.
    void process();
    // Sets progress to progress / count + (section - 1) / count (single
    // precision): the progress within one of `count` equal sections, the
    // first numbered 1, mapped onto the whole job.
    void setProgress(float progress, int32_t section, int32_t count);
    // From any thread at any time: sets the flag and the description.
    void cancel();
    // False while not cancelled. Once cancelled, true, and the first call
    // schedules the cancel handler: it runs once however often this is asked.
    bool checkCancellation();
    // Sets progress to 1, logs the time since process and schedules the
    // completion handler with `result`.
    void completedWithLUT(const LUTPtr& result);

    bool cancelled() const { return cancelled_.load(); }
    float progress() const { return progress_.load(); }
    void setProgressValue(float progress) { progress_.store(progress); }
    LUTPtr lut() const;
    void setLUT(LUTPtr lut);
    std::optional<std::string> progressDescription() const;
    void setProgressDescription(std::optional<std::string> description);

  private:
    std::chrono::steady_clock::time_point startTime_ = std::chrono::steady_clock::now();
    bool cancelHandlerCalled_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<float> progress_{0.0f};
    LUTPtr lut_;
    std::optional<std::string> progressDescription_;
    CompletionHandler completionHandler_;
    CancelHandler cancelHandler_;
    LUTHandlerScheduler scheduler_;
    // Guards the start time, the LUT, the description and the once-only
    // scheduling of the cancel handler.
    mutable std::mutex mutex_;
};

} // namespace tintwell
