/*
 * Builds actions and runs them. The constructor refuses metadata that is missing or has no "id".
 * LUTByUsingActionBlockOnLUT runs the shared block under a one-entry cache keyed on the input
 * object's identity, and the descriptions print the metadata through actionValueText.
 */
#include "lut/model/LUTAction.h"

#include <fmt/format.h>

#include "lut/model/LUTException.h"

namespace tintwell {

LUTActionPtr LUTAction::actionWithBlock(LUTActionBlock block, std::optional<std::string> actionName,
                                        std::optional<OrderedDictionary> actionMetadata) {
    return std::make_shared<LUTAction>(std::move(block), std::move(actionName), std::move(actionMetadata));
}

LUTAction::LUTAction(LUTActionBlock block, std::optional<std::string> actionName,
                     std::optional<OrderedDictionary> actionMetadata) {
    if (!actionMetadata || actionMetadata->is_null())
        raise("LUTActionInitError", "Action metadata must not be nil.");
    if (!actionMetadata->is_object() || !actionMetadata->contains("id"))
        raise("LUTActionInitError", "Action metadata doesn't contain an ID.");
    block_ = std::make_shared<const LUTActionBlock>(std::move(block));
    actionName_ = actionName.value_or(kUntitledActionName);
    actionMetadata_ = std::move(*actionMetadata);
}

LUTPtr LUTAction::LUTByUsingActionBlockOnLUT(const LUTPtr& lut) {
    if (!lut) raise("InvalidInputs", "An action needs a LUT to run on.");
    // The cache matches by pointer, not by content. The input's meta fields are copied again on a
    // hit, onto the same cached object that was returned before.
    if (cachedInLUT_ && cachedInLUT_ == lut && cachedOutLUT_) {
        cachedOutLUT_->copyMetaPropertiesFromLUT(*lut);
        return cachedOutLUT_;
    }
    // Clear first: if the block raises, a later run on the same input must
    // run the block again rather than answer an older, unrelated result.
    cachedInLUT_.reset();
    cachedOutLUT_.reset();
    LUTPtr result = (*block_)(lut);
    // A block that returns null is an error and leaves the cache empty.
    if (!result) raisef("LUTActionError", "\"%s\" produced no LUT.", actionName_);
    result->copyMetaPropertiesFromLUT(*lut);
    cachedInLUT_ = lut;
    cachedOutLUT_ = result;
    return result;
}

std::string actionValueText(const Dictionary& value) {
    if (value.is_string()) return value.get<std::string>();
    // Unsigned values print as uint64_t, so values beyond the int64 range keep their digits.
    if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    // fmt prints the shortest text that reads back as the same double, with no
    // trailing ".0" on whole numbers.
    if (value.is_number_float()) return fmt::format("{}", value.get<double>());
    // Booleans, null, arrays and objects print as JSON.
    return value.dump();
}

std::string LUTAction::actionDetails() const {
    std::string details;
    for (const auto& [key, value] : actionMetadata_.items())
        if (key != "id") details += "\n" + key + ": " + actionValueText(value);
    return details;
}

std::string LUTAction::description() const {
    return actionName_ + ": " + actionDetails();
}

LUTActionPtr LUTAction::copy() const {
    // The copy shares block_ and points at the same cached LUT objects.
    auto result = std::make_shared<LUTAction>(*this);
    return result;
}

} // namespace tintwell
