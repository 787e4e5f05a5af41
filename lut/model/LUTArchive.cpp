// The archive of a LUT: one CBOR map holding the recorded kind under "kind",
// the base keys and the kind's sample data.
#include "lut/model/LUT.h"
#include "lut/model/LUT1D.h"
#include "lut/model/LUT3D.h"
#include "lut/model/LUTException.h"

namespace tintwell {

namespace {

using Decoder = LUTPtr (*)(const Dictionary& record);

struct ArchiveKind {
    const char* name;
    Decoder decode;
};

// Every LUT kind that can be archived, by the name it records.
const ArchiveKind kArchiveKinds[] = {
    {"LUT3D", [](const Dictionary& record) -> LUTPtr { return LUT3D::decodeFromRecord(record); }},
    {"LUT1D", [](const Dictionary& record) -> LUTPtr { return LUT1D::decodeFromRecord(record); }},
};

} // namespace

void LUT::encodeWithCoder(Dictionary& record) const {
    record["metadata"] = metadata_;
    record["userInfo"] = userInfo_;
    record["passthroughFileOptions"] = passthroughFileOptions_;
    record["size"] = static_cast<uint64_t>(size_);
    record["inputLowerBound"] = inputLowerBound_;
    record["inputUpperBound"] = inputUpperBound_;
}

void LUT::initWithCoder(const Dictionary& record) {
    auto dictionaryOrEmpty = [&](const char* key) {
        auto it = record.find(key);
        return (it != record.end() && it->is_object()) ? *it : Dictionary::object();
    };
    metadata_ = dictionaryOrEmpty("metadata");
    userInfo_ = dictionaryOrEmpty("userInfo");
    passthroughFileOptions_ = dictionaryOrEmpty("passthroughFileOptions");
    size_ = record.at("size").get<uint64_t>();
    inputLowerBound_ = record.at("inputLowerBound").get<double>();
    inputUpperBound_ = record.at("inputUpperBound").get<double>();
    if (inputLowerBound_ >= inputUpperBound_)
        raise("LUTCreationError", "Input Lower Bound >= Input Upper Bound");
}

Bytes LUT::dataRepresentation() const {
    Dictionary record = Dictionary::object();
    record["kind"] = archiveKind();
    encodeWithCoder(record);
    return Dictionary::to_cbor(record);
}

LUTPtr LUT::LUTFromDataRepresentation(const Bytes& data) {
    const Dictionary record = Dictionary::from_cbor(data, true, false);
    if (!record.is_object()) return nullptr;
    auto kind = record.find("kind");
    if (kind == record.end() || !kind->is_string()) return nullptr;
    for (const ArchiveKind& entry : kArchiveKinds) {
        if (*kind != entry.name) continue;
        try {
            return entry.decode(record);
        } catch (const nlohmann::json::exception&) {
            return nullptr; // a key missing or of the wrong type
        }
    }
    return nullptr;
}

} // namespace tintwell
