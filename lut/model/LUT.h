// The abstract base of every lookup table. A LUT has `size` samples per axis
// over the input domain [inputLowerBound, inputUpperBound]; sample index i
// stands for lower + (upper - lower) * i / (size - 1). A LUT is filled once,
// right after it is made, and only read afterwards: every LUTBy... operation
// returns a new LUT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lut/model/Dictionary.h"
#include "lut/model/LUTColor.h"
#include "lut/model/LUTReplaceableText.h"

namespace tintwell {

class LUT;
struct LUTError;
using LUTPtr = std::shared_ptr<LUT>;
using Bytes = std::vector<uint8_t>;

// Called once per sample with its (r, g, b) indices; may run concurrently on
// several threads. It must write only the sample it was handed.
using LUTPointBlock = std::function<void(size_t r, size_t g, size_t b)>;

class LUT {
  public:
    virtual ~LUT() = default;

    // --- descriptive fields -------------------------------------------------
    size_t size() const { return size_; }
    double inputLowerBound() const { return inputLowerBound_; }
    double inputUpperBound() const { return inputUpperBound_; }
    void setInputLowerBound(double value) { inputLowerBound_ = value; }
    void setInputUpperBound(double value) { inputUpperBound_ = value; }

    // Copies: another thread may replace the title or description at any time
    // (the window does on every keystroke), so no reference into them is handed out.
    std::optional<std::string> title() const { return title_.load(); }
    void setTitle(std::optional<std::string> title) { title_.store(std::move(title)); }
    std::optional<std::string> descriptionText() const { return descriptionText_.load(); }
    void setDescriptionText(std::optional<std::string> text) { descriptionText_.store(std::move(text)); }

    Dictionary& metadata() { return metadata_; }
    const Dictionary& metadata() const { return metadata_; }
    void setMetadata(Dictionary value) { metadata_ = std::move(value); }
    Dictionary& userInfo() { return userInfo_; }
    const Dictionary& userInfo() const { return userInfo_; }
    void setUserInfo(Dictionary value) { userInfo_ = std::move(value); }
    // { source formatter ID: options of the file read }; the first key names
    // the formatter the LUT came from.
    Dictionary& passthroughFileOptions() { return passthroughFileOptions_; }
    const Dictionary& passthroughFileOptions() const { return passthroughFileOptions_; }
    void setPassthroughFileOptions(Dictionary value) { passthroughFileOptions_ = std::move(value); }

    // --- operations every kind implements ------------------------------------
    // A blank LUT of the receiver's own kind (the class-level LUTOfSize of
    // whatever kind this object is).
    virtual LUTPtr LUTOfSameKind(size_t size, double inputLowerBound, double inputUpperBound) const = 0;
    virtual void LUTLoopWithBlock(const LUTPointBlock& block) const = 0;
    virtual std::optional<LUTColor> colorAtR(size_t r, size_t g, size_t b) const = 0;
    virtual void setColor(const LUTColor& color, size_t r, size_t g, size_t b) = 0;
    virtual LUTColor colorAtInterpolatedR(double r, double g, double b) const = 0;
    virtual bool equalsLUT(const LUT& other) const = 0;

    // --- shared behaviour ---------------------------------------------------
    LUTColor identityColorAtR(double r, double g, double b) const;
    LUTColor indexForColor(const LUTColor& color) const;
    // Clamps the input to the domain and interpolates; never extrapolates.
    virtual LUTColor colorAtColor(const LUTColor& color) const;

    // A cube may carry per-channel input curves applied before its lattice
    // (see LUT3D). Operations that work on the samples alone call
    // LUTByMergingShaper first; for a LUT without a shaper it is a copy.
    virtual bool hasShaper() const { return false; }
    virtual LUTPtr LUTByMergingShaper() const { return copy(); }

    void copyMetaPropertiesFromLUT(const LUT& other);
    // An independent LUT of the same kind, size, bounds, fields and samples.
    virtual LUTPtr copy() const;

    // Visits every sample serially on the calling thread, in a fixed order: the
    // comparisons and error metrics run through it. The default walks the full
    // lattice in r, g, b order (b fastest); kinds whose samples are not a
    // lattice (curves, visited as (i, i, i)) override it.
    virtual void LUTSerialLoopWithBlock(const LUTPointBlock& block) const;

    // --- per-sample transformations (LUTTransforms.cpp) -----------------------
    // Each returns a new LUT of the receiver's kind, size and bounds whose
    // samples are the receiver's with a colour function applied.
    LUTPtr LUTByClampingLowerBound(double lower, double upper) const;
    LUTPtr LUTByClampingLowerBoundOnly(double lower) const;
    LUTPtr LUTByClampingUpperBoundOnly(double upper) const;
    LUTPtr LUTByOffsettingWithColor(const LUTColor& offset) const;
    LUTPtr LUTByMultiplyingByColor(const LUTColor& factor) const;
    // With `bounded`, a sample outside [inputLow, inputHigh] raises the remap
    // errors of remapValue.
    LUTPtr LUTByRemappingValuesWithInputLow(double inputLow, double inputHigh, double outputLow,
                                            double outputHigh, bool bounded) const;
    LUTPtr LUTByRemappingFromInputLowColor(const LUTColor& inputLow, const LUTColor& inputHigh,
                                           const LUTColor& outputLow, const LUTColor& outputHigh,
                                           bool bounded) const;
    // 1 - c per channel.
    LUTPtr LUTByInvertingColor() const;
    // Scales the LUT's effect towards the identity: 0 gives the identity, 1 a
    // copy. Raises "ChangeStrengthError" above 1 (or for NaN) and
    // "Invalid Lerp" below 0.
    LUTPtr LUTByChangingStrength(double strength) const;

    // --- resampling and domain ----------------------------------------------
    // The same mapping sampled at `size` points per axis; the first and last
    // samples of each axis are kept exactly. The same size gives a copy.
    // Raises "LUTResizeError" for a size below 2 or a receiver without samples.
    virtual LUTPtr LUTByResizingToSize(size_t size) const;
    // The same mapping over a new input domain; inputs outside the old domain
    // get the output at its nearest boundary. Raises "LUTCreationError" when
    // lower >= upper.
    LUTPtr LUTByChangingInputLowerBound(double lower, double upper) const;
    // Both at once: `size` samples over [lower, upper], each the receiver's
    // output for that sample's input (inputs outside the receiver's domain
    // take the output at its nearest boundary). Sampling once matters:
    // changing the domain and then resizing interpolates twice, and the
    // second pass no longer reproduces the mapping at the new nodes. With the
    // receiver's own bounds this is LUTByResizingToSize.
    virtual LUTPtr LUTByResamplingToSize(size_t size, double lower, double upper) const;

    // --- two-LUT operations (kind-specific) ---------------------------------
    // The receiver applied first, `other` second.
    virtual LUTPtr LUTByCombiningWithLUT(const LUT& other) const;
    // Blends the two LUTs' outputs for the same input; amount in [0, 1].
    virtual LUTPtr LUTByLerpingToLUT(const LUT& other, double lerpAmount) const;
    // Blends the receiver with receiver-then-other; amount in [0, 1].
    virtual LUTPtr LUTByMixingWithLUT(const LUT& other, double mixAmount) const;

    // --- queries (LUTComparisons.cpp) ----------------------------------------
    // Per-channel extremes over all samples; exact also when the loop runs in
    // parallel.
    LUTColor maximumOutputColor() const;
    LUTColor minimumOutputColor() const;
    // Extremes over all samples and channels.
    double maximumOutputValue() const;
    double minimumOutputValue() const;
    bool equalsIdentityLUT() const;
    // Compares kind, size and bounds (each switched by its flag), never samples.
    bool equalsLUTEssence(const LUT& other, bool compareType, bool compareSize,
                          bool compareInputBounds) const;
    // Per-channel error metrics against a LUT of the same kind, size and bounds;
    // (1000000, 1000000, 1000000) when they differ in any of those.
    LUTColor maximumAbsoluteError(const LUT& other) const;
    LUTColor averageAbsoluteError(const LUT& other) const;
    LUTColor symetricalMeanAbsolutePercentageError(const LUT& other) const;

    // --- archive ------------------------------------------------------------
    // The kind recorded in the archive ("LUT3D", "LUT1D").
    virtual std::string archiveKind() const = 0;
    virtual void encodeWithCoder(Dictionary& record) const;
    Bytes dataRepresentation() const;
    // Nothing when the bytes do not decode (see archiveRecordFromBytes) or a
    // field is missing, of the wrong type or out of range; "LUTCreationError"
    // for an archive whose bounds are not ordered.
    static LUTPtr LUTFromDataRepresentation(const Bytes& data);

    // --- conforming and writing (defined with the formatter framework) -------
    // A copy conformed to the formatter named by the first key of `options`
    // (a plain copy when no formatter has that ID). Raises
    // "LUTActionsForLUTError" for options the formatter rejects.
    LUTPtr LUTByConformingLUTWithOptions(const Dictionary& options) const;
    // The file's bytes for a LUT that already conforms, or nothing (with a log
    // line) when there are no options, no such formatter, or the formatter
    // does not write this kind. Writer exceptions reach the caller.
    std::optional<Bytes> dataFromLUTWithFormatterID(const std::string& formatterID,
                                                    const std::optional<Dictionary>& options) const;
    // Conforms a copy (when `conformLUT` allows it; otherwise a LUT needing
    // steps is refused), makes the bytes and writes them, creating missing
    // folders. Refusals and write failures are logged and answer false.
    // The file is always replaced atomically, whatever `atomically` says: a
    // failed write must not leave a half-written file.
    bool writeToURL(const std::filesystem::path& url, bool atomically, const std::string& formatterID,
                    const std::optional<Dictionary>& options, bool conformLUT) const;

    // --- opening files (defined with the formatter registry) -----------------
    static LUTPtr LUTFromURL(const std::filesystem::path& url, LUTError* error = nullptr);
    static LUTPtr LUTFromData(const Bytes& data, const std::string& formatterID, LUTError* error = nullptr);

    // Raises "LUTCreationError" when lower >= upper.
    static void checkInputBounds(double inputLowerBound, double inputUpperBound);

  protected:
    LUT() = default;
    // Raises "LUTCreationError" when lower >= upper.
    LUT(size_t size, double inputLowerBound, double inputUpperBound);
    // Reads the base record. False when a field is missing or of the wrong
    // type, the size is 0 or above `maximumSize`, or a bound is not finite:
    // the Cube reader refuses the same. Raises "LUTCreationError" for
    // unordered bounds.
    [[nodiscard]] bool initWithCoder(const Dictionary& record, size_t maximumSize);

    // Creates a LUT of `Kind` and fills it with the identity.
    template <class Kind>
    static std::shared_ptr<Kind> identityOfKind(size_t size, double inputLowerBound, double inputUpperBound) {
        auto lut = Kind::LUTOfSize(size, inputLowerBound, inputUpperBound);
        Kind& target = *lut;
        lut->LUTLoopWithBlock([&target](size_t r, size_t g, size_t b) {
            target.setColor(target.identityColorAtR(r, g, b), r, g, b);
        });
        return lut;
    }

  private:
    size_t size_ = 0;
    double inputLowerBound_ = 0.0;
    double inputUpperBound_ = 0.0;
    LUTReplaceableText title_;
    LUTReplaceableText descriptionText_;
    Dictionary metadata_ = Dictionary::object();
    Dictionary userInfo_ = Dictionary::object();
    Dictionary passthroughFileOptions_ = Dictionary::object();
};

} // namespace tintwell
