/*
 * Writes a formatted LUT to a file atomically, streaming bytes when the formatter can write in
 * pieces and otherwise building the whole file in memory first.
 */
#include "lut/formats/io/LUTStreamedWriting.h"

#include "lut/formats/LUTFormatter.h"

namespace tintwell {

void writeLUTFileAtomically(const LUTFormatter& formatter, const LUT& lut, const Dictionary& options,
                            const std::filesystem::path& url) {
    if (const auto* streamed = dynamic_cast<const LUTStreamedWriter*>(&formatter)) {
        // The producer may run twice when the temporary file needs a name, so writeLUTToSink must
        // give identical bytes each call.
        writeProducedBytesAtomicallyToURL(
            url, [&](const LUTByteSink& sink) { streamed->writeLUTToSink(lut, options, sink); });
        return;
    }
    writeBytesAtomicallyToURL(url, formatter.dataFromLUT(lut, options));
}

} // namespace tintwell
