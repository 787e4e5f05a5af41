// Writing a file in pieces as they are made, for formats whose files can be
// as large as the LUT itself (a 256-point Cube file is over 400 MB of text
// beside a 400 MB lattice), so that the file is never whole in memory.
#pragma once

#include <filesystem>

#include "lut/formats/io/LUTFileWriting.h"
#include "lut/model/Dictionary.h"

namespace tintwell {

class LUTFormatter;

// What a formatter that writes in pieces offers beside dataFromLUT.
class LUTStreamedWriter {
  public:
    // The bytes dataFromLUT gives, handed to `sink` in order as they are
    // made, after the same checks and with the same errors.
    virtual void writeLUTToSink(const LUT& lut, const Dictionary& options, const LUTByteSink& sink) const = 0;

  protected:
    ~LUTStreamedWriter() = default;
};

// Writes the file `formatter` makes of `lut` with `options` to `url`, as
// writeBytesAtomicallyToURL does: streamed into the file by a formatter that
// writes in pieces, through dataFromLUT by any other. Raises what those raise.
void writeLUTFileAtomically(const LUTFormatter& formatter, const LUT& lut, const Dictionary& options,
                            const std::filesystem::path& url);

} // namespace tintwell
