/*
 * Compares the opened LUT with what was written. describeChanges lists differences in kind, size,
 * domain and clamping between the source and the conformed LUT. largestErrorInTenBitCodes samples
 * the source and the read-back file on a shared lattice. summarizeExport runs both, and text()
 * joins the results into one sentence.
 */
#include "app/LUTExportSummary.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

namespace kvn {

namespace {

constexpr double kTenBitCodes = 1023.0;
// Conformance clamps outputs to the writer's range; a difference smaller than
// this is rounding, not clamping.
constexpr double kClampTolerance = 1e-9;

bool isCurves(const tintwell::LUT& lut) {
    // Only the archive kind "LUT1D" counts as curves; every other kind is reported as 3D.
    return lut.archiveKind() == "LUT1D";
}

QString kindName(const tintwell::LUT& lut) {
    return isCurves(lut) ? QStringLiteral("1D") : QStringLiteral("3D");
}

QString domainText(const tintwell::LUT& lut) {
    return QString("[%1, %2]").arg(lut.inputLowerBound()).arg(lut.inputUpperBound());
}

void describeChanges(const tintwell::LUT& source, const tintwell::LUT& conformed,
                     std::vector<QString>& changes) {
    if (isCurves(source) != isCurves(conformed))
        changes.push_back(QString("converted %1 → %2").arg(kindName(source), kindName(conformed)));
    if (source.size() != conformed.size())
        changes.push_back(QString("resampled %1 → %2").arg(source.size()).arg(conformed.size()));
    if (source.inputLowerBound() != conformed.inputLowerBound() ||
        source.inputUpperBound() != conformed.inputUpperBound())
        changes.push_back(QString("domain %1 → %2").arg(domainText(source), domainText(conformed)));
    // The writer's output range is what the conformed LUT spans at most.
    const double low = std::min(0.0, conformed.minimumOutputValue());
    const double high = std::max(1.0, conformed.maximumOutputValue());
    if (source.minimumOutputValue() < low - kClampTolerance ||
        source.maximumOutputValue() > high + kClampTolerance)
        changes.push_back(QString("values clamped to %1–%2").arg(low).arg(high));
}

double largestChannelDifference(const tintwell::LUTColor& a, const tintwell::LUTColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

double largestErrorInTenBitCodes(const tintwell::LUT& source, const tintwell::LUT& written,
                                 size_t samplesPerAxis) {
    const double lower = source.inputLowerBound(), upper = source.inputUpperBound();
    // The lattice runs from bound to bound of the source's domain. With 65 points over [0, 1] the
    // step is 1/64, giving 65³ = 274,625 lookups in each LUT.
    const double step = (upper - lower) / static_cast<double>(samplesPerAxis - 1);
    double largest = 0.0;
    for (size_t b = 0; b < samplesPerAxis; ++b)
        for (size_t g = 0; g < samplesPerAxis; ++g)
            for (size_t r = 0; r < samplesPerAxis; ++r) {
                const tintwell::LUTColor input(lower + step * static_cast<double>(r),
                                               lower + step * static_cast<double>(g),
                                               lower + step * static_cast<double>(b));
                largest = std::max(largest, largestChannelDifference(source.colorAtColor(input),
                                                                     written.colorAtColor(input)));
            }
    // A largest difference of 0.002 becomes about 2.05 codes.
    return largest * kTenBitCodes;
}

LUTExportSummary summarizeExport(const tintwell::LUT& source, const tintwell::LUT& conformed,
                                 const tintwell::LUT& written) {
    LUTExportSummary summary;
    describeChanges(source, conformed, summary.changes);
    summary.largestErrorInCodes = largestErrorInTenBitCodes(source, written);
    return summary;
}

QString LUTExportSummary::text() const {
    QStringList parts;
    for (const QString& change : changes)
        parts << change;
    // With no changes, an exact copy reads "Exported: written as it was. Largest error against the
    // source: 0.00 10-bit codes." Otherwise the changes are joined with commas. The error always
    // shows two decimals.
    const QString what = parts.isEmpty() ? QStringLiteral("written as it was") : parts.join(", ");
    return QString("Exported: %1. Largest error against the source: %2 10-bit codes.")
        .arg(what)
        .arg(largestErrorInCodes, 0, 'f', 2);
}

} // namespace kvn
