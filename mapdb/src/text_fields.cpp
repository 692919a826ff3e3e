/*
 * Cuts a text into fields in place and reads plain decimal numbers, both without hidden state
 * between calls.
 */
#include "nav/mapdb/text_fields.h"

#include <cstring>

namespace nav {

// A null text continues from *cursor; the separator ending a field is overwritten with zero.
char* Tokenize(char* text, const char* separators, char** cursor) {
    if (text != nullptr) *cursor = text;
    char* s = *cursor;
    if (s == nullptr || separators == nullptr) return nullptr;
    // Runs of separators are skipped whole, so "a,,b" gives "a" and "b" and no empty field.
    s += std::strspn(s, separators);
    if (*s == '\0') {
        *cursor = s;
        return nullptr;
    }
    char* end = s + std::strcspn(s, separators);
    if (*end != '\0') {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = end;
    }
    return s;
}

// Stops at the first character that is neither digit nor point, so "-12.5x" gives -12.5 and "1e3"
// gives 1; text without digits gives 0.
double ParseDecimalText(const char* text) {
    if (text == nullptr) return 0.0;
    while (*text == ' ' || *text == '\t') ++text;
    double sign = 1.0;
    if (*text == '+' || *text == '-') {
        if (*text == '-') sign = -1.0;
        ++text;
    }
    double whole = 0.0;
    double fraction = 0.0;
    double factor = 0.1;
    bool inFraction = false;
    for (;; ++text) {
        const char c = *text;
        if (c == '.') {
            inFraction = true;
        } else if (c >= '0' && c <= '9') {
            if (inFraction) {
                fraction += (c - '0') * factor;
                factor *= 0.1;
            } else {
                whole = whole * 10 + (c - '0');
            }
        } else {
            break;
        }
    }
    return (whole + fraction) * sign;
}

}  // namespace nav
