// Reads the ProcessList of a Common LUT Format (or CTF) document into its
// chain of operators, in document order, their numbers normalised by the
// nodes' bit depths. Each node must take in the bit depth the node before it
// gives out, every Array must hold exactly the numbers its dim calls for, and
// a node this reader does not evaluate is refused by name rather than
// skipped: a chain missing a step would be a different LUT.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lut/formats/formatters/LUTCLFOperators.h"

namespace tintwell::clf {

// Every operator runs on every point of the LUT the chain is evaluated
// into; real files chain a handful, and a file of thousands would take
// minutes to read.
inline constexpr size_t kMaximumOperatorCount = 256;

struct ProcessList {
    std::string id;
    std::string name;
    // The ProcessList's own Description texts, one per line.
    std::string description;
    std::vector<OperatorPtr> operators;
    // The bit depth the last node gives out.
    BitDepth outBitDepth = BitDepth::Float32;
};

// Raises `errorName` for anything wrong with the document or its nodes.
ProcessList readProcessList(std::string_view text, const std::string& errorName);

} // namespace tintwell::clf
