/*
 * Finds the library's resources on disk, starting from the file that holds this code.
 * fileOfLibraryCode names that file through dladdr, falling back to /proc/self/exe.
 * resourceSearchFolders and moduleSearchFolders turn its folder into ordered candidate lists,
 * adding the compile-time folders after the code-relative ones. locateResourceBundle takes the
 * first bundle folder that exists, and the two bundle accessors cache that answer in
 * function-local statics. toneMapLoad reads and checks the tone map once, keeping either the LUT
 * or the error text that k1s1ToneMap and k1s1ToneMapProblem hand out.
 */
#include "lut/color/LUTResourceBundles.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "lut/model/LUT1D.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"
#include "lut/model/LUTKinds.h"
#include "lut/model/LUTLog.h"

namespace tintwell {

namespace fs = std::filesystem;

// The file holding this code: the program itself when the library is linked
// statically (tintwell, kvn-converter, the tests), the module for Python.
std::optional<fs::path> fileOfLibraryCode() {
    // dladdr on this function's own address names the object containing it, so a loaded Python
    // module reports its own file rather than the interpreter's.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&fileOfLibraryCode), &info) == 0 || !info.dli_fname)
        return std::nullopt;
    std::error_code error;
    const fs::path named = info.dli_fname;
    // For the main program dladdr gives the name it was started by (possibly
    // relative, possibly empty); /proc knows its real place.
    fs::path path = named.is_absolute() ? fs::canonical(named, error) : fs::path();
    // Reached when the name is relative or empty, or when canonical fails (for instance on a file
    // that no longer exists); /proc/self/exe always names the main program.
    if (path.empty() || error) {
        error.clear();
        path = fs::read_symlink("/proc/self/exe", error);
        if (error) return std::nullopt;
    }
    return path;
}

std::vector<fs::path> resourceSearchFolders() {
    std::vector<fs::path> folders;
    if (const auto code = fileOfLibraryCode()) {
        const fs::path folder = code->parent_path();
        // <prefix>/bin/tintwell and <build>/cli/tintwell: one level up;
        // <prefix>/libexec/tintwell/tintwell-apply and the Python package
        // folder: two and more.
        fs::path up = folder;
        // Walks up at most four levels and stops at the root. Example: for /usr/local/bin it adds
        // /usr/local/share/tintwell, /usr/share/tintwell and /share/tintwell, then stops at /.
        for (int level = 0; level < 4 && up.has_parent_path() && up != up.root_path(); ++level) {
            up = up.parent_path();
            folders.push_back(up / "share" / "tintwell");
        }
    }
#ifdef TINTWELL_INSTALL_DATA_DIR
    // Configured folders follow the code-relative ones, so a copy beside the running code takes
    // precedence.
    folders.emplace_back(TINTWELL_INSTALL_DATA_DIR);
#endif
#ifdef TINTWELL_BUILD_DATA_DIR
    folders.emplace_back(TINTWELL_BUILD_DATA_DIR);
#endif
#ifdef TINTWELL_RESOURCE_DIR
    folders.emplace_back(TINTWELL_RESOURCE_DIR);
#endif
    return folders;
}

std::vector<fs::path> moduleSearchFolders() {
    // An empty value counts as unset, and the search falls through to the usual folders.
    if (const char* chosen = std::getenv(kModuleFolderVariable); chosen && *chosen) return {fs::path(chosen)};
    std::vector<fs::path> folders;
    if (const auto code = fileOfLibraryCode()) {
        // Beside the code: the Python package carries its modules with it.
        const fs::path folder = code->parent_path();
        folders.push_back(folder);
        // <prefix>/bin/tintwell and <build>/cli/tintwell: one level up, as
        // for the resources.
        fs::path up = folder;
        for (int level = 0; level < 4 && up.has_parent_path() && up != up.root_path(); ++level) {
            up = up.parent_path();
#ifdef TINTWELL_LIBDIR_NAME
            // Without TINTWELL_LIBDIR_NAME the loop adds nothing, leaving only the code's own
            // folder and the configured ones.
            folders.push_back(up / TINTWELL_LIBDIR_NAME / "tintwell");
#endif
        }
    }
#ifdef TINTWELL_INSTALL_MODULE_DIR
    folders.emplace_back(TINTWELL_INSTALL_MODULE_DIR);
#endif
#ifdef TINTWELL_BUILD_MODULE_DIR
    folders.emplace_back(TINTWELL_BUILD_MODULE_DIR);
#endif
    return folders;
}

std::optional<fs::path> locateResourceBundle(const std::string& name) {
    for (const fs::path& folder : resourceSearchFolders()) {
        std::error_code error;
        const fs::path bundle = folder / (name + ".bundle");
        // A query error such as denied access counts as absent, and the search moves on. The
        // folder order is therefore the precedence.
        if (fs::is_directory(bundle, error)) return bundle;
    }
    return std::nullopt;
}

const std::optional<fs::path>& transferFunctionsLUTResourceBundle() {
    // Function-local statics are initialised once, safely under concurrent
    // first calls.
    static const std::optional<fs::path> bundle = locateResourceBundle(kTransferFunctionLUTsBundle);
    // A missing bundle is cached as nothing too, so a bundle installed later is not seen by this
    // process.
    return bundle;
}

const std::optional<fs::path>& manufacturerLUTResourceBundle() {
    static const std::optional<fs::path> bundle = locateResourceBundle(kManufacturerLUTsBundle);
    return bundle;
}

std::optional<fs::path> lutFromBundleWithName(const std::optional<fs::path>& bundle, const std::string& name,
                                              const std::string& extension) {
    if (!bundle) return std::nullopt;
    const fs::path url = *bundle / (name + "." + extension);
    std::error_code error;
    // A directory or an unreadable path yields nothing, just as a missing file does.
    if (!fs::is_regular_file(url, error)) return std::nullopt;
    return url;
}

LUTPtr toneMapFromURL(const fs::path& url) {
    std::error_code ignored;
    // The checks run in order and the first failing one raises. Example: a 1D LUT of 1024 entries
    // over [0, 1] reports "has 1024 entries, not 4096".
    if (!fs::is_regular_file(url, ignored))
        raisef("ToneMapResourceError", "The tone map \"%s\" is missing.", url.string());
    LUTError error;
    LUTPtr lut = LUT::LUTFromURL(url, &error);
    if (!lut)
        raisef("ToneMapResourceError", "The tone map \"%s\" does not read: %s: %s", url.filename().string(),
               error.errorName(), error.localizedDescription());
    if (!isLUT1D(*lut))
        raisef("ToneMapResourceError", "The tone map \"%s\" is a 3D LUT, not a curve.",
               url.filename().string());
    if (lut->size() != kK1S1ToneMapSize)
        raisef("ToneMapResourceError", "The tone map \"%s\" has %llu entries, not %llu.",
               url.filename().string(), static_cast<unsigned long long>(lut->size()),
               static_cast<unsigned long long>(kK1S1ToneMapSize));
    // Exact comparisons: a curve over [0, 0.999] is rejected.
    if (lut->inputLowerBound() != 0.0 || lut->inputUpperBound() != 1.0)
        raisef("ToneMapResourceError", "The tone map \"%s\" is not defined over [0, 1].",
               url.filename().string());
    return lut;
}

namespace {

struct ToneMapLoad {
    LUTPtr lut;
    std::string problem;
};

const ToneMapLoad& toneMapLoad() {
    // The lambda runs once per process. A missing file is raised inside the try so that it takes
    // the same path as a damaged one, and the caught failure is stored rather than rethrown. Later
    // calls see the same result and never retry.
    static const ToneMapLoad load = [] {
        ToneMapLoad result;
        const auto url = lutFromBundleWithName(manufacturerLUTResourceBundle(), kK1S1ToneMapName, "cube");
        try {
            if (!url)
                raisef("ToneMapResourceError",
                       "The tone map resource \"%s.cube\" was not found in %s.bundle.", kK1S1ToneMapName,
                       kManufacturerLUTsBundle);
            result.lut = toneMapFromURL(*url);
        } catch (const LUTException& exception) {
            result.problem = exception.name() + ": " + exception.reason();
            LUTLog(result.problem);
        }
        return result;
    }();
    return load;
}

} // namespace

// Null whenever the single load failed; the reason is then in k1s1ToneMapProblem.
LUTPtr k1s1ToneMap() {
    return toneMapLoad().lut;
}

const std::string& k1s1ToneMapProblem() {
    return toneMapLoad().problem;
}

} // namespace tintwell
