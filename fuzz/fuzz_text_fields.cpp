// The text fields of the warning database's lines: split at the input's
// separators, each token and the whole line read as decimal numbers.
// Input: the separator count (byte mod 8), the separators, then the line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nav/mapdb/text_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t n = size > 0 ? data[0] % 8 : 0;
    if (size < 1 + n) return 0;
    // The strings stop at a zero byte, as the lines read from a file do.
    const std::string separators(reinterpret_cast<const char*>(data + 1), n);
    std::string line(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n);
    volatile double sink = nav::ParseDecimalText(line.c_str());
    char* cursor = nullptr;
    for (char* t = nav::Tokenize(line.data(), separators.c_str(), &cursor); t != nullptr;
         t = nav::Tokenize(nullptr, separators.c_str(), &cursor)) {
        sink = sink + nav::ParseDecimalText(t);
    }
    (void)sink;
    return 0;
}
