// The library's log: plain lines without levels, on standard error unless a
// sink is installed.
#pragma once

#include <functional>
#include <string>

namespace tintwell {

void LUTLog(const std::string& line);
void setLUTLogSink(std::function<void(const std::string&)> sink);
// The sink installed now (empty: standard error), so that a caller that
// installs its own for a while can put it back.
std::function<void(const std::string&)> installedLUTLogSink();
// Logs "Starting <name>", runs the block, logs "<name> finished in <s>s".
void timeBlock(const std::string& name, const std::function<void()>& block);

} // namespace tintwell
