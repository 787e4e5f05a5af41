// A formatter reads and/or writes one LUT file format. Formatters hold no
// state: each has one registered instance whose operations are all virtual so
// that derived formatters inherit them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lut/model/Dictionary.h"
#include "lut/model/LUT.h"
#include "lut/model/LUTAction.h"
#include "lut/model/LUTLargeAllocator.h"
#include "lut/model/LUTUnicode.h"

namespace tintwell {

// Readers refuse a file larger than this before reading any of it, since a
// file is read whole into memory. It leaves room for the largest LUTs there
// are: a 256-point Cube file is about 700 MB.
inline constexpr std::uintmax_t kLUTFileSizeLimit = std::uintmax_t{1} << 30;

enum class LUTFormatterOutputType { LUT3D = 0, LUT1D = 1, Either = 2, None = 3 };
enum class LUTFormatterRole { ReadOnly = 0, WriteOnly = 1, ReadAndWrite = 2, Neither = 3 };

// Lines of a text file, viewing the decoded text they were split from.
using Lines = std::vector<std::string_view>;

// What a formatter is and can do: one constant row per formatter, answered
// by the base class.
struct LUTFormatterDescription {
    std::string formatterID{};
    std::string formatterName{};
    // Lower case, without the dot, in the order they are offered.
    std::vector<std::string> fileExtensions{};
    // Extensions of files the format reads but never writes (a Hald image
    // saved as PNG), in the same form.
    std::vector<std::string> readOnlyFileExtensions{};
    std::string utiString{};
    bool canRead = false;
    bool canWrite = false;
    LUTFormatterOutputType outputType = LUTFormatterOutputType::None;
    // What the format's exception names start with: "Cube" names
    // "CubeParserError" and "CubeWriterError".
    std::string errorNamePrefix = "LUTFormatter";
    // What the reader's exception name ends in after the prefix: most formats
    // say "ParserError", the image formats "ReaderError".
    std::string parserErrorSuffix = "ParserError";
    // Whether the writing entry refuses options that fail optionsAreValid
    // before the writer sees them. Formats whose writer takes any options
    // (a bit depth it writes whatever it is) turn it off.
    bool writerChecksOptions = true;
};

class LUTFormatter {
  public:
    explicit LUTFormatter(LUTFormatterDescription description = {}) : description_(std::move(description)) {}
    virtual ~LUTFormatter() = default;
    LUTFormatter(const LUTFormatter&) = delete;
    LUTFormatter& operator=(const LUTFormatter&) = delete;

    // --- description --------------------------------------------------------
    const LUTFormatterDescription& description() const { return description_; }
    const std::string& formatterID() const { return description_.formatterID; }
    const std::string& formatterName() const { return description_.formatterName; }
    const std::vector<std::string>& fileExtensions() const { return description_.fileExtensions; }
    // The extensions of every file the formatter reads: its own, then the
    // read-only ones. Detection goes by these; writing by fileExtensions().
    std::vector<std::string> readableFileExtensions() const;
    const std::string& utiString() const { return description_.utiString; }
    bool canRead() const { return description_.canRead; }
    bool canWrite() const { return description_.canWrite; }
    LUTFormatterOutputType outputType() const { return description_.outputType; }
    const std::string& errorNamePrefix() const { return description_.errorNamePrefix; }
    std::string parserErrorName() const { return errorNamePrefix() + description_.parserErrorSuffix; }
    std::string writerErrorName() const { return errorNamePrefix() + "WriterError"; }
    // An array of option specs, or null when the formatter has no options.
    virtual Dictionary allOptions() const { return nullptr; }
    virtual Dictionary defaultOptions() const;
    virtual Dictionary constantConstraints() const;
    // The constraints a file written with these options must meet; the base
    // answers the constant ones. A format whose variants differ in what they
    // store (a stated input range or none) answers per variant.
    virtual Dictionary constraintsWithOptions(const Dictionary& options) const;
    virtual bool isDestructiveWithOptions(const Dictionary& options) const;

    // --- reading ------------------------------------------------------------
    virtual bool isValidReaderForURL(const std::filesystem::path& url) const;
    virtual LUTPtr LUTFromURL(const std::filesystem::path& url) const;
    virtual LUTPtr LUTFromData(const Bytes& data) const;
    virtual LUTPtr LUTFromString(std::string_view text) const;
    virtual LUTPtr LUTFromLines(const Lines& lines) const;

    // --- writing ------------------------------------------------------------
    virtual bool isValidWriterForLUTType(const LUT& lut) const;
    // Whether files written with these options keep a cube's 1D input shaper
    // (LUT3D::shaper). Conformance merges it for a writer that does not; the
    // base answers false.
    virtual bool holdsShaperWithOptions(const Dictionary& options) const;
    // Whether files written with these options store outputs as integers
    // scaled to a maximum. Such a file cannot hold a value below 0 or above
    // the maximum (readers refuse it or wrap it), so conformance clamps
    // outputs to [0, 1] for it whatever its constant constraints leave free.
    // The base answers false; formats whose constraints already bound outputs
    // to [0, 1] need not answer.
    virtual bool storesIntegerOutputsWithOptions(const Dictionary& options) const;
    // The writing entries: options are checked here, once, for every format
    // (writerErrorName(), "Options don't pass the spec: ..."), then handed to
    // writeData / writeString.
    Bytes dataFromLUT(const LUT& lut, const Dictionary& options) const;
    std::string stringFromLUT(const LUT& lut, const Dictionary& options) const;

    // --- conformance (LUTConformance.cpp) -------------------------------------
    // The steps that bring `lut` within this formatter's constraints and the
    // chosen options, in the order they must run; empty when it already
    // conforms. Raises "LUTActionsForLUTError" for options that fail
    // optionsAreValid. Formatters with further needs extend the base list.
    virtual std::vector<LUTActionPtr> conformanceLUTActionsForLUT(const LUT& lut,
                                                                  const Dictionary& options) const;

    // --- derived ------------------------------------------------------------
    virtual bool optionsAreValid(const Dictionary& options) const;
    std::string nameWithExtensions() const;
    LUTFormatterRole formatterRole() const;

    // --- registry (registration order throughout) ---------------------------
    static const std::vector<const LUTFormatter*>& registry();
    static std::vector<std::string> allFormattersFileExtensions();
    static std::vector<std::string> lut1DFormatterFileExtensions();
    static std::vector<std::string> lut3DFormatterFileExtensions();
    static std::vector<const LUTFormatter*> allWritableFormatters();
    static std::vector<const LUTFormatter*> LUTFormattersForFileExtension(const std::string& extension);
    // The formatters whose readable extensions hold `extension`.
    static std::vector<const LUTFormatter*> LUTFormattersReadingFileExtension(const std::string& extension);
    static const LUTFormatter* LUTFormatterWithID(const std::string& formatterID);
    // The formatter class with that ID, registered or not: the registered
    // formatters, then the readers that are never registered (MatchLight,
    // ICC profiles).
    // For callers that name a reader on purpose (the command line's
    // --reader); detection and LUTFormatterWithID never offer the others.
    static const LUTFormatter* LUTFormatterClassWithID(const std::string& formatterID);
    // The formatter classes that exist but are not registered.
    static const std::vector<const LUTFormatter*>& unregisteredFormatters();
    static const LUTFormatter* LUTFormatterValidForReadingURL(const std::filesystem::path& url);
    static std::vector<const LUTFormatter*> LUTFormattersValidForWritingLUTType(const LUT& lut);

    // The URL's extension without the dot, lower-cased.
    static std::string lowercaseExtension(const std::filesystem::path& url);

  protected:
    // What a writer produces, with options that passed the writing entry's
    // check. Text formats override writeString: writeData encodes it as
    // UTF-8. Formats whose files are not text override writeData.
    virtual Bytes writeData(const LUT& lut, const Dictionary& options) const;
    virtual std::string writeString(const LUT& lut, const Dictionary& options) const;
    void checkWriterOptions(const Dictionary& options) const;

    // Text readers' way in from bytes: bytes that are not UTF-8 give no text,
    // hence no lines, and LUTFromLines decides what to raise; otherwise
    // LUTFromString.
    LUTPtr LUTFromTextBytes(std::string_view bytes) const;
    // The whole file, for LUTFromURL: a file above kLUTFileSizeLimit is
    // refused with parserErrorName() before any of it is read; one that can't
    // be read raises "FileReadError".
    Bytes bytesOfFile(const std::filesystem::path& url) const;
    LUTCharBuffer contentsOfFile(const std::filesystem::path& url) const;
    // For reader checks that look at the content of text files: the whole
    // file, or nothing when it is above kLUTFileSizeLimit, can't be read or
    // is not UTF-8. Never raises.
    static std::optional<LUTCharBuffer> UTF8ContentsOfFile(const std::filesystem::path& url);
    // "NotImplemented" with the qualified operation name.
    [[noreturn]] static void raiseNotImplemented(const char* operation);

  private:
    const LUTFormatterDescription description_;
};

// Splits text at every line end (LF, VT, FF, CR, NEL, LS, PS); CR LF gives an
// empty line between the two. The piece after the last line end is a line
// too, even when empty.
Lines splitLines(std::string_view text);
// The lines of splitLines one at a time, for readers that stream through
// large files.
class LUTLineCursor {
  public:
    explicit LUTLineCursor(std::string_view text) : text_(text) {}
    // The next line; nothing once the last one has been given.
    std::optional<std::string_view> next();

  private:
    std::string_view text_;
    size_t start_ = 0;
    bool finished_ = false;
};

// The 1-based number, as an editor shows it, of the line holding the byte at
// `offset`: the line ends are LUTLineCursor's, except that CR LF is one.
size_t editorLineNumber(std::string_view text, size_t offset);
// Replaces every line end LUTLineCursor knows (CR LF as one) by `replacement`:
// text written into a single line of a file must not start a new one.
std::string replacingLineEnds(std::string_view text, std::string_view replacement);

// Opens `url` with `formatter`, without asking its reader check: library
// exceptions become an error value as LUT::LUTFromURL reports them.
LUTPtr LUTFromURLWithFormatter(const std::filesystem::path& url, const LUTFormatter& formatter,
                               LUTError* error);

// Whole file as bytes; raises "FileReadError" when it cannot be read.
Bytes readFileBytes(const std::filesystem::path& url);
// The same in storage meant for large files (see LUTLargeAllocator.h).
LUTCharBuffer readFileContents(const std::filesystem::path& url);
// Text is kept as UTF-8 throughout: text that is not valid UTF-8 loses its
// non-ASCII bytes rather than failing the write.
void appendTextBytes(Bytes& out, std::string_view text);
// Runs conformance steps on `lut` (which it does not change). The steps that
// conformance derives (kind, input bounds, clamp, resize) run as one plan:
// the source is sampled once at the final lattice over the final bounds and
// clamped last, so every node holds the clamped source output at its input.
// A list holding any other step runs step by step, in order.
LUTPtr LUTByApplyingConformanceActions(const LUTPtr& lut, const std::vector<LUTActionPtr>& steps);
// The LUT stored as <name>.<extension> in a resource folder, or nothing when
// it is absent or does not read.
LUTPtr LUTForResource(const std::filesystem::path& bundle, const std::string& name,
                      const std::string& extension);

} // namespace tintwell
