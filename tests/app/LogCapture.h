// Collects the lines the application logs while it is alive.
#pragma once

#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

// Only one capture can be active: the constructor stores itself in a static slot and installs the
// handler. The destructor puts back the handler it replaced and clears the slot.
class LogCapture {
  public:
    LogCapture() {
        instance() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }

    // Returns a copy under the lock, so callers can iterate it while the handler keeps appending.
    std::vector<QString> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    size_t countContaining(const QString& text) {
        size_t count = 0;
        for (const QString& line : lines())
            count += line.contains(text);
        return count;
    }
    bool waitForLineContaining(const QString& text, int milliseconds = 10000) {
        QElapsedTimer timer;
        timer.start();
        // Events are processed in 20 ms slices so queued work can run and log. The loop stops once
        // a matching line appears or the time limit is reached.
        while (countContaining(text) == 0 && timer.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return countContaining(text) > 0;
    }

  private:
    static LogCapture*& instance() {
        // A function-local static gives the static handler a way to reach the active capture.
        static LogCapture* current = nullptr;
        return current;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        // Messages that arrive while no capture is alive are dropped, not passed to the previous
        // handler.
        if (LogCapture* capture = instance()) {
            std::lock_guard guard(capture->lock_);
            capture->lines_.push_back(message);
        }
    }

    std::mutex lock_;
    std::vector<QString> lines_;
    QtMessageHandler previous_ = nullptr;
};
