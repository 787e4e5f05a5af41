// The picture codecs the image-based formats use live in loadable modules
// (tintwell_tiff on libtiff, tintwell_png on OpenImageIO), opened the first
// time a picture of their kind is read or written, so that a program that
// never meets one (the command line, mostly) never loads those libraries
// and their dependencies at start-up.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "lut/color/LUTResourceBundles.h"
#include "lut/model/LUTException.h"

namespace tintwell {

// How a module is known and refused: its file name without the platform's
// suffix, the one symbol it exports (`const Entry* symbol(int version)`,
// answering its entry object, or null when built for another version), the
// version, and the texts of a refusal:
//   "<unavailable>: the <role> module <file> was not found (looked in: ...).
//    <advice><variable> to the folder holding <file>."
//   "... the module <file> is not this library's <description> ...".
struct LUTLoadableModule {
    const char* name;
    const char* factorySymbol;
    int version;
    const char* unavailable; // "PNG images cannot be decoded here"
    const char* role;        // "decoder"
    const char* description; // "PNG decoder"
    const char* advice;      // "Save the image as a TIFF file and open that, or set "
};

// Raised (under the caller's error name) when a module is missing or does not
// load: the file may well be of the module's kind, so detection takes it for
// one and lets the read say why it can't go on.
class LUTModuleUnavailable : public LUTException {
  public:
    using LUTException::LUTException;
};

// The module's file name: "tintwell_png.so".
std::string moduleFileName(const LUTLoadableModule& module);

// The module's entry object, from the first of `folders` holding the module;
// the module stays loaded for the life of the process. Raises `errorName`
// with `module.unavailable`, why, where it was looked for and what to do.
template <class Entry>
const Entry& moduleEntryIn(const LUTLoadableModule& module, const std::vector<std::filesystem::path>& folders,
                           const std::string& errorName);
// The same from moduleSearchFolders(), loaded once and then kept; a failure
// is not kept, so the next use looks again.
template <class Entry>
const Entry& loadedModuleEntry(const LUTLoadableModule& module, const std::string& errorName);

// --- implementation -------------------------------------------------------------

struct LUTModuleSymbol {
    void* address;
    std::filesystem::path file;
};
// The module's factory symbol, or raises.
LUTModuleSymbol loadModuleSymbol(const LUTLoadableModule& module,
                                 const std::vector<std::filesystem::path>& folders,
                                 const std::string& errorName);
[[noreturn]] void refuseForeignModule(const LUTLoadableModule& module, const std::filesystem::path& file,
                                      const std::string& errorName);

template <class Entry>
const Entry& moduleEntryIn(const LUTLoadableModule& module, const std::vector<std::filesystem::path>& folders,
                           const std::string& errorName) {
    using Factory = const Entry* (*)(int version);
    const LUTModuleSymbol symbol = loadModuleSymbol(module, folders, errorName);
    const Entry* entry = reinterpret_cast<Factory>(symbol.address)(module.version);
    if (!entry) refuseForeignModule(module, symbol.file, errorName);
    return *entry;
}

template <class Entry>
const Entry& loadedModuleEntry(const LUTLoadableModule& module, const std::string& errorName) {
    // One per entry type, that is per module.
    static std::mutex guard;
    static const Entry* loaded = nullptr;
    const std::lock_guard lock(guard);
    if (!loaded) loaded = &moduleEntryIn<Entry>(module, moduleSearchFolders(), errorName);
    return *loaded;
}

} // namespace tintwell
