/*
 * The track list, the last record and the anchor are kept in step here. Setting an anchor also
 * sets the last record, and the distance since the last firm match is summed inside the anchor,
 * even while the anchor is invalid. For the track list, PruneTrack cuts it to the present
 * candidates, AddStep ties a link to the one it was reached from, and UpdateTrack feeds in scores
 * and hands the mean onwards.
 */
#include "match_history.h"

#include <cstddef>
#include <utility>

namespace nav {

void MatchHistory::Init(const MatchRecord& start) {
    track_.clear();
    SetAnchor(start);
}

void MatchHistory::SetAnchor(MatchRecord record) {
    record.sinceFirmM = 0;
    anchor_ = record;
    anchorValid_ = true;
    SetLast(record);
}

// The sum lives in anchor_ and is copied into the record. After an anchor with travelledM 0,
// records of 12 and 15 m get 12 and 27.
void MatchHistory::SetLast(MatchRecord record) {
    anchor_.sinceFirmM += record.travelledM;
    record.sinceFirmM = anchor_.sinceFirmM;
    last_ = std::move(record);
}

bool MatchHistory::GetAnchor(MatchRecord* out) {
    if (!anchorValid_) return false;
    // A start record names no link: its link word is 0. Tile 0/0 alone
    // does not mean "no link", as cards may hold roads there.
    const LinkRef& l = anchor_.result.link;
    if (l.column == 0 && l.row == 0 && l.word == 0) {
        anchorValid_ = false;
        return false;
    }
    if (out) *out = anchor_;
    return true;
}

void MatchHistory::Invalidate() {
    anchorValid_ = false;
    anchor_.sinceFirmM = 0;
}

int MatchHistory::Find(const LinkRef& link) const {
    for (size_t i = 0; i < track_.size(); ++i) {
        if (LinkRefEqual(track_[i].link, link)) return static_cast<int>(i);
    }
    return -1;
}

void MatchHistory::PruneTrack(const std::vector<MatchCandidate>& candidates) {
    std::vector<TrackEntry> kept;
    for (const MatchCandidate& c : candidates) {
        const LinkRef ref = c.ref();
        bool already = false;
        for (const TrackEntry& e : kept) already = already || LinkRefEqual(e.link, ref);
        if (already) continue;
        const int i = Find(ref);
        if (i >= 0) kept.push_back(track_[static_cast<size_t>(i)]);
    }
    track_ = std::move(kept);
}

void MatchHistory::AddStep(const LinkRef& from, const LinkRef& to, bool fromAnchor) {
    int t = Find(to);
    bool added = false;
    if (t < 0) {
        TrackEntry e;
        e.link = to;
        e.from = from;
        track_.push_back(e);
        t = static_cast<int>(track_.size()) - 1;
        added = true;
    } else if (track_[static_cast<size_t>(t)].passed) {
        return;
    }
    if (fromAnchor) return;
    const int f = Find(from);
    if (f < 0) return;
    const TrackEntry src = track_[static_cast<size_t>(f)];
    TrackEntry& dst = track_[static_cast<size_t>(t)];
    // A new entry inherits whatever the source has. An existing one changes its source only for a
    // higher mean, so among several ways to a link the best scored one counts.
    if (added || src.mean > dst.mean) {
        dst.mean = src.mean;
        dst.count = src.count;
        dst.from = from;
    }
}

// A mean of 80 over 3 scores and a new score of 60 give 75 over 4. Links reached from this one and
// not yet passed take over the same 75 and 4, so the mean runs on from link to link. A link
// without an entry returns 0 and gets none.
float MatchHistory::UpdateTrack(const LinkRef& link, float score) {
    const int i = Find(link);
    if (i < 0) return 0;
    if (!track_[static_cast<size_t>(i)].passed) {
        const int p = Find(track_[static_cast<size_t>(i)].from);
        if (p >= 0) track_[static_cast<size_t>(p)].passed = 1;
    }
    TrackEntry& e = track_[static_cast<size_t>(i)];
    e.count = static_cast<uint16_t>(e.count + 1);
    if (e.count == 0) {
        // A wrapped count restarts the mean rather than dividing by zero.
        e.count = 1;
        e.mean = score;
    } else {
        e.mean = (e.mean * static_cast<float>(e.count - 1) + score) / static_cast<float>(e.count);
    }
    e.passed = 1;
    const TrackEntry self = e;
    for (TrackEntry& other : track_) {
        if (!other.passed && LinkRefEqual(other.from, self.link)) {
            other.mean = self.mean;
            other.count = self.count;
        }
    }
    return self.mean;
}

void MatchHistory::MarkPassed(const LinkRef& link) {
    for (TrackEntry& e : track_) {
        if (LinkRefEqual(e.link, link)) e.passed = 1;
    }
}

}  // namespace nav
