// Ready-made questions about road links: the point at a percentage along a
// link, the percentage of a point, the middle of a link, the named piece of
// a road cut at tile edges, and the nearest road link to a point.
//
// Metric measures use the grid scale at one point (MapToGrid). Positions on
// a link are percentages 0 to 100 from its start node.
//
// Thread: the caller's views and readers, on the caller's thread. Every
// call leaves the views on the tile it used last.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "nav/core/local_time.h"
#include "nav/mapdb/map_point.h"
#include "nav/mapdb/road_match.h"
#include "nav/mapdb/tile_grid.h"

namespace nav {

class MapHeader;

class LinkNameLayer;
class RoadView;

// Metres from the origin to the nearest vertex or perpendicular foot on a
// segment of a polyline given in metres relative to that origin; a huge
// value for an empty line.
double DistanceToPolyline(const std::vector<std::pair<double, double>>& points);

// The piece that carries the names of the road of link: the link itself,
// or the first piece with names found by following the road back across
// tile edges. The count of its names, 0 when the road reaches a real
// junction (or a tile that does not load) without one. A road cut at more
// than kMaxNamedLinkSteps tile edges counts as unnamed.
inline constexpr int kMaxNamedLinkSteps = 64;
int FindNamedLink(LinkNameLayer& names, RoadView& view, const LinkRef& link, LinkRef* named);

// The point at percent (above 100 as 100) of the link's stored length along
// its polyline, and the segment that holds it (the shape-point count when
// the point is the end node). False when the link cannot be read.
bool MeasureAlongLink(RoadView& view, const LinkRef& link, int percent, uint16_t* segment, MapPoint* point);

// The percentage (0-100) of the link's length at the point of the link
// nearest to x; 50 for a link of length 0 or one that cannot be read.
int LinkPercentOfPoint(RoadView& view, const LinkRef& link, MapPoint x);

// The middle shape point of a link, or the middle between its nodes.
MapPoint GetLinkMidpoint(RoadView& view, const LinkRef& link);

// The point at percent (above 100 as 100) of the length of the road
// stretch that holds link: the link with the pieces of its road before and
// after it that meet it only at tile edges (at most kMaxStretchLinks each
// way). The stretch link that holds the point and the point's percentage on
// that link (percent itself when it is link). False when link cannot be
// read.
inline constexpr int kMaxStretchLinks = 64;
bool GetRoadStretch(RoadView& view, const LinkRef& link, int percent, MapPoint* point, LinkRef* outLink,
                    int* outPercent);

// A point to show for a position on a link: the link's middle at 50 per
// cent, otherwise the point along its road stretch. The link and
// percentage of that point come back when asked for.
MapPoint GetLinkDisplayPoint(RoadView& view, const LinkRef& link, int percent, LinkRef* outLink = nullptr,
                             int* outPercent = nullptr);

// The nearest link of one tile to x (metres per map unit kx east, ky
// north); of links at the same distance the earlier one stays. 0 with its
// index and distance in metres, -1 when the tile has no link or does not
// load.
int NearestLinkInTile(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky,
                      uint16_t* link, double* distance);
// The same question under its older name.
int SnapInTiles(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky, uint16_t* link,
                double* distance);

// Adds every link of one tile closer to x than kNearLinkRadius metres
// (strictly) to list, kept nearest first: a link goes after the entries of
// the same distance, so equal ones stay in tile order. 0 when list holds an
// entry afterwards, -1 when it is empty or the tile does not load (list
// then unchanged).
inline constexpr double kNearLinkRadius = 100.0;
int LinksWithin100m(RoadView& view, int16_t column, int16_t row, MapPoint x, double kx, double ky,
                    std::vector<NearLink>* list);

// Which link keeps a tie between tiles: the one found first, or the one of
// the tile searched later.
enum class NearestTie { kKeepEarlier, kLaterTile };

// The nearest link to x in its tile and the eight around it, searched
// nearest tile first and no further than a tile whose edge lies beyond the
// best distance found. 0 with the link (no direction), -1 when none of
// them has a link.
int NearestLinkToPoint(RoadView& view, MapPoint x, NearestTie tie, LinkRef* out, double* distance = nullptr);

// NearestLinkToPoint with the tie going to the tile searched later.
int SnapToRoad(RoadView& view, MapPoint x, LinkRef* out, double* distance = nullptr);

// The links within kNearLinkRadius metres of x, nearest first, from its
// tile and then the tiles around it in the same order, up to the first
// tile whose edge lies kNearLinkRadius or more away. 0 with at least one
// link, else -1 (out empty).
int LinksNearPoint(RoadView& view, MapPoint x, std::vector<LinkRef>* out);

// The time zone the map gives a link (its value A in the header's zone
// table). False when the link or its zone is not on the map.
bool GetLinkTimeZone(RoadView& roads, const MapHeader& header, const LinkRef& link, TimeDomainRecord* zone);

}  // namespace nav
