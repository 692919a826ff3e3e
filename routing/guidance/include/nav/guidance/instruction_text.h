// What a manoeuvre shows beside its code: up to three text lines (exit
// numbers, route numbers, destinations and road names from the
// signposts, or from the link names where there are none), the junction
// view with its signpost texts, the lane advice for the lanes before it,
// and the road number the join prompts speak.
//
// Thread: runs on the caller's thread over the readers it hands in
// (the engine's private ones on the tracking thread); no lock of its own.
#pragma once

#include <cstdint>

#include "nav/guidance/guide_types.h"

namespace nav {

class GuidanceInfoLayer;
class LinkNameLayer;
class LinkRefLayer;
class MapHeader;
class RoadNameLayer;
class RoadView;
struct Route;

// The readers the texts come from; any may be null (that source then
// gives nothing), except the road view.
struct GuidanceReaders {
    RoadView* roads = nullptr;
    GuidanceInfoLayer* guidance = nullptr;
    LinkNameLayer* linkNames = nullptr;
    RoadNameLayer* roadNames = nullptr;
    LinkRefLayer* linkRefs = nullptr;
    // Gives the language of a signpost's character slot.
    const MapHeader* header = nullptr;
};

struct GuidanceTextOptions {
    // The text language: signposts and road names in it come first; 13
    // puts the exit word before the roundabout ordinal.
    int textLanguage = 0;
    // Adds the second guidance word after the exit word of exit numbers.
    bool extraWord = false;
};

// Backward walks over unnamed links give up after this many links.
inline constexpr int kMaxNameWalkLinks = 64;
// The junction view looks this many route links back for a signpost pair.
inline constexpr int kJunctionViewLookBack = 10;

// True when the link's geometry attribute byte marks none of ramp, ring,
// connector and the other special kinds: text sources skip such links.
bool IsPlainLinkByte(uint8_t attrByte);

// Fills the text lines of the record (its instruction and link index
// set, texts cleared); answers the number of lines, or the road view's
// tile error.
int BuildInstructionText(const GuidanceReaders& readers, const Route& route,
                         const GuidanceTextOptions& options, ManoeuvreRecord* record);

// The junction view of the manoeuvre at route link linkIndex: cleared,
// then filled when the guidance layer has a view and signpost texts for
// the pair (linkIndex, linkIndex + 1).
void UpdateJunctionView(const GuidanceReaders& readers, const Route& route, int32_t linkIndex,
                        SignpostInfo* info);

// The lane advice from the current link up to the first manoeuvre; the
// record is cleared first. first may be null (no manoeuvre: no lanes).
void UpdateLanes(const GuidanceReaders& readers, const Route& route, int32_t currentLink,
                 const ManoeuvreRecord* first, LaneRecord* lanes);

// The road number of the joined link for the join prompts; cleared when
// there is none or the manoeuvre link already carries it.
void ReadRoadNumber(const GuidanceReaders& readers, const LinkRef& manoeuvreLink,
                    const LinkRef& joinedLink, RoadNumberRecord* number);

}  // namespace nav
