// Where the library's resource bundles lie, found the same way by every
// program that carries the library (the command line, the desktop program,
// the Python module, the tests): beside the code's own file, as installed
// (<prefix>/bin/tintwell next to <prefix>/share/tintwell/<Bundle>.bundle) or
// as the build tree mirrors that layout (<build>/share/tintwell), then the
// install prefix the build was configured with, then the source tree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lut/model/LUT.h"

namespace tintwell {

// "TransferFunctionLUTs.bundle": the six BMDFilm curves.
inline constexpr const char* kTransferFunctionLUTsBundle = "TransferFunctionLUTs";
// "ManufacturerLUTs.bundle": the ARRI look's default tone map.
inline constexpr const char* kManufacturerLUTsBundle = "ManufacturerLUTs";
inline constexpr const char* kK1S1ToneMapName = "AlexaV3_K1S1_LogC2Video_TonemapOnly_EE_cube1d_4096";
inline constexpr size_t kK1S1ToneMapSize = 4096;

// The file holding the library's code: the program that links it
// statically, or the Python module. Nothing when the system cannot say.
std::optional<std::filesystem::path> fileOfLibraryCode();

// The folders searched for "<name>.bundle", in order.
std::vector<std::filesystem::path> resourceSearchFolders();
// Names the one folder to look in for the library's loadable modules (the
// PNG decoder), instead of every folder below.
inline constexpr const char* kModuleFolderVariable = "TINTWELL_MODULE_DIR";
// The folders searched for a loadable module, in order: the folder of the
// environment variable above alone when it is set; else beside the code's
// file (the Python package), <prefix>/<libdir>/tintwell above the code's
// folder as installed (and as the build tree mirrors it), then the
// configured install folder and the build folder.
std::vector<std::filesystem::path> moduleSearchFolders();
// The first "<name>.bundle" folder found in the search folders; nothing when
// none exists. Not cached: see the two accessors below.
std::optional<std::filesystem::path> locateResourceBundle(const std::string& name);

// Located once per process (thread-safe); nothing when absent.
const std::optional<std::filesystem::path>& transferFunctionsLUTResourceBundle();
const std::optional<std::filesystem::path>& manufacturerLUTResourceBundle();

// <bundle>/<name>.<extension> when that file exists.
std::optional<std::filesystem::path> lutFromBundleWithName(const std::optional<std::filesystem::path>& bundle,
                                                           const std::string& name,
                                                           const std::string& extension);

// The ARRI look's default tone map: a 1D LUT of 4096 entries over [0, 1]. Read
// once per process (thread-safe); nothing when the resource is missing or
// damaged, with the reason in k1s1ToneMapProblem().
LUTPtr k1s1ToneMap();
// Empty when the tone map loaded; otherwise "<ErrorName>: <reason>".
const std::string& k1s1ToneMapProblem();
// The checks of k1s1ToneMap on any file, uncached: raises
// "ToneMapResourceError" for a missing file, a file that does not read (the
// reader's error name and reason follow), a cube, a curve of other than 4096
// entries or one not over [0, 1].
LUTPtr toneMapFromURL(const std::filesystem::path& url);

} // namespace tintwell
