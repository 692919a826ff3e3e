// Writes point-of-interest sets: "<name>.upi", a paged container, and its
// icon "<name>.bmp", a 24-bit BMP picture, in a set folder.
//
// WritePoiSet writes a set without points: one section with its name,
// enough for the program to list, open and show it. Sets of points come
// from osm_poi_sets.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "nav/cardbuilder/bmp_writer.h"

namespace nav::cardbuilder {

// A 24 x 24 icon: a field of one colour (0xRRGGBB) in a dark frame with a
// diagonal mark of the second.
BmpPicture PoiSetIcon(uint32_t field, uint32_t mark);
// An icon whose field colour follows from the set's name.
BmpPicture PoiSetIconForName(const std::string& name);
// The icon of the demo's user set "Campsites".
BmpPicture DemoCampsitesIcon();
// FOLDER/NAME.bmp, a 24-bit BMP picture.
bool WritePoiSetIcon(const std::filesystem::path& folder, const std::string& name, const BmpPicture& icon,
                     std::string* error);

bool WritePoiSet(const std::filesystem::path& folder, const std::string& name, const BmpPicture& icon,
                 std::string* error);

// The demo card's sets in CARD_DIR/upidb: the user set "Campsites" and the
// two guide sets "Halvek_UK" and "Brisel_EU", each with a 24 x 24 icon.
bool WriteDemoPoiSets(const std::filesystem::path& cardDir, std::string* error);
// The two guide sets alone (the card builder fills "Campsites" from the
// extract).
bool WriteDemoGuideSets(const std::filesystem::path& cardDir, std::string* error);

}  // namespace nav::cardbuilder
