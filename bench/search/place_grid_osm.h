// A generated region as an OpenStreetMap extract, for the city search:
// one place node per name (villages, hamlets and suburbs in turn) on a
// square grid of about a degree, and a few roads around and across it so
// that the card builder has a road map to hang the city table on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nav::cardbuilder {
struct OsmBuildStats;
}

namespace nav::bench {

// False when the file cannot be written.
bool WritePlaceGridOsm(const std::string& path, const std::vector<std::u16string>& names);

// A generated town for the street search: one short residential street per
// name on a square grid of about a degree, and south of it one long
// street of numberedLinks links (side roads cut it at every node) with an
// odd house number on its left and an even one on its right along every
// link, named numberedName. With cityParts, that many municipality
// boundaries named cityName share the grid in strips from west to east:
// one city of several areas.
bool WriteStreetGridOsm(const std::string& path, const std::vector<std::u16string>& names, int numberedLinks,
                        const std::string& numberedName, int cityParts = 0, const std::string& cityName = "");

// Builds the extract into a road map file with its text and search
// layers as mkcard would (places outside every country in country):
// false with the reason.
bool BuildOsmCardFile(const std::string& osm, const std::filesystem::path& out, const char* country,
                      cardbuilder::OsmBuildStats* stats, std::string* error);

}  // namespace nav::bench
