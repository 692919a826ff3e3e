// The one model of the place that the OSM builder keeps for the text
// layers: the character table with its language slots, the countries and
// the place hierarchy, and the road graph of the cut pieces (arms at
// nodes, the next piece along a way, turn sectors). The section writers
// are fed from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/osm_places.h"
#include "nav/cardbuilder/text_countries.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/text/text.h"
#include "model/road_tiler.h"

namespace nav::cardbuilder {

// ---- Languages ----

// The place-name language number of an OSM language suffix ("fr" 7,
// "de" 9, ...), -1 for one the map does not number. A plain name is
// language 0 (neutral; English names share it).
int LanguageNumber(std::string_view suffix);
// The language signs of a country (ISO alpha-2, any case) are written
// in, as a language number; 0 (English) for countries not listed.
int CountryLanguage(std::string_view alpha2);

// ---- Character table ----

// Texts are registered with their language; Assign then gives every text
// a language slot whose table (shared characters plus its own, at most
// 255 codes) holds its characters: one slot per language, more when one
// fills up. A character that does not fit (or lies outside the 16-bit
// range) is stored as '?' and counted.
class CharacterTable final {
public:
    CharacterTable();
    int Add(int language, std::u16string_view text);
    void Assign();
    int SlotOf(int text) const { return slotOf_[static_cast<size_t>(text)]; }
    const std::u16string& TextOf(int text) const { return texts_[static_cast<size_t>(text)].second; }
    // The stored codes of a registered text in its slot.
    std::vector<uint8_t> Codes(int text) const { return Encode(SlotOf(text), TextOf(text)); }
    // The stored codes of a text in a slot.
    std::vector<uint8_t> Encode(int slot, std::u16string_view text) const;
    // The codes of a text in the first slot of the language whose table
    // holds every character of it; false when no slot does.
    bool EncodeWhole(int language, std::u16string_view text, int* slot, std::vector<uint8_t>* out) const;
    // The language code of each slot (the map header's code properties).
    std::vector<uint8_t> SlotLanguages() const;
    // The table with a search row per region and the row of all regions.
    CodePageSpec Spec(int regions) const;
    // The search codes of the tokens, ascending: a token's index in a row
    // is its position here.
    std::vector<uint16_t> TokenCodes() const;
    size_t uncodable() const { return uncodable_; }

private:
    struct Slot {
        int language = 0;
        std::vector<char16_t> own;  // sorted
    };
    std::vector<std::pair<int, std::u16string>> texts_;
    std::vector<int> slotOf_;
    std::vector<char16_t> shared_;  // sorted
    std::vector<Slot> slots_;
    size_t uncodable_ = 0;
};

// The 9-bit search code of a base letter of the fold: digits 1-10, A-Z
// 11-36, Greek capitals 37-61, Cyrillic capitals 62-93; 0 for none.
uint16_t SearchCodeOf(char16_t letter);
// The search codes of a text's search letters in order; with wordStarts,
// the code position where each word (a run of search letters) begins.
std::vector<uint16_t> SearchCodes(std::u16string_view text, std::vector<size_t>* wordStarts);

// ---- Countries ----


// ---- Places ----

// The place hierarchy: countries first (places 0 to K - 1), then the
// administrative areas of levels 4 to 10, then place nodes.
class PlaceModel final {
public:
    struct Place {
        int parent = -1;
        int level = 0;  // place byte bits 0-2: 0 country .. 4 district
        TagList tags;
        std::vector<OsmPolygon> polygons;
        int32_t minLon = 0, minLat = 0, maxLon = 0, maxLat = 0;
        double size = 0;  // square degrees
        bool node = false;
        int32_t lon = 0, lat = 0;
    };

    // fallbackCountry: alpha-2 code for links outside every country area
    // ("" none).
    void Build(const OsmPlaceSet& set, const std::string& fallbackCountry);
    // The place of a point (1e-5 degree): the smallest area holding it,
    // else the nearest place node within 5 km, else the fallback country;
    // -1 for none.
    int PlaceAt(int32_t lon, int32_t lat) const;
    const std::vector<Place>& places() const { return places_; }
    const std::vector<PlaceCountry>& countries() const { return countries_; }
    // The country (top place) of a place, -1 for none.
    int CountryOf(int place) const;

private:
    int SmallestAreaAt(int32_t lon, int32_t lat, int belowLevel) const;
    std::vector<Place> places_;
    std::vector<PlaceCountry> countries_;
    std::vector<int> areasBySize_;
    int fallback_ = -1;
};

// ---- Postcodes ----

// The postcode areas of the extract (boundary=postal_code with its
// postal_code, else addr:postcode): the code of a point is that of the
// smallest area holding it, "" when none.
class PostcodeAreas final {
public:
    void Build(const OsmPlaceSet& set);
    std::string CodeAt(int32_t lon, int32_t lat) const;

private:
    std::vector<PlaceModel::Place> areas_;  // smallest first
    std::vector<std::string> codes_;
};

// A road's own postcode (postal_code, else addr:postcode), "" when none.
std::string RoadPostcode(const TagList& tags);
// A code the postcode table can hold: printable ASCII, 1 to 32
// characters (outer spaces trimmed); "" otherwise.
std::string StorablePostcode(const std::string& code);

// ---- Road graph of the cut pieces ----

struct Arm {
    int piece = 0;
    bool atStart = false;  // the piece starts at the node
    double bearing = 0;    // degrees, away from the node
};

class RoadGraph final {
public:
    RoadGraph(const OsmRoadSet& roads, const std::vector<Piece>& pieces, int32_t originLat);
    // The arms at the node where a piece starts or ends (the piece itself
    // included); empty for tile edges and synthetic ends.
    const std::vector<Arm>& ArmsAt(int piece, bool atEnd) const;
    // The next piece of the same way after a piece (across tile edges and
    // cuts), or -1 at the way's end.
    int NextAlongWay(int piece) const;
    // The piece before it along the way, -1 at the way's start.
    int PreviousAlongWay(int piece) const { return previous_[static_cast<size_t>(piece)]; }
    // Whether an arm may be driven away from its node.
    bool Leaves(const Arm& a) const;
    // Turn sector 1..7 (4 straight on, 1 sharp left) from arriving along
    // piece p (ending at the node when forward) into arm out.
    int Sector(int arrivingPiece, bool arrivingForward, const Arm& out) const;
    // The same turn in degrees (-180 .. 180, negative to the left).
    double TurnAngleTo(int arrivingPiece, bool arrivingForward, const Arm& out) const;
    const OsmRoad& RoadOf(int piece) const { return roads_.roads[static_cast<size_t>(pieces_[static_cast<size_t>(piece)].road)]; }
    const std::vector<Piece>& pieces() const { return pieces_; }

private:
    const OsmRoadSet& roads_;
    const std::vector<Piece>& pieces_;
    int32_t originLat_;
    std::map<EndKey, std::vector<Arm>> arms_;
    std::vector<int> next_;
    std::vector<int> previous_;
    std::vector<Arm> none_;
};

}  // namespace nav::cardbuilder
