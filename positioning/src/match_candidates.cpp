/*
 * Turns a fix into a search box and finds links in one of two ways. With an anchor, the road is
 * walked tile by tile: WalkRoad, Step and WalkFollowing recurse inside the loaded tile and fill
 * reached_ and crossings_, and MergeCrossings queues the crossings in groups_ as entries for later
 * tiles. If that leaves no candidate close enough to the fix, TileScan tests the links of the
 * tiles under the box. Link queries name no tile and refer to the one loaded in the view, so
 * loading comes before them.
 */
#include "match_candidates.h"

#include <algorithm>
#include <cmath>

#include "match_history.h"
#include "match_road_access.h"
#include "segment_projector.h"

namespace nav {

namespace {

// Walks deeper than this are cut: a network of very short links could
// otherwise recurse past the stack.
constexpr int kMaxWalkDepth = 400;


// Boxes that only touch count as overlapping, so a link lying on the edge of the search box is
// kept.
bool BoxesOverlap(MapPoint lo1, MapPoint hi1, MapPoint lo2, MapPoint hi2) {
    return hi1.x >= lo2.x && hi2.x >= lo1.x && hi1.y >= lo2.y && hi2.y >= lo1.y;
}

// poly must not be empty; the callers make sure of at least two points.
void BoundsOf(const std::vector<MapPoint>& poly, MapPoint* lo, MapPoint* hi) {
    *lo = poly.front();
    *hi = poly.front();
    for (const MapPoint& p : poly) {
        lo->x = std::min(lo->x, p.x);
        lo->y = std::min(lo->y, p.y);
        hi->x = std::max(hi->x, p.x);
        hi->y = std::max(hi->y, p.y);
    }
}

}  // namespace

// w * w / l is the squared length of a-p projected on ab. For a = (0,0), b = (10,0), p = (4,3): w
// = 40, l = 100, and 25 - 16 gives 9. For p = (13,4) the projection, 169, exceeds l, so the nearer
// end decides: min(185, 25) = 25.
double SegmentDistanceSq(MapPoint p, MapPoint a, MapPoint b) {
    if (p == a || p == b) return 0;
    const double ax = static_cast<double>(p.x) - a.x, ay = static_cast<double>(p.y) - a.y;
    const double bx = static_cast<double>(p.x) - b.x, by = static_cast<double>(p.y) - b.y;
    const double sx = static_cast<double>(b.x) - a.x, sy = static_cast<double>(b.y) - a.y;
    const double w = ax * sx + ay * sy;
    const double l = sx * sx + sy * sy;
    const double pa = ax * ax + ay * ay;
    // l >= 1 keeps a segment of no length out of the division, and the clamp to 0 absorbs rounding
    // when p lies on the line.
    if (w >= 0 && l >= 1 && w * w / l <= l) return std::max(0.0, pa - w * w / l);
    return std::min(pa, bx * bx + by * by);
}

void MatchCandidates::Init(SegmentProjector* projector, MatchHistory* history, const MatchParams* params,
                           RoadView* view) {
    projector_ = projector;
    history_ = history;
    params_ = params;
    view_ = view;
}

bool MatchCandidates::NearTest(const std::vector<MapPoint>& poly) const {
    if (poly.size() < 2) return false;
    MapPoint lo, hi;
    BoundsOf(poly, &lo, &hi);
    // The cheap box test comes first and spares most distant links the distance to each segment.
    if (!BoxesOverlap(box_.low, box_.high, lo, hi)) return false;
    const double r2 = static_cast<double>(radius_) * static_cast<double>(radius_);
    for (size_t i = 0; i + 1 < poly.size(); ++i) {
        if (poly[i] == poly[i + 1]) continue;
        if (SegmentDistanceSq(query_.point, poly[i], poly[i + 1]) <= r2) return true;
    }
    return false;
}

bool MatchCandidates::WithinWalkReach(const std::vector<MatchCandidate>& list) const {
    // Candidate points are already projected, so the fix is projected too before the distance in
    // metres is taken; NearTest, in contrast, works in map units.
    const MapPoint p = projector_->Project(query_.point);
    const double reach2 = kMatchReachM * kMatchReachM;
    for (const MatchCandidate& c : list) {
        for (size_t i = 0; i + 1 < c.points.size(); ++i) {
            if (c.points[i] == c.points[i + 1]) continue;
            if (SegmentDistanceSq(p, c.points[i], c.points[i + 1]) <= reach2) return true;
        }
    }
    return false;
}

void MatchCandidates::AddCandidate(const LinkRef& ref, const std::vector<MapPoint>& mapPoly, bool reversed,
                                   uint8_t roadWalk, double expected, std::vector<MatchCandidate>* out) const {
    MatchCandidate c;
    c.column = ref.column;
    c.row = ref.row;
    c.word = ref.word;
    c.roadWalk = roadWalk;
    c.expectedRemainingM = expected;
    c.points.reserve(mapPoly.size());
    for (const MapPoint& p : mapPoly) c.points.push_back(projector_->Project(p));
    // The points then run in the direction of travel, whichever way the map stores the link.
    if (reversed) std::reverse(c.points.begin(), c.points.end());
    out->push_back(std::move(c));
}

int MatchCandidates::Collect(const MatchQuery& query, std::vector<MatchCandidate>* out) {
    out->clear();
    query_ = query;
    const MapPoint p = projector_->Project(query.point);
    const int32_t range = params_->getRange;
    // The box is spanned around the projected fix and its corners are converted back, because link
    // polylines come in map units.
    box_.low = projector_->ProjectEx(MapPoint{p.x - range, p.y - range});
    box_.high = projector_->ProjectEx(MapPoint{p.x + range, p.y + range});
    // Half the box width along x, in map units, serves as the radius of NearTest. At 0 the box has
    // collapsed and nothing could be searched.
    radius_ = int64_t{query.point.x} - box_.low.x;
    if (radius_ == 0) return kCollectNoBox;
    // Link references always name level-0 tiles.
    const TileGrid level0(0);
    const TileLocation lo = LocatePoint(level0, box_.low);
    const TileLocation hi = LocatePoint(level0, box_.high);

    MatchRecord anchor;
    bool hasAnchor = history_->GetAnchor(&anchor);
    double v = 0;
    if (hasAnchor) {
        // Distance since the anchor: what this fix adds plus what had built up before it. Beyond
        // maxRange the anchor is given up and the tiles are scanned instead.
        v = query.travelledM + anchor.sinceFirmM;
        if (v > params_->maxRange) {
            history_->Invalidate();
            hasAnchor = false;
        }
    }
    groups_.clear();
    bool nearEnd = false;
    continuations_ = 0;
    bool shortcutFailed = false;

    if (hasAnchor) {
        const LinkRef a = anchor.result.link;
        // The walk covers s, the travelled distance v times rangeFactor, and slackM_ holds the
        // difference so that expected lengths can be corrected for it. With a factor of 1.5 and v
        // = 40, s is 60 and the slack 20; with 100 m left on the anchor link, the vehicle is still
        // on it and 60 m should remain.
        const double s = params_->rangeFactor * v;
        slackM_ = s - v;
        if (s <= anchor.result.remainingM) {
            if (view_ && LoadMatchTile(*view_, a.column, a.row) && view_->GetLinkPolyline(a.index(), &poly_) >= 2) {
                MapPoint plo, phi;
                BoundsOf(poly_, &plo, &phi);
                if (BoxesOverlap(box_.low, box_.high, plo, phi)) {
                    AddCandidate(a, poly_, (a.word & kDirMask) != kDirStartToEnd, 1,
                                 anchor.result.remainingM - v, out);
                    if (WithinWalkReach(*out)) return kModeFree;
                    out->clear();
                }
            }
            // The anchor link could not be read, lies outside the box or passes too far from the
            // fix, so the anchor is dropped and the scan below takes over.
            history_->Invalidate();
            hasAnchor = false;
            shortcutFailed = true;
        } else if (view_) {
            // Distance to walk beyond the end of the anchor link: with s = 60 and 30 m left on the
            // link, 30 m.
            const double toGo = s - anchor.result.remainingM;
            nearEnd = toGo < params_->nearEndLength;
            groups_.push_back(TileGroup{a.column, a.row, {GroupEntry{a.word, toGo}}});
        }
    }

    if (hasAnchor && !groups_.empty()) {
        struct Collected {
            LinkRef ref;
            double expected;
        };
        std::vector<Collected> collected;
        // groups_ grows while this loop runs, so it goes by index and rereads the size each time.
        for (size_t gi = 0; gi < groups_.size() && gi < kMaxTileGroups; ++gi) {
            const int16_t col = groups_[gi].column;
            const int16_t row = groups_[gi].row;
            if (!LoadMatchTile(*view_, col, row)) continue;
            // Only tiles that hold a corner of the box yield candidates. Other tiles are walked
            // quietly, just to find the crossings that lead onwards.
            const bool inBox = (col == lo.column || col == hi.column) && (row == lo.row || row == hi.row);
            const bool loadedGeo = inBox && LoadMatchGeometry(*view_, col, row);
            // A copy, because MergeCrossings may append to groups_ and move its elements while the
            // entries are in use.
            const std::vector<GroupEntry> entries = groups_[gi].entries;
            for (size_t ei = 0; ei < entries.size(); ++ei) {
                const bool isAnchor = gi == 0 && ei == 0;
                countContinuations_ = isAnchor;
                WalkRoad(entries[ei].word, entries[ei].toGoM, col, row, isAnchor, !loadedGeo);
                if (loadedGeo) {
                    for (const Reached& r : reached_) {
                        const LinkRef ref{col, row, r.word};
                        bool dup = false;
                        // reached_ starts afresh with each walk, so a link reached from two
                        // entries is caught here; the first expected length stays.
                        for (const Collected& c : collected) dup = dup || LinkRefEqual(c.ref, ref);
                        if (!dup) collected.push_back(Collected{ref, r.expectedM});
                    }
                }
                MergeCrossings(gi);
            }
        }
        for (const Collected& c : collected) {
            // The walks have loaded other tiles since, so the link's own tile is loaded again
            // before its shape is read.
            if (!LoadMatchTile(*view_, c.ref.column, c.ref.row)) continue;
            if (view_->GetLinkPolyline(c.ref.index(), &poly_) < 2) continue;
            if (!NearTest(poly_)) continue;
            AddCandidate(c.ref, poly_, (c.ref.word & kDirMask) != kDirStartToEnd, 1, c.expected, out);
        }
        // One candidate within reach keeps the whole list; without one the list and the anchor
        // both go.
        if (!WithinWalkReach(*out)) out->clear();
        if (out->empty()) history_->Invalidate();
    }

    if (out->empty() || !hasAnchor || shortcutFailed) {
        // Runs only on an empty list, so walked and scanned candidates never mix.
        if (out->empty()) TileScan(lo, hi, out);
    }
    if (out->empty()) return kCollectNone;
    if (nearEnd) return continuations_ >= 2 ? kModeNearJunction : kModeNearEnd;
    return kModeFree;
}

void MatchCandidates::TileScan(const TileLocation& lo, const TileLocation& hi, std::vector<MatchCandidate>* out) {
    if (!view_) return;
    // The counters are wider than the 16-bit tile numbers, so a range ending at 32767 still
    // terminates.
    for (int32_t col = lo.column; col <= hi.column; ++col) {
        for (int32_t row = lo.row; row <= hi.row; ++row) {
            const auto c16 = static_cast<int16_t>(col);
            const auto r16 = static_cast<int16_t>(row);
            if (!LoadMatchGeometry(*view_, c16, r16)) continue;
            const uint32_t links = view_->linksLoaded();
            for (uint32_t i = 0; i < links && i <= kLinkIndexMask; ++i) {
                if (view_->GetLinkPolyline(i, &poly_) < 2) continue;
                if (!NearTest(poly_)) continue;
                const uint16_t oneWay = view_->GetLinkOneWay(i);
                const auto word = static_cast<uint16_t>(i);
                // A link open both ways gives two candidates, one per direction. A value that fits
                // none of the three cases gives none.
                if (oneWay == kDirMask) {
                    AddCandidate(LinkRef{c16, r16, static_cast<uint16_t>(word | kDirEndToStart)}, poly_, true, 0, 0, out);
                    AddCandidate(LinkRef{c16, r16, static_cast<uint16_t>(word | kDirStartToEnd)}, poly_, false, 0, 0, out);
                } else if (oneWay == kDirStartToEnd) {
                    AddCandidate(LinkRef{c16, r16, static_cast<uint16_t>(word | kDirStartToEnd)}, poly_, false, 0, 0, out);
                } else if (oneWay == kDirEndToStart) {
                    AddCandidate(LinkRef{c16, r16, static_cast<uint16_t>(word | kDirEndToStart)}, poly_, true, 0, 0, out);
                }
            }
        }
    }
}

int MatchCandidates::FindReached(uint16_t word) const {
    for (size_t i = 0; i < reached_.size(); ++i) {
        if (reached_[i].word == word) return static_cast<int>(i);
    }
    return -1;
}

void MatchCandidates::WalkRoad(uint16_t entry, double toGo, int16_t column, int16_t row, bool isAnchor, bool quiet) {
    reached_.clear();
    crossings_.clear();
    visited_.clear();
    const double len = view_->GetLinkLength(entry & kLinkIndexMask);
    if (quiet) {
        // The remaining distance ends on this link, so a quiet walk has no crossing to find beyond
        // it.
        if (!isAnchor && len >= toGo) return;
        visited_.push_back(entry);
    } else {
        reached_.push_back(Reached{entry, toGo, 0});
    }
    if (!isAnchor) {
        // An entry from another tile is used up from its start. The anchor's length is not
        // subtracted, since its toGo already counts from the link's end.
        toGo -= len;
        if (!quiet) reached_[0].expectedM = slackM_ - toGo;
        if (toGo <= 0) return;
    } else if (!quiet) {
        reached_[0].expectedM = slackM_ - toGo;
    }
    LinkStepRecord step;
    if (view_->NextRoadLink(entry, true, &step) != 0) return;
    Step(entry, step, toGo, column, row, isAnchor, quiet, true, 0);
}

void MatchCandidates::WalkFollowing(uint16_t link, double toGo, int16_t column, int16_t row, bool quiet, int depth) {
    if (depth >= kMaxWalkDepth) return;
    LinkStepRecord step;
    if (view_->NextRoadLink(link, true, &step) != 0) return;
    Step(link, step, toGo, column, row, false, quiet, false, depth);
}

void MatchCandidates::Step(uint16_t from, const LinkStepRecord& step, double toGo, int16_t column, int16_t row,
                           bool fromAnchor, bool quiet, bool direct, int depth) {
    const LinkRef fromRef{column, row, from};
    // No arms means that the road goes on in another tile, with arms[0] as the link there. It is
    // only noted here, since walking it needs that tile loaded.
    if (step.armCount == 0) {
        const LinkRef next{step.column, step.row, step.arms[0]};
        crossings_.push_back(Crossing{next.column, next.row, next.word, toGo});
        history_->AddStep(fromRef, next, fromAnchor);
        if (countContinuations_ && direct) ++continuations_;
        return;
    }
    for (int k = 0; k < step.armCount && k < kMaxStepArms; ++k) {
        const uint8_t code = step.turnCodes[static_cast<size_t>(k)];
        if (code == 0) continue;
        const uint16_t arm = step.arms[static_cast<size_t>(k)];
        if (countContinuations_ && direct) ++continuations_;
        const double len = view_->GetLinkLength(arm & kLinkIndexMask);
        bool follow = len < toGo;
        if (quiet) {
            // A quiet walk follows a link once, even if a later path arrives with more distance
            // left.
            if (std::find(visited_.begin(), visited_.end(), arm) != visited_.end()) {
                follow = false;
            } else {
                visited_.push_back(arm);
            }
        } else {
            const int r = FindReached(arm);
            if (r < 0) {
                // toGo is what is left on entering the arm. With slack 20, toGo 30 and a 50 m arm,
                // 20 - (30 - 50) = 40 m should remain: 30 m left on the anchor link plus 50 less
                // the 40 travelled. A negative value puts the vehicle past the link's end.
                reached_.push_back(Reached{arm, toGo, slackM_ - (toGo - len)});
            } else if (direct || reached_[static_cast<size_t>(r)].toGoM < toGo) {
                reached_[static_cast<size_t>(r)].toGoM = toGo;
                reached_[static_cast<size_t>(r)].expectedM = slackM_ - (toGo - len);
            } else {
                follow = false;  // reached before with at least this much still to go
            }
        }
        // The step is recorded even if the arm is not followed, so the history also knows the
        // links where the walk ends.
        history_->AddStep(fromRef, LinkRef{column, row, arm}, fromAnchor);
        if (follow) WalkFollowing(arm, toGo - len, column, row, quiet, depth + 1);
    }
}

void MatchCandidates::MergeCrossings(size_t current) {
    for (const Crossing& c : crossings_) {
        bool drop = false;
        for (const TileGroup& g : groups_) {
            if (g.column != c.column || g.row != c.row) continue;
            // An entry for the same link with at least as much distance to go already covers all
            // that this crossing could reach.
            for (const GroupEntry& e : g.entries) drop = drop || (e.word == c.word && e.toGoM >= c.toGoM);
        }
        if (drop) continue;
        bool added = false;
        // Groups up to the current one have had their entries copied or walked, so an addition
        // there would be missed. A crossing back into such a tile gets a new group further on.
        for (size_t gi = current + 1; gi < groups_.size() && !added; ++gi) {
            TileGroup& g = groups_[gi];
            if (g.column != c.column || g.row != c.row) continue;
            for (GroupEntry& e : g.entries) {
                if (e.word == c.word) {
                    // This can only raise the value, as an equal or larger one would have dropped
                    // the crossing above.
                    e.toGoM = c.toGoM;
                    added = true;
                }
            }
            if (!added) g.entries.push_back(GroupEntry{c.word, c.toGoM});
            added = true;
        }
        if (!added && groups_.size() < kMaxTileGroups) groups_.push_back(TileGroup{c.column, c.row, {GroupEntry{c.word, c.toGoM}}});
    }
}

}  // namespace nav
