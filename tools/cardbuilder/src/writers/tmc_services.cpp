/*
 * Looks up service ids by location-list country id and table code, and parses the texts that add
 * to or replace the lookups. The constructor loads the built-in country codes, and AddCountry and
 * AddService then overwrite entries in the maps ServiceId reads, so of two texts for the same key
 * the later wins. Rejected text leaves the maps as they were.
 */
#include "nav/cardbuilder/tmc_services.h"

#include <cstdio>

namespace nav::cardbuilder {

namespace {

// Location-list country ids with the RDS country code their broadcasts
// carry (the first hex digit of the PI code).
constexpr std::pair<int, int> kCountryCodes[] = {
    {1, 0x9},   // Albania
    {6, 0x6},   // Belgium
    {7, 0xF},   // Bosnia and Herzegovina
    {8, 0x8},   // Bulgaria
    {9, 0xC},   // Croatia
    {29, 0xD},  // Libya
    {46, 0xD},  // Serbia
    {58, 0xD},  // Germany
};

// The appended %n stores how many characters were read, and used stays -1 when matching stops
// early. "58=13" gives two values and used 5, its full size; "58=13x" also gives 5 but has size 6,
// so it is refused. Pass c and d together or leave out both.
bool WholeInts(const std::string& text, const char* format, int* a, int* b, int* c = nullptr, int* d = nullptr) {
    int used = -1;
    std::string f = std::string(format) + "%n";
    int got = 0;
    if (c == nullptr) {
        got = std::sscanf(text.c_str(), f.c_str(), a, b, &used);
        return got == 2 && used == static_cast<int>(text.size());
    }
    got = std::sscanf(text.c_str(), f.c_str(), a, b, c, d, &used);
    return got == 4 && used == static_cast<int>(text.size());
}

}  // namespace

TmcServiceTable::TmcServiceTable() {
    for (const auto& [cid, cc] : kCountryCodes) countries_[cid] = cc;
}

int TmcServiceTable::CountryCode(int cid) const {
    const auto it = countries_.find(cid);
    return it == countries_.end() ? -1 : it->second;
}

// An exact services_ entry wins; otherwise the country code is paired with tabcd itself as the
// second number. An unknown country gives -1.
int TmcServiceTable::ServiceId(int cid, int tabcd) const {
    if (tabcd < 0 || tabcd > 63) return -1;
    const auto s = services_.find({cid, tabcd});
    if (s != services_.end()) return TmcServiceId(s->second.first, s->second.second);
    const int cc = CountryCode(cid);
    return cc < 0 ? -1 : TmcServiceId(cc, tabcd);
}

bool TmcServiceTable::AddCountry(const std::string& text) {
    int cid = 0, cc = 0;
    if (!WholeInts(text, "%d=%d", &cid, &cc) || cid < 0 || cid > 1023 || cc < 1 || cc > 15) return false;
    countries_[cid] = cc;
    return true;
}

bool TmcServiceTable::AddService(const std::string& text) {
    int cid = 0, tabcd = 0, cc = 0, ltn = 0;
    if (!WholeInts(text, "%d,%d=%d,%d", &cid, &tabcd, &cc, &ltn) || cid < 0 || cid > 1023 || tabcd < 0 ||
        tabcd > 63 || cc < 1 || cc > 15 || ltn < 0 || ltn > 63) {
        return false;
    }
    services_[{cid, tabcd}] = {cc, ltn};
    return true;
}

bool ParseTmcService(const std::string& text, int* cc, int* ltn) {
    int a = 0, b = 0;
    if (!WholeInts(text, "%d,%d", &a, &b) || a < 1 || a > 15 || b < 0 || b > 63) return false;
    *cc = a;
    *ltn = b;
    return true;
}

}  // namespace nav::cardbuilder
