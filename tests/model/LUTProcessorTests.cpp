// The processor's bookkeeping: progress over sections, a cancel handler that
// runs once, and handlers that run on the thread that started the job.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "lut/model/LUT3D.h"
#include "lut/model/LUTLog.h"
#include "lut/model/LUTProcessor.h"

using namespace tintwell;

namespace {

// Drains the calling thread's queue until `done` or a generous deadline.
void runHandlersUntil(const std::function<bool()>& done) {
    // A 30-second limit makes a handler that never arrives fail the test instead of hanging it;
    // each pass waits at most 10 ms for work.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        LUTHandlerQueue::currentThreadQueue()->runPendingWaitingUpTo(std::chrono::milliseconds(10));
}

// Collects every log line for its lifetime; the destructor clears the sink so later logging does
// not write into this object after it is gone.
struct LogLines {
    std::vector<std::string> lines;
    LogLines() {
        setLUTLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogLines() { setLUTLogSink(nullptr); }
};

} // namespace

// The cases fit (section - 1 + progress) / count: 0.5 through section 2 of 4 is (1 + 0.5) / 4 =
// 0.375, and section 3 of 3 at 0 is 2/3.
TEST(LUTProcessor, SectionProgressMapsOntoTheWhole) {
    const struct {
        float progress;
        int32_t section, count;
        float expected;
    } cases[] = {
        {1.0f, 1, 1, 1.0f},        {0.5f, 2, 4, 0.375f}, {0.0f, 1, 3, 0.0f},
        {0.0f, 3, 3, 2.0f / 3.0f}, {1.0f, 4, 4, 1.0f},
    };
    // A processor with no LUT and no handlers is enough for the progress arithmetic.
    const auto processor = LUTProcessor::processorForLUT(nullptr, nullptr, nullptr);
    for (const auto& c : cases) {
        processor->setProgress(c.progress, c.section, c.count);
        EXPECT_FLOAT_EQ(processor->progress(), c.expected) << c.section << " of " << c.count;
    }
}

TEST(LUTProcessor, CancelHandlerRunsOnceOnTheStartingThread) {
    int cancels = 0;
    std::thread::id handlerThread;
    const auto processor = LUTProcessor::processorForLUT(LUT3D::LUTIdentityOfSize(2, 0, 1), nullptr, [&] {
        ++cancels;
        handlerThread = std::this_thread::get_id();
    });
    // Before cancel() a check reports false.
    EXPECT_FALSE(processor->checkCancellation());
    processor->cancel();
    EXPECT_TRUE(processor->cancelled());
    EXPECT_EQ(processor->progressDescription(), "Canceling...");

    std::vector<bool> answers;
    // Checks from another thread report the cancel but must not run the handler on that thread.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            answers.push_back(processor->checkCancellation());
    });
    worker.join();
    EXPECT_EQ(answers, std::vector<bool>(3, true));
    EXPECT_EQ(cancels, 0) << "the handler waits for the starting thread";
    // The handler goes to the queue of the thread that created the processor and runs only when
    // that queue is drained.
    LUTHandlerQueue::currentThreadQueue()->runPending();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    // A later check after the handler has run must not queue it again.
    processor->checkCancellation();
    LUTHandlerQueue::currentThreadQueue()->runPending();
    EXPECT_EQ(cancels, 1);
}

TEST(LUTProcessor, ManyThreadsCheckingAfterACancelStillRunTheHandlerOnce) {
    std::atomic<int> cancels{0};
    const auto processor = LUTProcessor::processorForLUT(nullptr, nullptr, [&] { ++cancels; });
    std::atomic<bool> go{false};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 4; ++t)
        checkers.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 200; ++i)
                processor->checkCancellation();
        });
    // Releasing the checkers before cancel() lets their checks race with it, and the handler must
    // still run only once.
    go = true;
    processor->cancel();
    for (auto& checker : checkers)
        checker.join();
    processor->checkCancellation();
    LUTHandlerQueue::currentThreadQueue()->runPending();
    EXPECT_EQ(cancels.load(), 1);
}

TEST(LUTProcessor, CompletionHandsTheResultToTheStartingThread) {
    LogLines log;
    LUTPtr received;
    std::thread::id handlerThread;
    const LUTPtr input = LUT3D::LUTIdentityOfSize(5, 0, 1);
    const auto processor = LUTProcessor::processorForLUT(
        input,
        [&](const LUTPtr& result) {
            received = result;
            handlerThread = std::this_thread::get_id();
        },
        nullptr);
    EXPECT_EQ(processor->lut(), input);
    // The lambda holds its own copy of the shared pointer, so the processor stays alive while the
    // worker uses it.
    std::thread worker([processor] {
        processor->process();
        processor->setProgress(0.5f, 1, 2);
        if (!processor->checkCancellation())
            processor->completedWithLUT(processor->lut()->LUTByResizingToSize(3));
    });
    // The completion handler runs here on the test thread, as this loop drains its queue.
    runHandlersUntil([&] { return received != nullptr; });
    worker.join();
    ASSERT_TRUE(received);
    EXPECT_EQ(received->size(), 3u);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    // Completing sets progress to 1 even though the worker last reported 0.5.
    EXPECT_FLOAT_EQ(processor->progress(), 1.0f);
    ASSERT_EQ(log.lines.size(), 1u);
    // There is exactly one timing line, which starts with the finish text and ends in the seconds
    // unit.
    EXPECT_EQ(log.lines[0].rfind("-> Processor finished in ", 0), 0u) << log.lines[0];
    EXPECT_EQ(log.lines[0].back(), 's');
}

TEST(LUTProcessor, AnInstalledMainThreadSchedulerTakesTheHandlers) {
    std::vector<LUTHandler> posted;
    LUTProcessor::setMainThreadScheduler([&](LUTHandler handler) { posted.push_back(std::move(handler)); });
    int cancels = 0;
    const auto processor = LUTProcessor::processorForLUT(nullptr, nullptr, [&] { ++cancels; });
    // The scheduler is cleared before cancelling, yet the handler still goes to it, so the
    // processor keeps the scheduler that was set when it was created.
    LUTProcessor::setMainThreadScheduler(nullptr);
    processor->cancel();
    processor->checkCancellation();
    // Nothing reaches the thread's own queue while the scheduler takes the handler.
    EXPECT_EQ(LUTHandlerQueue::currentThreadQueue()->runPending(), 0u);
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    EXPECT_EQ(cancels, 1);
}

TEST(LUTHandlerQueue, RunsHandlersInOrderAndLaterPostsOnTheNextCall) {
    LUTHandlerQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        // A handler posted while the queue runs waits for the next call, so runPending reports 2
        // and a zero wait then runs the third.
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    EXPECT_EQ(queue.runPending(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.runPendingWaitingUpTo(std::chrono::milliseconds(0)), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}
