// The registry: every formatter the library offers, in its fixed order. Every
// lookup answers in this order, and the open path asks readers in this order.
// Formatter classes that exist but are not listed here are never found.
#include "lut/formats/LUTFormatter.h"

#include <algorithm>

#include "lut/formats/formatters/LUTFormatter3DL.h"
#include "lut/formats/formatters/LUTFormatterAppleColor.h"
#include "lut/formats/formatters/LUTFormatterArriLook.h"
#include "lut/formats/formatters/LUTFormatterCLF.h"
#include "lut/formats/formatters/LUTFormatterCTF.h"
#include "lut/formats/formatters/LUTFormatterCSP.h"
#include "lut/formats/formatters/LUTFormatterCDL.h"
#include "lut/formats/formatters/LUTFormatterClipster.h"
#include "lut/formats/formatters/LUTFormatterCube.h"
#include "lut/formats/formatters/LUTFormatterDaVinciDAVLUT.h"
#include "lut/formats/formatters/LUTFormatterDiscreet1DLUT.h"
#include "lut/formats/formatters/LUTFormatterHoudini.h"
#include "lut/formats/formatters/LUTFormatterICCProfile.h"
#include "lut/formats/formatters/LUTFormatterILUT.h"
#include "lut/formats/formatters/LUTFormatterIridasITX.h"
#include "lut/formats/formatters/LUTFormatterIridasLook.h"
#include "lut/formats/formatters/LUTFormatterKVNDAT.h"
#include "lut/formats/formatters/LUTFormatterMatchLight.h"
#include "lut/formats/formatters/LUTFormatterNucodaCMS.h"
#include "lut/formats/formatters/LUTFormatterNukeVF.h"
#include "lut/formats/formatters/LUTFormatterOLUT.h"
#include "lut/formats/formatters/LUTFormatterPanasonicVLT.h"
#include "lut/formats/formatters/LUTFormatterPandora.h"
#include "lut/formats/formatters/LUTFormatterQuantel.h"
#include "lut/formats/formatters/LUTFormatterResolveDAT.h"
#include "lut/formats/formatters/LUTFormatterSpi1D.h"
#include "lut/formats/formatters/LUTFormatterSpi3D.h"
#include "lut/formats/formatters/LUTFormatterSpiMtx.h"
#include "lut/formats/formatters/LUTFormatterTruelight.h"
#include "lut/formats/image/LUTFormatterCMSTestPattern.h"
#include "lut/formats/image/LUTFormatterHaldCLUT.h"
#include "lut/formats/image/LUTFormatterUnwrappedTexture.h"

namespace tintwell {

// Built once, on the first call, as a function-local static holding the pointers the formatters'
// shared() functions return. Every lookup below walks this vector front to back, so when two
// formatters match the same extension or both accept a file, the one listed earlier wins. The
// numbers 1 to 30 mark positions only, and moving an entry changes which reader the open path asks
// first.
const std::vector<const LUTFormatter*>& LUTFormatter::registry() {
    static const std::vector<const LUTFormatter*> formatters = {
        &LUTFormatter3DL::shared(),              // 1
        &LUTFormatterAppleColor::shared(),       // 2
        &LUTFormatterArriLook::shared(),         // 3
        &LUTFormatterClipster::shared(),         // 4
        &LUTFormatterCMSTestPattern::shared(),   // 5
        &LUTFormatterCube::shared(),             // 6
        &LUTFormatterResolveDAT::shared(),       // 7
        &LUTFormatterDaVinciDAVLUT::shared(),    // 8
        &LUTFormatterDiscreet1DLUT::shared(),    // 9
        &LUTFormatterKVNDAT::shared(),           // 10
        &LUTFormatterHaldCLUT::shared(),         // 11
        &LUTFormatterILUT::shared(),             // 12
        &LUTFormatterIridasITX::shared(),        // 13
        &LUTFormatterNucodaCMS::shared(),        // 14
        &LUTFormatterOLUT::shared(),             // 15
        &LUTFormatterPanasonicVLT::shared(),     // 16
        &LUTFormatterPandora::shared(),          // 17
        &LUTFormatterQuantel::shared(),          // 18
        &LUTFormatterUnwrappedTexture::shared(), // 19
        // Formats OpenColorIO reads that pipelines bring along.
        &LUTFormatterCLF::shared(),    // 20
        &LUTFormatterCTF::shared(),    // 21
        &LUTFormatterCSP::shared(),    // 22
        &LUTFormatterSpi1D::shared(),  // 23
        &LUTFormatterSpi3D::shared(),  // 24
        &LUTFormatterSpiMtx::shared(), // 25
        &LUTFormatterHoudini::shared(),   // 26
        &LUTFormatterTruelight::shared(), // 27
        &LUTFormatterNukeVF::shared(),    // 28
        // Grades and looks that pipelines carry beside their LUTs.
        &LUTFormatterCDL::shared(),        // 29
        &LUTFormatterIridasLook::shared(), // 30
    };
    return formatters;
}

// Readers that are reached only by naming them (LUTFormatterClassWithID).
const std::vector<const LUTFormatter*>& LUTFormatter::unregisteredFormatters() {
    // These are kept out of the registry, so no extension list, extension lookup, open detection
    // or LUTFormatterWithID returns them; only LUTFormatterClassWithID searches them.
    static const std::vector<const LUTFormatter*> formatters = {
        &LUTFormatterMatchLight::shared(),
        &LUTFormatterICCProfile::shared(),
    };
    return formatters;
}

namespace {

// Concatenates the extensions of each registry formatter the predicate accepts, in registry order;
// nothing removes duplicates, so an extension listed by two formatters appears twice.
template <class Predicate> std::vector<std::string> extensionsWhere(Predicate predicate) {
    std::vector<std::string> extensions;
    for (const LUTFormatter* formatter : LUTFormatter::registry())
        if (predicate(*formatter))
            for (auto& extension : formatter->fileExtensions())
                extensions.push_back(extension);
    return extensions;
}

// Filters the registry and keeps registry order; formatters that are not registered are never
// considered.
template <class Predicate> std::vector<const LUTFormatter*> formattersWhere(Predicate predicate) {
    std::vector<const LUTFormatter*> result;
    for (const LUTFormatter* formatter : LUTFormatter::registry())
        if (predicate(*formatter)) result.push_back(formatter);
    return result;
}

} // namespace

// Covers every registered formatter, readers and writers alike, whatever each can do.
std::vector<std::string> LUTFormatter::allFormattersFileExtensions() {
    return extensionsWhere([](const LUTFormatter&) { return true; });
}

// Chooses by outputType alone, so formatters of any other output type appear in neither this list
// nor the 3D one.
std::vector<std::string> LUTFormatter::lut1DFormatterFileExtensions() {
    return extensionsWhere(
        [](const LUTFormatter& f) { return f.outputType() == LUTFormatterOutputType::LUT1D; });
}

std::vector<std::string> LUTFormatter::lut3DFormatterFileExtensions() {
    return extensionsWhere(
        [](const LUTFormatter& f) { return f.outputType() == LUTFormatterOutputType::LUT3D; });
}

// Filters by canWrite only; whether a given LUT can be written is left to
// LUTFormattersValidForWritingLUTType.
std::vector<const LUTFormatter*> LUTFormatter::allWritableFormatters() {
    return formattersWhere([](const LUTFormatter& f) { return f.canWrite(); });
}

// The query is lowered byte by byte, and the unsigned char cast keeps std::tolower defined for
// bytes above 127. Each listed extension is compared exactly, so a formatter matches only through
// extensions it lists in lower case. Example: "CUBE" becomes "cube" and matches a formatter
// listing "cube", never one listing only "CUBE".
std::vector<const LUTFormatter*> LUTFormatter::LUTFormattersForFileExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return formattersWhere([&](const LUTFormatter& f) {
        const auto extensions = f.fileExtensions();
        return std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
    });
}

// Differs from the lookup above in two ways: it checks readableFileExtensions rather than
// fileExtensions, and it drops formatters whose canRead is false even when the extension matches.
std::vector<const LUTFormatter*>
LUTFormatter::LUTFormattersReadingFileExtension(const std::string& extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return formattersWhere([&](const LUTFormatter& f) {
        const auto extensions = f.readableFileExtensions();
        return f.canRead() && std::find(extensions.begin(), extensions.end(), lower) != extensions.end();
    });
}

// Searches the registry only, matching the ID exactly and case-sensitively; the first formatter
// with that ID wins, and null means none has it.
const LUTFormatter* LUTFormatter::LUTFormatterWithID(const std::string& formatterID) {
    for (const LUTFormatter* formatter : registry())
        if (formatter->formatterID() == formatterID) return formatter;
    return nullptr;
}

const LUTFormatter* LUTFormatter::LUTFormatterClassWithID(const std::string& formatterID) {
    // The registry is searched first, so an unregistered formatter that shares an ID with a
    // registered one is never returned.
    if (const LUTFormatter* registered = LUTFormatterWithID(formatterID)) return registered;
    for (const LUTFormatter* formatter : unregisteredFormatters())
        if (formatter->formatterID() == formatterID) return formatter;
    return nullptr;
}

// Works in two stages: the URL's lowercase extension narrows the formatters, then each candidate
// checks the file itself through isValidReaderForURL, in registry order, and the first that
// accepts is used. Null means no extension matched or no candidate accepted, which LUT::LUTFromURL
// reports as no reader found.
const LUTFormatter* LUTFormatter::LUTFormatterValidForReadingURL(const std::filesystem::path& url) {
    for (const LUTFormatter* formatter : LUTFormattersReadingFileExtension(lowercaseExtension(url)))
        if (formatter->isValidReaderForURL(url)) return formatter;
    return nullptr;
}

std::vector<const LUTFormatter*> LUTFormatter::LUTFormattersValidForWritingLUTType(const LUT& lut) {
    // Relies only on each registered formatter's isValidWriterForLUTType and keeps registry order.
    return formattersWhere([&](const LUTFormatter& f) { return f.isValidWriterForLUTType(lut); });
}

} // namespace tintwell
