// What later fixes consult: the last firm match (the anchor), the last
// recorded result and the track list that carries mean scores along the
// driven road from link to link.
//
// Thread: the positioning thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "nav/positioning/match_types.h"

namespace nav {

struct TrackEntry {
    LinkRef link;
    LinkRef from;  // the link it was reached from
    uint8_t passed = 0;
    float mean = 0;
    uint16_t count = 0;
};

class MatchHistory final {
public:
    // The start record becomes anchor and last record.
    void Init(const MatchRecord& start);

    void SetAnchor(MatchRecord record);
    void SetLast(MatchRecord record);
    const MatchRecord& GetLast() const { return last_; }
    // The anchor when it is valid and names a link; a valid anchor without
    // one (the start record) is dropped.
    bool GetAnchor(MatchRecord* out);
    void Invalidate();
    double sinceFirmM() const { return anchor_.sinceFirmM; }

    // The track list.
    void PruneTrack(const std::vector<MatchCandidate>& candidates);
    void AddStep(const LinkRef& from, const LinkRef& to, bool fromAnchor);
    float UpdateTrack(const LinkRef& link, float score);
    void MarkPassed(const LinkRef& link);
    const std::vector<TrackEntry>& track() const { return track_; }

private:
    int Find(const LinkRef& link) const;

    MatchRecord anchor_;
    bool anchorValid_ = false;
    MatchRecord last_;
    std::vector<TrackEntry> track_;
};

}  // namespace nav
