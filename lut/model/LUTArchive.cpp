// The archive of a LUT: one CBOR map holding the recorded kind under "kind",
// the base keys and the kind's sample data.
#include <cmath>

#include "lut/model/LUT.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTArchiveRecord.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

using Decoder = LUTPtr (*)(const Dictionary& record);

// Pairs the name stored under "kind" with the function that rebuilds that kind from the whole
// record.
struct ArchiveKind {
    const char* name;
    Decoder decode;
};

// Every LUT kind that can be archived, by the name it records.
const ArchiveKind kArchiveKinds[] = {
    {"LUT3D", [](const Dictionary& record) -> LUTPtr { return LUT3D::decodeFromRecord(record); }},
    {"LUT1D", [](const Dictionary& record) -> LUTPtr { return LUT1D::decodeFromRecord(record); }},
};

// Only an unsigned integer counts. A negative or floating-point "size" reads as absent, so
// initWithCoder refuses it.
std::optional<uint64_t> unsignedField(const Dictionary& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<uint64_t>();
}

// Any number, as long as it is finite.
std::optional<double> finiteNumberField(const Dictionary& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    // Integers are accepted too and read as doubles. NaN or infinite bounds read as absent.
    const double value = it->get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// An absent dictionary reads as an empty one; anything else in its place is
// damage.
std::optional<Dictionary> dictionaryField(const Dictionary& record, const char* key) {
    auto it = record.find(key);
    // A missing dictionary yields an empty one, so older or smaller records still load.
    if (it == record.end()) return Dictionary::object();
    if (!it->is_object()) return std::nullopt;
    return *it;
}

} // namespace

// Writes the base fields under the same keys initWithCoder reads back.
void LUT::encodeWithCoder(Dictionary& record) const {
    record["metadata"] = metadata_;
    record["userInfo"] = userInfo_;
    record["passthroughFileOptions"] = passthroughFileOptions_;
    record["size"] = static_cast<uint64_t>(size_);
    record["inputLowerBound"] = inputLowerBound_;
    record["inputUpperBound"] = inputUpperBound_;
}

// The size must lie in 1..maximumSize; 0, or maximumSize + 1, returns false. Every field is
// checked before any member is assigned, so a false return leaves the LUT as it was.
bool LUT::initWithCoder(const Dictionary& record, size_t maximumSize) {
    const auto size = unsignedField(record, "size");
    const auto lower = finiteNumberField(record, "inputLowerBound");
    const auto upper = finiteNumberField(record, "inputUpperBound");
    if (!size || *size < 1 || *size > maximumSize || !lower || !upper) return false;
    auto metadata = dictionaryField(record, "metadata");
    auto userInfo = dictionaryField(record, "userInfo");
    auto passthroughFileOptions = dictionaryField(record, "passthroughFileOptions");
    if (!metadata || !userInfo || !passthroughFileOptions) return false;
    checkInputBounds(*lower, *upper);
    size_ = static_cast<size_t>(*size);
    inputLowerBound_ = *lower;
    inputUpperBound_ = *upper;
    metadata_ = std::move(*metadata);
    userInfo_ = std::move(*userInfo);
    passthroughFileOptions_ = std::move(*passthroughFileOptions);
    return true;
}

Bytes LUT::dataRepresentation() const {
    Dictionary record = Dictionary::object();
    // "kind" goes into the same map as the base keys so LUTFromDataRepresentation can pick the
    // decoder from the record alone.
    record["kind"] = archiveKind();
    encodeWithCoder(record);
    return Dictionary::to_cbor(record);
}

LUTPtr LUT::LUTFromDataRepresentation(const Bytes& data) {
    // Bytes that are not one bounded, well-formed map with UTF-8 text yield no record and so null.
    const std::optional<Dictionary> record = archiveRecordFromBytes(data);
    if (!record) return nullptr;
    auto kind = record->find("kind");
    if (kind == record->end() || !kind->is_string()) return nullptr;
    // Names are compared exactly in table order. An unknown or misspelled kind falls through to
    // null.
    for (const ArchiveKind& entry : kArchiveKinds)
        if (*kind == entry.name) return entry.decode(*record);
    return nullptr;
}

} // namespace tintwell
