// A generated region as an OpenStreetMap extract, for the city search:
// one place node per name (villages, hamlets and suburbs in turn) on a
// square grid of about a degree, and a few roads around and across it so
// that the card builder has a road map to hang the city table on.
#pragma once

#include <string>
#include <vector>

namespace nav::bench {

// False when the file cannot be written.
bool WritePlaceGridOsm(const std::string& path, const std::vector<std::u16string>& names);

// A generated town for the street search: one short residential street per
// name on a square grid of about a degree, and south of it one long
// street of numberedLinks links (side roads cut it at every node) with an
// odd house number on its left and an even one on its right along every
// link, named numberedName.
bool WriteStreetGridOsm(const std::string& path, const std::vector<std::u16string>& names, int numberedLinks,
                        const std::string& numberedName);

}  // namespace nav::bench
