// The user's choices for one export: target formatter, its file-type variant,
// up to three further options (as display labels from the variant's option
// spec), output dimension and size. The decision turns them into the
// formatter's options dictionary and produces the file's bytes from a LUT.
//
// Kept free of any user-interface toolkit so that the command line and the
// desktop program share it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/Dictionary.h"
#include "lut/model/LUT.h"
#include "lut/model/LUTAction.h"

namespace tintwell {

class LUTExportDecision {
  public:
    static constexpr size_t kOptionCount = 3;
    static constexpr size_t kMaximumCubeSize = 64;
    static constexpr size_t kMaximumCurveSize = 65536;

    // Told the name of each property that changed ("formatter",
    // "fileTypeVariant", "option1Name", ...). A change of formatter or variant
    // also reports every property that depends on them.
    using ChangeObserver = std::function<void(const std::string& property)>;

    LUTExportDecision() = default;
    // Copies carry every choice but not the observer.
    LUTExportDecision(const LUTExportDecision& other);
    LUTExportDecision& operator=(const LUTExportDecision& other);

    void setChangeObserver(ChangeObserver observer) { observer_ = std::move(observer); }

    // --- formatter and variant ------------------------------------------------
    const LUTFormatter* formatter() const { return formatter_; }
    // An ID that names no formatter changes nothing.
    void setFormatterID(const std::string& formatterID);
    void setFormatter(const LUTFormatter* formatter) { setFormatter(formatter, true); }
    // Refuses (silently) a formatter that is absent or cannot write.
    void setFormatter(const LUTFormatter* formatter, bool useDefaultOptions);
    const std::vector<std::string>& allFileTypeVariants() const { return allFileTypeVariants_; }
    const std::optional<std::string>& fileTypeVariant() const { return fileTypeVariant_; }
    // Ignores a variant the formatter does not offer.
    void setFileTypeVariant(const std::string& variant);

    // --- options (index 0, 1, 2 for options 1, 2, 3) -------------------------
    const std::optional<std::string>& optionName(size_t index) const { return options_.at(index).name; }
    const std::vector<std::string>& optionOptions(size_t index) const { return options_.at(index).labels; }
    const std::optional<std::string>& option(size_t index) const { return options_.at(index).chosen; }
    // Only a label the option offers is taken; answers whether it was.
    bool setOption(size_t index, const std::string& label);

    const std::optional<std::string>& option1Name() const { return optionName(0); }
    const std::optional<std::string>& option2Name() const { return optionName(1); }
    const std::optional<std::string>& option3Name() const { return optionName(2); }
    const std::vector<std::string>& option1Options() const { return optionOptions(0); }
    const std::vector<std::string>& option2Options() const { return optionOptions(1); }
    const std::vector<std::string>& option3Options() const { return optionOptions(2); }
    const std::optional<std::string>& option1() const { return option(0); }
    const std::optional<std::string>& option2() const { return option(1); }
    const std::optional<std::string>& option3() const { return option(2); }
    bool setOption1(const std::string& label) { return setOption(0, label); }
    bool setOption2(const std::string& label) { return setOption(1, label); }
    bool setOption3(const std::string& label) { return setOption(2, label); }

    // --- dimension and size ---------------------------------------------------
    int outputDimension() const { return outputDimension_; }
    // Re-clamps the output size to the new dimension's range.
    void setOutputDimension(int dimension);
    bool outputDimensionIsFlexible() const { return outputDimensionIsFlexible_; }
    size_t outputSize() const { return outputSize_; }
    // Clamped to [2, 64] for cubes and [2, 65536] for curves.
    void setOutputSize(size_t size);
    bool outputSizeIsFlexible() const { return outputSizeIsFlexible_; }
    bool preserveOutputSizeWhenPossible() const { return preserveOutputSizeWhenPossible_; }
    void setPreserveOutputSizeWhenPossible(bool preserve);

    // --- options dictionary and bytes ----------------------------------------
    // Sets formatter, variant and labels from { formatter ID: options }; false
    // (variant and labels unchanged) when they name no offered variant.
    bool setWithFormatterOptions(const Dictionary& options);
    void resetOptions();
    // { formatter ID: { "fileTypeVariant": ..., option key: value, ... } }, or
    // nothing when the chosen variant has no spec.
    std::optional<Dictionary> formatterOptionsFromDecision() const;
    // The names of the conformance steps the formatter needs before it can
    // write `lut` with the decision's options; empty when it takes the LUT as
    // it is, or when the decision is not complete.
    std::vector<std::string> conformanceActionNamesForLUT(const LUT& lut) const;
    // The whole plan for `lut`: the formatter's conformance steps, then the
    // chosen kind and size; empty when the decision is not complete.
    // Conforming runs them through LUTByApplyingConformanceActions.
    std::vector<LUTActionPtr> actionsForLUT(const LUT& lut) const;
    // The file's bytes for a LUT already conformed by that plan; nothing
    // (with a log line) when the decision is not complete or the formatter
    // refuses the LUT.
    std::optional<Bytes> dataFromConformedLUT(const LUT& conformed) const;
    // Conforms, adjusts dimension and size as the choices allow, and writes.
    // Nothing (with a log line) when no bytes can be made; exceptions of
    // conformance and of the writer reach the caller.
    std::optional<Bytes> dataFromLUTByApplyingDecision(const LUT& lut, LUTPtr* conformedLUT = nullptr) const;

    // The formatter's name with its extensions, or "None".
    std::string description() const;

    // --- archive --------------------------------------------------------------
    // A CBOR map with the keys "formatterID", "fileTypeVariant", "option1" to
    // "option3", "preserveOutputSizeWhenPossible", "outputDimension" and
    // "outputSize".
    Bytes dataRepresentation() const;
    // Nothing for bytes that are not such a record (see archiveRecordFromBytes)
    // or a field of another type.
    static std::optional<LUTExportDecision> decisionFromDataRepresentation(const Bytes& data);

  private:
    struct Option {
        std::optional<std::string> name;
        std::vector<std::string> labels;
        std::optional<std::string> chosen;
    };

    // The first option spec of the formatter whose variant is `variant`.
    std::optional<Dictionary> specForVariant(const std::string& variant) const;
    void clearOptions();
    void mergeShaperAtChosenSize(const LUT& lut, std::vector<LUTActionPtr>& steps) const;
    void notify(const std::string& property) const;
    void notifyDependents() const;

    const LUTFormatter* formatter_ = nullptr;
    std::vector<std::string> allFileTypeVariants_;
    std::optional<std::string> fileTypeVariant_;
    std::array<Option, kOptionCount> options_;
    int outputDimension_ = 3;
    bool outputDimensionIsFlexible_ = false;
    size_t outputSize_ = kMaximumCubeSize;
    bool outputSizeIsFlexible_ = true;
    bool preserveOutputSizeWhenPossible_ = true;
    ChangeObserver observer_;
};

} // namespace tintwell
