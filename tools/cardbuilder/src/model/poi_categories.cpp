/*
 * Finds the point-of-interest category of an object from its tags, and supplies the index and the
 * names of those categories. Three constant tables drive it: groups, categories that point to a
 * group by code, and tag rules that point to a category by code. PoiCategoryOfTags looks tags up
 * in hash maps built once from the rules and returns a code, which PoiCategoryItem turns into an
 * item number. That number holds only while PoiCategoryIndexSpec lists the categories in table
 * order. The text functions place names by code, so the tables, the index and the strings must
 * change together.
 */
#include "model/poi_categories.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

#include "nav/cardbuilder/osm_card.h"

namespace nav::cardbuilder {

namespace {

// Codes must ascend: FindPoiGroup searches by halving, and PoiCategoryTexts sizes its list from
// the last row. They must also stay below the category codes, since the index lists groups first.
constexpr PoiGroup kPoiGroupTable[] = {
    {1, {{"Eating and drinking", "Restauration", "Essen und Trinken"}}},
    {2, {{"Shops", "Commerces", "Geschäfte"}}},
    {3, {{"Lodging", "Hébergement", "Unterkunft"}}},
    {4, {{"Car and travel", "Auto et voyage", "Auto und Reise"}}},
    {5, {{"Money", "Argent", "Geld"}}},
    {6, {{"Health", "Santé", "Gesundheit"}}},
    {7, {{"Public services", "Services publics", "Öffentliche Einrichtungen"}}},
    {8, {{"Sights and culture", "Sites et culture", "Sehenswürdigkeiten und Kultur"}}},
    {9, {{"Leisure", "Loisirs", "Freizeit"}}},
};

// Each row is the code, the group's code and the names in English, French and German. Codes must
// ascend, and the group must exist in the table above. Position matters too: a row inserted in the
// middle shifts the item number of every category after it.
constexpr PoiCategory kPoiCategoryTable[] = {
    {88, 1, {{"Restaurant", "Restaurant", "Restaurant"}}},
    {89, 1, {{"Cafe", "Café", "Café"}}},
    {90, 1, {{"Fast food", "Restauration rapide", "Schnellimbiss"}}},
    {91, 1, {{"Bar", "Bar", "Bar"}}},
    {92, 1, {{"Pub", "Pub", "Kneipe"}}},
    {93, 1, {{"Beer garden", "Jardin de bière", "Biergarten"}}},
    {94, 1, {{"Ice cream", "Glacier", "Eisdiele"}}},
    {95, 2, {{"Supermarket", "Supermarché", "Supermarkt"}}},
    {96, 2, {{"Convenience store", "Supérette", "Lebensmittelladen"}}},
    {97, 2, {{"Bakery", "Boulangerie", "Bäckerei"}}},
    {98, 2, {{"Butcher", "Boucherie", "Metzgerei"}}},
    {99, 2, {{"Clothes", "Vêtements", "Bekleidung"}}},
    {100, 2, {{"Other shops", "Autres commerces", "Sonstige Geschäfte"}}},
    {101, 3, {{"Hotel", "Hôtel", "Hotel"}}},
    {102, 3, {{"Motel", "Motel", "Motel"}}},
    {103, 3, {{"Guest house", "Maison d'hôtes", "Pension"}}},
    {104, 3, {{"Hostel", "Auberge de jeunesse", "Hostel"}}},
    {105, 3, {{"Campsite", "Camping", "Campingplatz"}}},
    {106, 3, {{"Caravan site", "Aire de camping-cars", "Wohnmobilstellplatz"}}},
    {107, 3, {{"Chalet", "Chalet", "Ferienhaus"}}},
    {108, 3, {{"Alpine hut", "Refuge", "Berghütte"}}},
    {109, 4, {{"Fuel station", "Station-service", "Tankstelle"}}},
    {110, 4, {{"Charging station", "Borne de recharge", "Ladestation"}}},
    {111, 4, {{"Parking", "Parking", "Parkplatz"}}},
    {112, 4, {{"Car wash", "Station de lavage", "Autowaschanlage"}}},
    {113, 4, {{"Car rental", "Location de voitures", "Autovermietung"}}},
    {114, 4, {{"Car repair", "Garage", "Autowerkstatt"}}},
    {115, 4, {{"Bus station", "Gare routière", "Busbahnhof"}}},
    {116, 4, {{"Ferry terminal", "Gare maritime", "Fährterminal"}}},
    {117, 4, {{"Airport", "Aéroport", "Flughafen"}}},
    {118, 5, {{"Bank", "Banque", "Bank"}}},
    {119, 5, {{"Cash machine", "Distributeur de billets", "Geldautomat"}}},
    {120, 5, {{"Bureau de change", "Bureau de change", "Wechselstube"}}},
    {121, 6, {{"Pharmacy", "Pharmacie", "Apotheke"}}},
    {122, 6, {{"Hospital", "Hôpital", "Krankenhaus"}}},
    {123, 6, {{"Clinic", "Clinique", "Klinik"}}},
    {124, 6, {{"Doctor", "Médecin", "Arzt"}}},
    {125, 6, {{"Dentist", "Dentiste", "Zahnarzt"}}},
    {126, 7, {{"Police", "Police", "Polizei"}}},
    {127, 7, {{"Post office", "Bureau de poste", "Postamt"}}},
    {128, 7, {{"Town hall", "Mairie", "Rathaus"}}},
    {129, 7, {{"Library", "Bibliothèque", "Bibliothek"}}},
    {130, 7, {{"School", "École", "Schule"}}},
    {131, 7, {{"Kindergarten", "École maternelle", "Kindergarten"}}},
    {132, 7, {{"University", "Université", "Universität"}}},
    {133, 7, {{"Fire station", "Caserne de pompiers", "Feuerwehr"}}},
    {134, 7, {{"Courthouse", "Palais de justice", "Gericht"}}},
    {135, 7, {{"Embassy", "Ambassade", "Botschaft"}}},
    {136, 7, {{"Place of worship", "Lieu de culte", "Gotteshaus"}}},
    {137, 8, {{"Museum", "Musée", "Museum"}}},
    {138, 8, {{"Attraction", "Attraction", "Sehenswürdigkeit"}}},
    {139, 8, {{"Viewpoint", "Point de vue", "Aussichtspunkt"}}},
    {140, 8, {{"Artwork", "Art public", "Kunstwerk"}}},
    {141, 8, {{"Zoo", "Zoo", "Zoo"}}},
    {142, 8, {{"Theme park", "Parc à thème", "Freizeitpark"}}},
    {143, 8, {{"Gallery", "Galerie d'art", "Galerie"}}},
    {144, 8, {{"Tourist information", "Information touristique", "Touristeninformation"}}},
    {145, 8, {{"Theatre", "Théâtre", "Theater"}}},
    {146, 8, {{"Cinema", "Cinéma", "Kino"}}},
    {147, 8, {{"Arts centre", "Centre culturel", "Kulturzentrum"}}},
    {148, 8, {{"Historic site", "Site historique", "Historische Stätte"}}},
    {149, 9, {{"Sports centre", "Centre sportif", "Sportzentrum"}}},
    {150, 9, {{"Stadium", "Stade", "Stadion"}}},
    {151, 9, {{"Swimming pool", "Piscine", "Schwimmbad"}}},
    {152, 9, {{"Water park", "Parc aquatique", "Erlebnisbad"}}},
    {153, 9, {{"Golf course", "Terrain de golf", "Golfplatz"}}},
    {154, 9, {{"Marina", "Port de plaisance", "Jachthafen"}}},
};

// Precedence order: places that are a destination in themselves first,
// then amenities, leisure grounds, shops, historic sites, and last the
// tourism values that mark rather than name (an attraction, a view, a
// statue, a guidepost is usually also something more precise).
constexpr PoiTagRule kPoiRuleTable[] = {
    {"aeroway", "aerodrome", 117},
    {"tourism", "hotel", 101},
    {"tourism", "motel", 102},
    {"tourism", "guest_house", 103},
    {"tourism", "hostel", 104},
    {"tourism", "camp_site", 105},
    {"tourism", "caravan_site", 106},
    {"tourism", "chalet", 107},
    {"tourism", "alpine_hut", 108},
    {"tourism", "museum", 137},
    {"tourism", "zoo", 141},
    {"tourism", "theme_park", 142},
    {"tourism", "gallery", 143},

    {"amenity", "restaurant", 88},
    {"amenity", "cafe", 89},
    {"amenity", "fast_food", 90},
    {"amenity", "bar", 91},
    {"amenity", "pub", 92},
    {"amenity", "biergarten", 93},
    {"amenity", "ice_cream", 94},
    {"amenity", "fuel", 109},
    {"amenity", "charging_station", 110},
    {"amenity", "parking", 111},
    {"amenity", "car_wash", 112},
    {"amenity", "car_rental", 113},
    {"amenity", "bus_station", 115},
    {"amenity", "ferry_terminal", 116},
    {"amenity", "bank", 118},
    {"amenity", "atm", 119},
    {"amenity", "bureau_de_change", 120},
    {"amenity", "pharmacy", 121},
    {"amenity", "hospital", 122},
    {"amenity", "clinic", 123},
    {"amenity", "doctors", 124},
    {"amenity", "dentist", 125},
    {"amenity", "police", 126},
    {"amenity", "post_office", 127},
    {"amenity", "townhall", 128},
    {"amenity", "library", 129},
    {"amenity", "school", 130},
    {"amenity", "kindergarten", 131},
    {"amenity", "university", 132},
    {"amenity", "fire_station", 133},
    {"amenity", "courthouse", 134},
    {"amenity", "embassy", 135},
    {"amenity", "place_of_worship", 136},
    {"amenity", "theatre", 145},
    {"amenity", "cinema", 146},
    {"amenity", "arts_centre", 147},
    {"healthcare", "pharmacy", 121},
    {"healthcare", "hospital", 122},
    {"healthcare", "clinic", 123},
    {"healthcare", "doctor", 124},
    {"healthcare", "dentist", 125},

    {"leisure", "sports_centre", 149},
    {"leisure", "stadium", 150},
    {"leisure", "swimming_pool", 151},
    {"leisure", "water_park", 152},
    {"leisure", "golf_course", 153},
    {"leisure", "marina", 154},

    {"shop", "supermarket", 95},
    {"shop", "convenience", 96},
    {"shop", "bakery", 97},
    {"shop", "butcher", 98},
    {"shop", "clothes", 99},
    {"shop", "car_repair", 114},
    {"shop", "*", 100},

    {"historic", "*", 148},

    {"tourism", "viewpoint", 139},
    {"tourism", "artwork", 140},
    {"tourism", "attraction", 138},
    {"tourism", "information", 144},
};

constexpr std::string_view kPoiAnyValue = "*";

// What a tag's value must not be for a wildcard rule to take it: the
// key is there only to say that the object is not, or no longer, one.
bool PoiWildcardTakes(std::string_view value) {
    // So shop=vacant gives no category, while shop=florist falls to the wildcard rule and becomes
    // 100. Exact rules do not pass through this test.
    return !value.empty() && value != "no" && value != "vacant";
}

// The rule index of every (key, value) and of every wildcard key, built
// once: an extract has millions of tagged objects.
struct PoiRuleLookup {
    // The NUL keeps key and value apart, so that two different pairs cannot run together into the
    // same string.
    std::unordered_map<std::string, size_t> exact;     // key, NUL, value
    std::unordered_map<std::string, size_t> wildcard;  // "key"

    PoiRuleLookup() {
        // emplace leaves an existing entry alone, so if a pair stood in the table twice, the
        // earlier row, which has precedence, would count.
        for (size_t i = 0; i < std::size(kPoiRuleTable); ++i) {
            const PoiTagRule& r = kPoiRuleTable[i];
            if (r.value == kPoiAnyValue) {
                wildcard.emplace(std::string(r.key), i);
            } else {
                // The NUL is added as a character; as the string literal "\0" it would end at once
                // and add nothing.
                exact.emplace(std::string(r.key) + '\0' + std::string(r.value), i);
            }
        }
    }
};

const PoiRuleLookup& PoiRuleIndex() {
    // Built on the first call and shared by later ones; the language guarantees a single
    // initialisation even when threads arrive together.
    static const PoiRuleLookup lookup;
    return lookup;
}

}  // namespace

std::span<const PoiGroup> PoiGroups() { return kPoiGroupTable; }
std::span<const PoiCategory> PoiCategories() { return kPoiCategoryTable; }
std::span<const PoiTagRule> PoiTagRules() { return kPoiRuleTable; }

// lower_bound gives the first row whose code is not below the one asked for, which may be a
// different code or the end. Code 50 stops at the row of 88 and code 160 at the end, and both
// return null. The end has to be tested before the row is read.
const PoiCategory* FindPoiCategory(uint16_t code) {
    const auto it = std::lower_bound(std::begin(kPoiCategoryTable), std::end(kPoiCategoryTable), code,
                                     [](const PoiCategory& c, uint16_t k) { return c.code < k; });
    return it != std::end(kPoiCategoryTable) && it->code == code ? &*it : nullptr;
}

const PoiGroup* FindPoiGroup(uint16_t code) {
    const auto it = std::lower_bound(std::begin(kPoiGroupTable), std::end(kPoiGroupTable), code,
                                     [](const PoiGroup& g, uint16_t k) { return g.code < k; });
    return it != std::end(kPoiGroupTable) && it->code == code ? &*it : nullptr;
}

// Keeps the lowest rule index that a tag reaches, so the table's order decides and the order of
// the tags does not. A fuel station with shop=convenience is 109, as the amenity rule stands
// higher. shop=bakery meets both its own rule and the wildcard and becomes 97, which is why exact
// shop rows must stand above "*".
uint16_t PoiCategoryOfTags(const TagList& tags) {
    const PoiRuleLookup& lookup = PoiRuleIndex();
    // One past the last rule means that nothing has matched yet.
    size_t best = std::size(kPoiRuleTable);
    std::string key;
    for (const auto& [k, v] : tags) {
        // Must build the key just as PoiRuleLookup does. The string is reused from tag to tag to
        // spare allocations.
        key.assign(k).append(1, '\0').append(v);
        if (const auto it = lookup.exact.find(key); it != lookup.exact.end()) {
            best = std::min(best, it->second);
        }
        if (const auto it = lookup.wildcard.find(k); it != lookup.wildcard.end() && PoiWildcardTakes(v)) {
            best = std::min(best, it->second);
        }
    }
    return best < std::size(kPoiRuleTable) ? kPoiRuleTable[best].category : 0;
}

// The item is the category's place in the table, found by pointer difference: 88 is kFirstPoiItem
// and 95, seven rows on, is kFirstPoiItem + 7. An unknown code, 0 among them, gives -1.
int PoiCategoryItem(uint16_t code) {
    const PoiCategory* c = FindPoiCategory(code);
    return c == nullptr ? -1 : kFirstPoiItem + static_cast<int>(c - std::begin(kPoiCategoryTable));
}

CategoryIndexSpec PoiCategoryIndexSpec() {
    // Groups take key indexes 0 to G - 1 and categories follow, as their
    // codes are all lower.
    const size_t groups = std::size(kPoiGroupTable);
    CategoryIndexSpec spec;
    spec.keys.reserve(groups + std::size(kPoiCategoryTable));
    // Groups have no parent, hence 0xFFFF, and no items of their own, so that the items after the
    // first group's belong to the categories in table order, as PoiCategoryItem counts them.
    for (const PoiGroup& g : kPoiGroupTable) spec.keys.push_back({g.code, 0xFFFF, {}, 0});
    // Item 0 is the map's item for points kept out of a nearby search
    // without a category; the first group holds it and no point uses it.
    spec.keys[0].items = kFirstPoiItem;
    for (size_t i = 0; i < std::size(kPoiCategoryTable); ++i) {
        const PoiCategory& c = kPoiCategoryTable[i];
        const PoiGroup* g = FindPoiGroup(c.group);
        // The parent is a key index, not a group code: group 4 is key 3. A category naming a group
        // that is not in the table would leave g null here.
        const auto parent = static_cast<uint16_t>(g - std::begin(kPoiGroupTable));
        const auto key = static_cast<uint16_t>(groups + i);
        // The link is kept in both directions. With nine groups, category 88 is key 9 under parent
        // 0, and 154 is key 75 under parent 8.
        spec.keys[parent].subKeys.push_back(key);
        spec.keys.push_back({c.code, parent, {}, 1});
    }
    return spec;
}

PoiTextSections PoiCategoryTexts(std::string_view language) {
    // English serves for every language code other than "fr" and "de".
    size_t lang = kPoiEnglish;
    if (language == "fr") lang = kPoiFrench;
    if (language == "de") lang = kPoiGerman;
    PoiTextSections out;
    // Indexed by the group code itself, so there are ten entries and entry 0 stays empty.
    out.demand1.resize(kPoiGroupTable[std::size(kPoiGroupTable) - 1].code + 1);
    for (const PoiGroup& g : kPoiGroupTable) out.demand1[g.code] = std::string(g.names.text[lang]);
    out.demand2.resize(kPoiCategoryTable[std::size(kPoiCategoryTable) - 1].code - kFirstPoiCategory + 1);
    for (const PoiCategory& c : kPoiCategoryTable) {
        // Here the index is counted from kFirstPoiCategory, which therefore must not be above the
        // first code of the table, or the subtraction would leave the list.
        out.demand2[c.code - kFirstPoiCategory] = std::string(c.names.text[lang]);
    }
    return out;
}

// Writes the names as text in two sections, each line an index and a name: the English source
// begins with [demand1] and then "1 Eating and drinking".
std::string PoiCategoryTextSource(std::string_view language) {
    const PoiTextSections texts = PoiCategoryTexts(language);
    std::string out;
    auto section = [&out](const char* name, const std::vector<std::string>& strings) {
        out.append("[").append(name).append("]\n");
        for (size_t i = 0; i < strings.size(); ++i) {
            // Skipping an empty entry does not renumber the rest, since the index is written with
            // each name.
            if (strings[i].empty()) continue;
            out.append(std::to_string(i)).append(" ").append(strings[i]).append("\n");
        }
    };
    section("demand1", texts.demand1);
    section("demand2", texts.demand2);
    return out;
}

// Fills in a list only where the language has none; a list with even one string is kept whole and
// not completed. The two are tested separately, so a language may bring its own groups and take
// the categories from here.
void AddPoiCategoryTexts(StringArcLanguage* language) {
    PoiTextSections texts = PoiCategoryTexts(language->code);
    if (language->demand[1].empty()) language->demand[1] = std::move(texts.demand1);
    if (language->demand[2].empty()) language->demand[2] = std::move(texts.demand2);
}

}  // namespace nav::cardbuilder
