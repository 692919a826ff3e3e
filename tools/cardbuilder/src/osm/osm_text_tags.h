// The OSM tags the text layers read, picked from an element's tags.
#pragma once

#include <osmium/tags/tags_filter.hpp>
#include <osmium/osm/tag.hpp>

#include <cstring>

#include "nav/cardbuilder/osm_roads.h"

namespace nav::cardbuilder {

// Names (name, name:*), refs (ref, int_ref), exits and signs, speed limits, lanes,
// tunnels, TMC codes and postcodes; the kind of a service road (a parking
// aisle is no branch to announce).
inline bool IsTextTag(const char* key) {
    static const char* const kPrefixes[] = {"name",       "ref",        "junction:ref", "destination", "maxspeed",
                                            "turn:lanes", "lanes",      "tunnel",       "covered",     "TMC:",
                                            "place",      "admin_level", "ISO3166-1",  "postal_code", "addr:postcode",
                                            "int_ref",    "service"};
    for (const char* p : kPrefixes) {
        if (std::strncmp(key, p, std::strlen(p)) == 0) return true;
    }
    return false;
}

inline TagList KeepTextTags(const osmium::TagList& tags) {
    TagList out;
    for (const osmium::Tag& t : tags) {
        if (IsTextTag(t.key())) out.emplace_back(t.key(), t.value());
    }
    return out;
}

}  // namespace nav::cardbuilder
