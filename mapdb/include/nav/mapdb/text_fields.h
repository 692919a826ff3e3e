// Splitting and reading the text fields of the warning database's lines.
//
// Pure functions over the caller's text: any thread may call them.
#pragma once

namespace nav {

// The next token of a text split at any of the separator characters: a
// non-null text restarts the cursor there, null continues from it. Leading
// separators are skipped; the separator that ends the token is overwritten
// with a zero and the cursor moves behind it. Null when no token is left,
// and for a null text (with no cursor), an empty text or null separators.
char* Tokenize(char* text, const char* separators, char** cursor);

// A decimal number: blanks and tabs first, an optional sign, the digits of
// the integer part, then a fraction after each "." (a second "." continues
// the same fraction, so "3.1.4" reads 3.14); any other character ends it.
// 0.0 for a null or empty text.
double ParseDecimalText(const char* text);

}  // namespace nav
