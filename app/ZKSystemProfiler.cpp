/*
 * Builds the machine description that goes with usage reports. systemProfileEntries runs one query
 * per entry against files below the profiler's root, or against uname, sysconf or the Qt locale,
 * and adds an entry only when its query gives a value. systemProfileDictionary keeps each entry's
 * key and value and drops the display texts. Nothing is cached: every call reads the files again,
 * and each cpuInfoField call reads /proc/cpuinfo once more. The shared profiler is a
 * function-local static made once with the root "/".
 */
#include "app/ZKSystemProfiler.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/utsname.h>
#include <unistd.h>

#include <QLocale>
#include <QStringList>

namespace kvn {

namespace {

// Strips spaces, tabs, CR and LF at both ends; empty or all-blank text gives an empty string.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Accepts only a base-10 integer that fills the whole trimmed text: " 42\n" gives 42, while "42
// kHz" or "4.2" give nothing because strtoll stops before the end.
std::optional<long long> parseInteger(const std::string& text) {
    const std::string value = trimmed(text);
    if (value.empty()) return std::nullopt;
    char* end = nullptr;
    const long long number = std::strtoll(value.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    return number;
}

std::optional<utsname> unameInfo() {
    utsname info{};
    if (::uname(&info) != 0) return std::nullopt;
    return info;
}

// sysconf gives -1 when the value is unknown; zero is also treated as absent, so a count or size
// of zero never becomes an entry.
std::optional<long long> sysconfValue(int name) {
    const long value = ::sysconf(name);
    if (value <= 0) return std::nullopt;
    return value;
}

std::string yesNo(bool value) {
    return value ? "Yes" : "No";
}

// Only the display text comes from here; the value sent is the family number. "GenuineIntel" reads
// "Intel", any other vendor "Other", and a missing vendor "Unknown".
std::string processorName(const std::optional<std::string>& vendor) {
    if (!vendor) return "Unknown";
    if (*vendor == "GenuineIntel") return "Intel";
    return "Other";
}

} // namespace

const ZKSystemProfiler& ZKSystemProfiler::sharedSystemProfiler() {
    static const ZKSystemProfiler profiler;
    return profiler;
}

ZKSystemProfiler::ZKSystemProfiler(std::filesystem::path systemRoot) : systemRoot_(std::move(systemRoot)) {}

// relativePath has no leading slash, so it is joined below systemRoot_; a test root thereby
// replaces /proc and /sys. Nothing when the file cannot be opened or a read error occurs.
std::optional<std::string> ZKSystemProfiler::readSystemFile(const std::string& relativePath) const {
    std::ifstream file(systemRoot_ / relativePath);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

// The value of the first "field : value" line of /proc/cpuinfo.
std::optional<std::string> ZKSystemProfiler::cpuInfoField(const std::string& field) const {
    const auto cpuInfo = readSystemFile("proc/cpuinfo");
    if (!cpuInfo) return std::nullopt;
    std::istringstream lines(*cpuInfo);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        // Lines without a colon are skipped and the name is compared trimmed, so "cpu MHz\t\t:
        // 2400.000" answers field "cpu MHz" with "2400.000"; only the first match counts, which is
        // the first processor's block.
        if (colon == std::string::npos || trimmed(line.substr(0, colon)) != field) continue;
        return trimmed(line.substr(colon + 1));
    }
    return std::nullopt;
}

std::optional<long long> ZKSystemProfiler::cpuInfoInteger(const std::string& field) const {
    const auto value = cpuInfoField(field);
    return value ? parseInteger(*value) : std::nullopt;
}

// The rated maximum from cpufreq (kHz) where the kernel offers it, else the
// current speed /proc/cpuinfo reports; truncated to whole MHz.
std::optional<unsigned long long> ZKSystemProfiler::cpuFrequencyMHz() const {
    // The file holds kHz: 3600000 becomes 3600 MHz by integer division; a zero or unparsable value
    // falls through to /proc/cpuinfo.
    if (const auto kHz = readSystemFile("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
        if (const auto value = parseInteger(*kHz); value && *value > 0)
            return static_cast<unsigned long long>(*value / 1000);
    }
    if (const auto mhz = cpuInfoField("cpu MHz")) {
        char* end = nullptr;
        // strtod reads the leading number, and the cast truncates "2400.987" to 2400; text without
        // digits or with a non-positive value gives nothing.
        const double value = std::strtod(mhz->c_str(), &end);
        if (end != mhz->c_str() && value > 0) return static_cast<unsigned long long>(value);
    }
    return std::nullopt;
}

std::optional<std::string> ZKSystemProfiler::preferredLanguage() const {
    // Qt's first UI language wins; LANG is read only when Qt gives none.
    const QStringList languages = QLocale::system().uiLanguages();
    if (!languages.isEmpty() && !languages.first().isEmpty()) return languages.first().toStdString();
    const char* lang = std::getenv("LANG");
    if (!lang || !*lang) return std::nullopt;
    std::string value = lang;
    value = value.substr(0, value.find('.')); // "en_GB.UTF-8" -> "en_GB"
    // "C" and "POSIX" name no language, so they count as unknown.
    if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
    return value;
}

std::string ZKSystemProfiler::operatingSystemVersion() const {
    // The proc file below the root comes first, so a test root can supply it; uname of the running
    // kernel is the fallback.
    std::optional<std::string> release = readSystemFile("proc/sys/kernel/osrelease");
    if (!release) {
        if (const auto info = unameInfo()) release = info->release;
    }
    if (!release) return "Unknown";
    // Takes the leading numbers: "6.5.0-14-generic" gives "6.5.0", and "6.8-rc1", having no patch
    // number, gives "6.8.0"; text not starting with digits gives "Unknown".
    static const std::regex version(R"(^(\d+)\.(\d+)(?:\.(\d+))?)");
    std::smatch match;
    const std::string text = trimmed(*release);
    if (!std::regex_search(text, match, version)) return "Unknown";
    return match[1].str() + "." + match[2].str() + "." + (match[3].matched ? match[3].str() : "0");
}

std::vector<ZKSystemProfileEntry> ZKSystemProfiler::systemProfileEntries() const {
    std::vector<ZKSystemProfileEntry> entries;
    const auto add = [&](std::string key, std::string displayKey, tintwell::Dictionary value,
                         std::string display) {
        entries.push_back({std::move(key), std::move(displayKey), std::move(value), std::move(display)});
    };

    // The OS version entry is always added, "Unknown" included; every other entry depends on its
    // query.
    const std::string os = operatingSystemVersion();
    add("osVersion", "OS Version", os, os);
    if (const auto family = cpuInfoInteger("cpu family"))
        add("cputype", "CPU Type", *family, processorName(cpuInfoField("vendor_id")));

    std::optional<bool> is64Bit;
    // Padding with spaces makes "lm" match only as a whole flag; without cpuinfo, a machine name
    // containing "64" such as "x86_64" decides.
    if (const auto flags = cpuInfoField("flags"))
        is64Bit = (" " + *flags + " ").find(" lm ") != std::string::npos;
    else if (const auto info = unameInfo())
        is64Bit = std::string(info->machine).find("64") != std::string::npos;
    if (is64Bit) add("cpu64bit", "CPU is 64-Bit?", *is64Bit, yesNo(*is64Bit));

    if (const auto model = cpuInfoInteger("model"))
        add("cpusubtype", "CPU Subtype", *model, std::to_string(*model));
    if (const auto product = readSystemFile("sys/class/dmi/id/product_name");
        product && !trimmed(*product).empty())
        add("model", "Model", trimmed(*product), trimmed(*product));
    if (const auto count = sysconfValue(_SC_NPROCESSORS_CONF))
        add("ncpu", "Number of CPUs", *count, std::to_string(*count));
    if (const auto language = preferredLanguage()) add("lang", "Preferred Language", *language, *language);
    // Display is GHz with two decimals: 3600 MHz shows "3.60", while the value sent stays 3600.
    if (const auto mhz = cpuFrequencyMHz()) {
        std::ostringstream ghz;
        ghz.precision(2);
        ghz << std::fixed << static_cast<double>(*mhz) / 1000.0;
        add("cpuFreqMHz", "CPU Speed (GHz)", *mhz, ghz.str());
    }
    const auto pages = sysconfValue(_SC_PHYS_PAGES);
    const auto pageSize = sysconfValue(_SC_PAGESIZE);
    if (pages && pageSize) {
        // The value is sent as a double and displayed truncated: 4,000,000 pages of 4096 bytes
        // give 15625 MB.
        const double megabytes = static_cast<double>(*pages) * static_cast<double>(*pageSize) / 1048576.0;
        add("ramMB", "Memory (MB)", megabytes, std::to_string(static_cast<long long>(megabytes)));
    }
    return entries;
}

tintwell::Dictionary ZKSystemProfiler::systemProfileDictionary() const {
    tintwell::Dictionary profile = tintwell::Dictionary::object();
    for (const auto& entry : systemProfileEntries())
        profile[entry.key] = entry.value;
    return profile;
}

} // namespace kvn
