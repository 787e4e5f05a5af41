// The LUT open entry points: library exceptions become error values here.
#include "lut/formats/LUTFormatter.h"
#include "lut/formats/LUTReaderOptions.h"
#include "lut/model/LUTError.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

// Fills the error only when a slot is given, and always yields null so callers can return its
// result directly.
LUTPtr reportNotFound(LUTError* error) {
    if (error) *error = LUTError::make("No suitable reader was found.", "LUTFormatterNotFound");
    return nullptr;
}

// Only LUTException becomes an error value; any other exception passes out of the open functions.
// An empty reason or name is reported as "Unknown", and the error names the formatter that failed.
template <class Read> LUTPtr readReportingErrors(const LUTFormatter& formatter, LUTError* error, Read read) {
    try {
        return read();
    } catch (const LUTException& exception) {
        if (error) {
            const auto orUnknown = [](const std::string& text) {
                return text.empty() ? std::string("Unknown") : text;
            };
            *error = LUTError::make(orUnknown(exception.reason()), orUnknown(exception.name()),
                                    formatter.formatterName());
        }
        return nullptr;
    }
}

} // namespace

// Detection uses only registered formatters, matching first by extension and then by content.
LUTPtr LUT::LUTFromURL(const std::filesystem::path& url, LUTError* error) {
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterValidForReadingURL(url);
    if (!formatter) return reportNotFound(error);
    return readReportingErrors(*formatter, error, [&] { return formatter->LUTFromURL(url); });
}

LUTPtr LUTFromURLWithFormatter(const std::filesystem::path& url, const LUTFormatter& formatter,
                               LUTError* error) {
    return readReportingErrors(formatter, error, [&] { return formatter.LUTFromURL(url); });
}

LUTPtr LUTFromURLWithReaderOptions(const std::filesystem::path& url, const LUTReaderOptions& options,
                                   const LUTFormatter* formatter, LUTError* error) {
    if (!formatter) formatter = LUTFormatter::LUTFormatterValidForReadingURL(url);
    if (!formatter) return reportNotFound(error);
    return readReportingErrors(*formatter, error, [&] {
        // No options means a plain read, even by a formatter that takes options.
        if (options.empty()) return formatter->LUTFromURL(url);
        const auto* reader = dynamic_cast<const LUTOptionsReader*>(formatter);
        // Raised inside the lambda, so this refusal also reaches the caller as an error value; the
        // option it names is the first key in the map's sorted order.
        if (!reader)
            raisef(formatter->parserErrorName(), "The %s reader takes no reader options (given \"%s\").",
                   formatter->formatterName(), options.begin()->first);
        return reader->LUTFromURLWithReaderOptions(url, options);
    });
}

LUTPtr LUT::LUTFromData(const Bytes& data, const std::string& formatterID, LUTError* error) {
    // LUTFormatterWithID searches the registry only, so the ID of an unregistered formatter
    // reports no reader found.
    const LUTFormatter* formatter = LUTFormatter::LUTFormatterWithID(formatterID);
    if (!formatter) return reportNotFound(error);
    return readReportingErrors(*formatter, error, [&] { return formatter->LUTFromData(data); });
}

LUTPtr LUTForResource(const std::filesystem::path& bundle, const std::string& name,
                      const std::string& extension) {
    const auto url = bundle / (name + "." + extension);
    std::error_code ignored;
    // The error_code overload keeps a failing existence check from throwing, so a missing file, or
    // one whose existence cannot be checked, gives null.
    if (!std::filesystem::exists(url, ignored)) return nullptr;
    return LUT::LUTFromURL(url);
}

} // namespace tintwell
