// What the card builder adds to the text archive beyond its sources: the
// country names of the coded section and the point categories' names.
#include <algorithm>
#include <string>
#include <string_view>

#include "model/poi_categories.h"
#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/text_countries.h"

namespace nav::cardbuilder {

namespace {

// French and German names by alpha-2 code; null where a language lacks
// one (the English name of the country table stands in).
struct CountryTranslation {
    const char* alpha2;
    const char* fr;
    const char* de;
};

constexpr CountryTranslation kCountryTranslations[] = {
    {"ad", "Andorre", "Andorra"},
    {"at", "Autriche", "Österreich"},
    {"be", "Belgique", "Belgien"},
    {"bg", "Bulgarie", "Bulgarien"},
    {"ca", "Canada", "Kanada"},
    {"ch", "Suisse", "Schweiz"},
    {"cz", "Tchéquie", "Tschechien"},
    {"de", "Allemagne", "Deutschland"},
    {"dk", "Danemark", "Dänemark"},
    {"ee", "Estonie", "Estland"},
    {"es", "Espagne", "Spanien"},
    {"fi", "Finlande", "Finnland"},
    {"fr", "France", "Frankreich"},
    {"gb", "Royaume-Uni", "Vereinigtes Königreich"},
    {"gr", "Grèce", "Griechenland"},
    {"hr", "Croatie", "Kroatien"},
    {"hu", "Hongrie", "Ungarn"},
    {"ie", "Irlande", "Irland"},
    {"it", "Italie", "Italien"},
    {"li", "Liechtenstein", "Liechtenstein"},
    {"lt", "Lituanie", "Litauen"},
    {"lu", "Luxembourg", "Luxemburg"},
    {"lv", "Lettonie", "Lettland"},
    {"mc", "Monaco", "Monaco"},
    {"nl", "Pays-Bas", "Niederlande"},
    {"no", "Norvège", "Norwegen"},
    {"pl", "Pologne", "Polen"},
    {"pt", "Portugal", "Portugal"},
    {"ro", "Roumanie", "Rumänien"},
    {"se", "Suède", "Schweden"},
    {"si", "Slovénie", "Slowenien"},
    {"sk", "Slovaquie", "Slowakei"},
    {"us", "États-Unis", "Vereinigte Staaten"},
};

}  // namespace

std::string_view CountryName(const CountryInfo& country, std::string_view language) {
    for (const CountryTranslation& t : kCountryTranslations) {
        if (std::string_view(t.alpha2) != country.alpha2) continue;
        const char* name = language == "fr" ? t.fr : language == "de" ? t.de : nullptr;
        if (name != nullptr && *name != '\0') return name;
        break;
    }
    return country.name;
}

void AddCountryTexts(StringArcLanguage* language) {
    // The reader answers the first entry of a code, so the source's own
    // text would win anyway; leaving the code out keeps the archive from
    // carrying a text nobody reads.
    const size_t given = language->coded.size();
    auto inSource = [&](uint16_t code) {
        const auto end = language->coded.begin() + static_cast<std::ptrdiff_t>(given);
        return std::any_of(language->coded.begin(), end, [code](const auto& e) { return e.first == code; });
    };
    for (const CountryInfo& c : CountryTable()) {
        if (inSource(c.numeric)) continue;
        language->coded.emplace_back(c.numeric, std::string(CountryName(c, language->code)));
    }
}

void AddCardTexts(StringArcLanguage* language) {
    AddPoiCategoryTexts(language);
    AddCountryTexts(language);
}

}  // namespace nav::cardbuilder
