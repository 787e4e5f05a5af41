/*
 * Finds and opens a codec module and hands back its factory symbol, turning every way of failing
 * into LUTModuleUnavailable. Folders are tried in order for the module's file, which is opened
 * with dlopen and searched with dlsym for the factory symbol. moduleEntryIn calls that factory
 * with the module version. That check shares refuseForeignModule with the missing-symbol case, so
 * both refusals read the same.
 */
#include "lut/formats/image/LUTLoadableModules.h"

#include <dlfcn.h>

namespace tintwell {

namespace fs = std::filesystem;

namespace {

std::string folderList(const std::vector<fs::path>& folders) {
    std::string text;
    for (const fs::path& folder : folders)
        text += (text.empty() ? "" : ", ") + folder.string();
    // An empty folder list reads as "nowhere" rather than leaving the parentheses empty.
    return text.empty() ? "nowhere" : text;
}

[[noreturn]] void refuseWithoutModule(const LUTLoadableModule& module, const std::string& errorName,
                                      const std::string& why) {
    // The advice text ends mid-sentence ("... or set "), so the variable name and the module file
    // name finish it.
    throw LUTModuleUnavailable(errorName, std::string(module.unavailable) + ": " + why + ". " +
                                              module.advice + kModuleFolderVariable +
                                              " to the folder holding " + moduleFileName(module) + ".");
}

} // namespace

std::string moduleFileName(const LUTLoadableModule& module) {
    return std::string(module.name) + ".so";
}

LUTModuleSymbol loadModuleSymbol(const LUTLoadableModule& module, const std::vector<fs::path>& folders,
                                 const std::string& errorName) {
    for (const fs::path& folder : folders) {
        const fs::path file = folder / moduleFileName(module);
        std::error_code error;
        // The error_code overload keeps a missing file or an unreadable folder from throwing;
        // either just moves on to the next folder.
        if (!fs::is_regular_file(file, error)) continue;
        // Kept loaded for the life of the process: its entry is handed out.
        void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        // The first folder that holds the file decides the outcome: if it fails to load, later
        // folders are not tried.
        if (!handle) {
            // dlerror may return null, hence the fallback text.
            const char* why = ::dlerror();
            refuseWithoutModule(module, errorName,
                                "the module " + file.string() + " does not load (" +
                                    (why ? why : "no reason given") + ")");
        }
        void* address = ::dlsym(handle, module.factorySymbol);
        if (!address) refuseForeignModule(module, file, errorName);
        return {address, file};
    }
    // This is reached only when no folder holds a regular file of that name.
    refuseWithoutModule(module, errorName,
                        "the " + std::string(module.role) + " module " + moduleFileName(module) +
                            " was not found (looked in: " + folderList(folders) + ")");
}

void refuseForeignModule(const LUTLoadableModule& module, const fs::path& file,
                         const std::string& errorName) {
    refuseWithoutModule(module, errorName,
                        "the module " + file.string() + " is not this library's " + module.description +
                            " (or is from another version of it)");
}

} // namespace tintwell
