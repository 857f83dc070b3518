// libFuzzer harness: TextProcessing::corrected must agree with the naive reference on any input.
#include "CorrectedReference.h"
#include "TextProcessing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints UTF-16 units in hex, since lone surrogates, control characters and differences in
// composition would be lost or invisible as text. "aé" prints as 0061 00E9.
void print(const char* name, const QString& text) {
    std::fprintf(stderr, "%s:", name);
    for (const QChar c : text)
        std::fprintf(stderr, " %04X", unsigned(c.unicode()));
    std::fprintf(stderr, "\n");
}

} // namespace

// Both versions get the same decoded input. On a mismatch the whole case goes to stderr first,
// because abort() ends the process; libFuzzer takes the abort as a crash and keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = CorrectedReference::decode(
        QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString fast = TextProcessing::corrected(input.text, input.terms);
    const QString plain = CorrectedReference::corrected(input.text, input.terms);
    if (fast != plain) {
        print("text", input.text);
        for (const Term& term : input.terms) {
            print("heard", term.heard);
            print("spelling", term.spelling);
        }
        print("corrected", fast);
        print("reference", plain);
        std::abort();
    }
    return 0;
}
