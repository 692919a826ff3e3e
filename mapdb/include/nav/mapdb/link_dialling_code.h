// The dialling code of a road link for phone-number formatting: the
// country of the place beside the link, read through the link places and
// the place table.
//
// Thread: as its readers (one thread at a time).
#pragma once

#include "nav/mapdb/link_places.h"
#include "nav/text/units.h"

namespace nav {

class LinkDiallingCode final : public DiallingCodeSource {
public:
    // places is the administrative place instance (slot 129). The link
    // word's direction picks the side: 0x8000 the second, any other the
    // first. The readers must outlive this object; loading the link's
    // tile makes it the place layer's current tile.
    LinkDiallingCode(LinkPlaceLayer& places, PlaceTable& table, const LinkRef& link)
        : places_(places), table_(table), link_(link) {}

    // The dialling code the place table holds for the country of the
    // place on the link's side (the other side when that one has none);
    // 0 when neither side has a place or its country has no code; -1
    // when the place layer or table is not open or the link's block
    // cannot be read.
    int DiallingCode() override;

private:
    LinkPlaceLayer& places_;
    PlaceTable& table_;
    LinkRef link_;
};

}  // namespace nav
