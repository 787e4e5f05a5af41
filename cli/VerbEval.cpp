// tintwell eval: the LUT's output for input colours.
#include <istream>
#include <iterator>
#include <ostream>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "cli/Tintwell.h"

namespace tintwell::cli {

namespace {

// Six decimals per channel, space-separated, one colour per line, appended to the caller's buffer
// so that many colours can be written in one go.
void appendColor(fmt::memory_buffer& buffer, const LUTColor& color) {
    fmt::format_to(std::back_inserter(buffer), "{:.6f} {:.6f} {:.6f}\n", color.red(), color.green(),
                   color.blue());
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Every whitespace-separated triple of the input, one output line each.
void evalStream(const LUT& lut, CommandContext& context) {
    // The whole of standard input is read into memory before parsing; p walks it and never passes
    // end.
    const std::string text{std::istreambuf_iterator<char>(context.in), std::istreambuf_iterator<char>()};
    const char* p = text.data();
    const char* end = p + text.size();
    fmt::memory_buffer buffer;
    double channels[3];
    // filled counts the values of the triple being gathered; numberIndex counts every value read,
    // shown 1-based in error messages.
    int filled = 0;
    size_t numberIndex = 0;
    while (true) {
        while (p < end && isSpace(*p))
            ++p;
        if (p == end) break;
        // start keeps any plus sign, so a bad token is quoted exactly as it was typed.
        const char* start = p;
        if (*p == '+') ++p; // fast_float does not take a leading plus
        auto [next, error] = fast_float::from_chars(p, end, channels[filled]);
        // A number must end at whitespace or at the end of input: for "1.5x" from_chars parses 1.5
        // and stops at 'x', and the value is refused.
        if (error != std::errc() || (next < end && !isSpace(*next))) {
            const char* tokenEnd = start;
            while (tokenEnd < end && !isSpace(*tokenEnd))
                ++tokenEnd;
            throw CommandFailure(fmt::format("standard input: value {} is not a number: \"{}\"",
                                             numberIndex + 1, std::string(start, tokenEnd)));
        }
        p = next;
        ++numberIndex;
        if (++filled == 3) {
            appendColor(buffer, lut.colorAtColor({channels[0], channels[1], channels[2]}));
            filled = 0;
            // Once the buffer passes 1 MiB (1 << 20 bytes) it is written out and emptied, so
            // memory stays bounded however long the input is.
            if (buffer.size() > (1 << 20)) {
                context.out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                buffer.clear();
            }
        }
    }
    // The complete colours are written before the check for a short last triple, so they still
    // reach the output when it fails.
    context.out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (filled != 0) throw CommandFailure("standard input: the last colour has fewer than three values");
}

void addEvalOptions(CLI::App& verb, CommandContext& context) {
    auto file = std::make_shared<std::string>();
    auto reader = std::make_shared<ReaderChoice>();
    auto rgb = std::make_shared<std::vector<double>>();
    verb.add_option("FILE", *file, "LUT file to open")->required();
    addReaderOptions(verb, *reader);
    verb.add_option("RGB", *rgb,
                    "Input colour (three numbers); without it triples are read from standard input")
        ->expected(3);
    verb.callback([file, reader, rgb, &context] {
        const LUTPtr lut = openLUTOrFail(*file, *reader);
        // No RGB values means stream mode; when they are given, expected(3) ensures there are
        // exactly three.
        if (rgb->empty()) return evalStream(*lut, context);
        fmt::memory_buffer buffer;
        appendColor(buffer, lut->colorAtColor({(*rgb)[0], (*rgb)[1], (*rgb)[2]}));
        context.out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    });
}

} // namespace

VerbDefinition evalVerb() {
    return {"eval", "Print the LUT's output for R G B, or for every triple read from standard input",
            addEvalOptions};
}

} // namespace tintwell::cli
