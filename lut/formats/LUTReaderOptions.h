// Reader options: choices a reader takes as text, by key (which correction of
// a CDL collection, how finely to sample a formula). Most readers take none;
// a formatter whose reader takes some derives from LUTOptionsReader too.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lut/model/LUT.h"

namespace tintwell {

class LUTFormatter;
struct LUTError;

using LUTReaderOptions = std::map<std::string, std::string, std::less<>>;

class LUTOptionsReader {
  public:
    virtual ~LUTOptionsReader() = default;
    // The keys of the options the reader takes.
    virtual std::vector<std::string> readerOptionKeys() const = 0;
    // Raises the formatter's parser error for an option it does not take.
    virtual LUTPtr LUTFromURLWithReaderOptions(const std::filesystem::path& url,
                                               const LUTReaderOptions& options) const = 0;
};

// Opens `url` with reader options, with `formatter` or, when it is null, the
// reader the registry detects; errors as LUT::LUTFromURL reports them. A
// reader that takes no options refuses any it is given, with its parser
// error: an option it does not know would be ignored without a word
// otherwise.
LUTPtr LUTFromURLWithReaderOptions(const std::filesystem::path& url, const LUTReaderOptions& options,
                                   const LUTFormatter* formatter, LUTError* error);

} // namespace tintwell
