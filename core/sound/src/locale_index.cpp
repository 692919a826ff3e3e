/*
 * Maps a language and country pair to its row number in a fixed table, ignoring ASCII case.
 */
#include "locale_index.h"

namespace nav::sound_detail {

namespace {

struct LocaleRow {
    const char* language;
    const char* country;
};

// A row's position is the value returned, so the order must not change: "EN" with "US" gives 11.
// Dutch is spelled "du" here, so "nl" as a language finds no row.
constexpr LocaleRow kLocales[] = {
    {"en", "gb"}, {"fr", "fr"}, {"de", "de"}, {"du", "nl"}, {"sv", "se"}, {"fi", "fi"},
    {"da", "dk"}, {"es", "es"}, {"it", "it"}, {"no", "no"}, {"pt", "pt"}, {"en", "us"},
    {"es", "us"}, {"fr", "ca"}, {"ko", "kr"}, {"en", "au"}, {"zh", "cn"}, {"pt", "br"},
    {"ru", "ru"}, {"pl", "pl"}, {"du", "be"},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

int LookupLocaleIndex(std::string_view language, std::string_view country) {
    for (int i = 0; i < static_cast<int>(std::size(kLocales)); ++i) {
        if (EqualNoCase(language, kLocales[i].language) && EqualNoCase(country, kLocales[i].country)) {
            return i;
        }
    }
    // This is also the index of en/gb, so a caller cannot tell a miss from that match.
    return 0;
}

}  // namespace nav::sound_detail
