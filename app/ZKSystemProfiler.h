// A description of the machine for usage reports. Each entry is present only
// when its query succeeds; on Linux the answers come from uname, sysconf,
// /proc/cpuinfo, /sys and the user's locale.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lut/model/Dictionary.h"

namespace kvn {

// One profile entry: the key and value that are sent, and the texts a person
// would read (computed alongside, never sent).
struct ZKSystemProfileEntry {
    std::string key;
    std::string displayKey;
    tintwell::Dictionary value;
    std::string displayValue;
};

class ZKSystemProfiler {
  public:
    // The profiler of this machine, made on first use.
    static const ZKSystemProfiler& sharedSystemProfiler();

    // Reads /proc and /sys below `systemRoot` (so a test can supply its own
    // files); processor count, memory and the kernel version come from the
    // running system.
    explicit ZKSystemProfiler(std::filesystem::path systemRoot = "/");

    // "major.minor.patch" of the kernel, or "Unknown".
    std::string operatingSystemVersion() const;
    std::vector<ZKSystemProfileEntry> systemProfileEntries() const;
    // key -> value of every entry whose query succeeded.
    tintwell::Dictionary systemProfileDictionary() const;

  private:
    std::optional<std::string> readSystemFile(const std::string& relativePath) const;
    std::optional<std::string> cpuInfoField(const std::string& field) const;
    std::optional<long long> cpuInfoInteger(const std::string& field) const;
    std::optional<unsigned long long> cpuFrequencyMHz() const;
    std::optional<std::string> preferredLanguage() const;

    std::filesystem::path systemRoot_;
};

} // namespace kvn
