/*
 * Writes log lines to one process-wide sink or to standard error, with a single mutex serialising
 * every write and every sink change.
 */
#include "lut/model/LUTLog.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include <fmt/printf.h>

namespace tintwell {

namespace {
std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void(const std::string&)>& logSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void LUTLog(const std::string& line) {
    std::lock_guard lock(logMutex());
    // The sink runs while the mutex is held, so a sink must not itself log or change the sink: the
    // mutex is not recursive.
    if (logSink()) logSink()(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

void setLUTLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(logMutex());
    logSink() = std::move(sink);
}

std::function<void(const std::string&)> installedLUTLogSink() {
    std::lock_guard lock(logMutex());
    return logSink();
}

void timeBlock(const std::string& name, const std::function<void()>& block) {
    LUTLog(fmt::sprintf("Starting %s", name));
    const auto start = std::chrono::steady_clock::now();
    // If the block throws, the finish line is never logged.
    block();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    LUTLog(fmt::sprintf("%s finished in %fs", name, elapsed.count()));
}

} // namespace tintwell
