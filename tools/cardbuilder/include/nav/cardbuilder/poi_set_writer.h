// Writes point-of-interest sets: "<name>.upi", a paged container, and its
// icon "<name>.bmp", a 24-bit BMP picture, in a set folder.
//
// The sets' point-of-interest sections are not written yet: a set holds
// one section with its name, enough for the program to list, open and
// show it.
#pragma once

#include <filesystem>
#include <string>

#include "nav/cardbuilder/bmp_writer.h"

namespace nav::cardbuilder {

bool WritePoiSet(const std::filesystem::path& folder, const std::string& name, const BmpPicture& icon,
                 std::string* error);

// The demo card's sets in CARD_DIR/upidb: the user set "Campsites" and the
// two guide sets "Halvek_UK" and "Brisel_EU", each with a 24 x 24 icon.
bool WriteDemoPoiSets(const std::filesystem::path& cardDir, std::string* error);

}  // namespace nav::cardbuilder
