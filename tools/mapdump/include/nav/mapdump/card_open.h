// Opening a card's road map the way the program opens it: the header and
// the character table first, then the layer numbering of the map. Shared
// by the tools that read a card's text and search layers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace nav {
class ContainerFile;
class MapDb;
}  // namespace nav

namespace nav::mapdump {

// The map file of a card folder (tavrin/db/navimap.zfs), or the path as
// given when it is not a folder.
std::filesystem::path MapPath(const std::string& where);

// Opens the map with its character table for the text layers and numbers
// its layers for its header; sets the map origin. A card that carries an
// optional group (a guide) is numbered past the traffic-message tables
// whatever extended says, as the program numbers it. False with a message
// on err, prefixed with the tool's name.
bool OpenTextMap(const std::filesystem::path& path, bool extended, ContainerFile* f, MapDb* db,
                 const char* tool = "mapdump", std::FILE* err = stderr);

}  // namespace nav::mapdump
