// TMC services of a card: a location list is named in OSM by its country
// id and table number (TMC:cid_<CID>:tabcd_<TABCD>:...), while receivers,
// readers and message stores know it by its service id, the RDS country
// code of the broadcasts and the table number: (CC << 6) | LTN. The card
// builder and mapdump turn one into the other through the same table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace nav::cardbuilder {

class TmcServiceTable {
public:
    // The built-in country ids.
    TmcServiceTable();

    // The service id of a location list, -1 when its country id has no
    // RDS country code in the table.
    int ServiceId(int cid, int tabcd) const;
    // The RDS country code of a country id, -1 unknown.
    int CountryCode(int cid) const;

    // "CID=CC": adds or replaces a country id (CID 0..1023, CC 1..15).
    bool AddCountry(const std::string& text);
    // "CID,TABCD=CC,LTN": the list CID,TABCD becomes service CC,LTN
    // (TABCD and LTN 0..63).
    bool AddService(const std::string& text);

private:
    std::map<int, int> countries_;                           // cid -> cc
    std::map<std::pair<int, int>, std::pair<int, int>> services_;  // (cid, tabcd) -> (cc, ltn)
};

inline constexpr uint16_t TmcServiceId(int countryCode, int tableNumber) {
    return static_cast<uint16_t>((countryCode << 6) | tableNumber);
}

// What the card builder does about TMC.
struct TmcCardOptions {
    TmcServiceTable services;
    // A location table made from the road network (service synthCc,
    // synthLtn) for extracts without TMC tags.
    bool synth = false;
    int synthCc = 0;
    int synthLtn = 0;
    // Folder of the event texts (events.<lang>.txt); "" the builder's own.
    std::string eventTextsDir;
};

// "CC,LTN" with CC 1..15 and LTN 0..63.
bool ParseTmcService(const std::string& text, int* cc, int* ltn);

}  // namespace nav::cardbuilder
