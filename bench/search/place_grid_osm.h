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

}  // namespace nav::bench
