// libFuzzer target: bytes into one reader's open-from-data entry. The reader
// is chosen by the TINTWELL_FUZZ_FORMATTER environment variable (a formatter
// ID, registered or reached only by name; every reader when unset, picked by
// the first byte), so one binary serves every format and each keeps its own
// corpus.
//
// Any library error is a correct answer to hostile bytes; a crash, a
// sanitizer report, an exception of another kind or a hang is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lut/formats/LUTFormatter.h"
#include "lut/model/LUT.h"
#include "lut/model/LUTException.h"

using namespace tintwell;

namespace {

std::vector<const LUTFormatter*> g_readers;

std::vector<const LUTFormatter*> allReaders() {
    std::vector<const LUTFormatter*> readers;
    for (const auto* list : {&LUTFormatter::registry(), &LUTFormatter::unregisteredFormatters()})
        for (const LUTFormatter* formatter : *list)
            if (formatter->canRead()) readers.push_back(formatter);
    return readers;
}

void chooseReaders() {
    const char* wanted = std::getenv("TINTWELL_FUZZ_FORMATTER");
    for (const LUTFormatter* formatter : allReaders())
        if (!wanted || formatter->formatterID() == wanted) g_readers.push_back(formatter);
    if (g_readers.empty()) {
        std::fprintf(stderr, "fuzz: no registered reader has the ID \"%s\"\n", wanted);
        std::exit(2);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("TINTWELL_FUZZ_LIST")) {
        // The reader IDs one per line, for scripts/fuzz.sh.
        for (const LUTFormatter* formatter : allReaders())
            std::printf("%s\n", formatter->formatterID().c_str());
        std::exit(0);
    }
    chooseReaders();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const LUTFormatter* reader = g_readers.front();
    if (g_readers.size() > 1) {
        if (size == 0) return 0;
        reader = g_readers[data[0] % g_readers.size()];
        ++data, --size;
    }
    const Bytes bytes(data, data + size);
    // What the open-from-data entry does, for the readers it cannot name too:
    // a library error is an answer, any other exception escapes and is a
    // finding.
    LUTPtr lut;
    try {
        lut = reader->LUTFromData(bytes);
    } catch (const LUTException&) {
        return 0;
    }
    // Use what was read, so that a LUT holding garbage is exercised too.
    if (lut) (void)lut->colorAtColor(LUTColor(0.5, 0.25, 0.75));
    return 0;
}
