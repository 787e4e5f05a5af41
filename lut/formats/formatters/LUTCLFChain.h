// A ProcessList's chain of operators evaluated into one LUT, as a pipeline
// applies the whole file.
//
// A chain whose every step works on each channel alone and that holds curves
// (LUT1D, InverseLUT1D) gives curves of the longest table's length; any other
// chain a cube of the largest LUT3D's size (kDefaultCubeSize where it has
// none). A caller may choose the size instead.
//
// Domain: the first table holds its input within its own (0 to 1 for a
// LUT1D or LUT3D), and so does a Range that clamps both ends, so the LUT
// covers the inputs that the per-channel affine steps before the first of
// them (Range, a diagonal Matrix) bring there: an input beyond them gives
// what the domain's edge gives. A chain that reaches its first table through
// anything else, or holds none, covers 0 to 1.
#pragma once

#include <optional>
#include <vector>

#include "lut/formats/formatters/LUTCLFOperators.h"
#include "lut/model/LUT.h"

namespace tintwell::clf {

inline constexpr size_t kDefaultCubeSize = 65;

struct EvaluationDomain {
    double lower = 0.0, upper = 1.0;
};

bool isCurvesChain(const std::vector<OperatorPtr>& chain);
EvaluationDomain domainOfChain(const std::vector<OperatorPtr>& chain);
// The size the chain is evaluated at when the caller does not choose.
size_t naturalSizeOfChain(const std::vector<OperatorPtr>& chain);

// The chain as one LUT; the chain may be emptied (a lone lattice is moved
// into the LUT rather than evaluated). `size` must suit the LUT's kind.
LUTPtr LUTFromChain(std::vector<OperatorPtr>& chain, std::optional<size_t> size);

} // namespace tintwell::clf
