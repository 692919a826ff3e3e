/*
 * Draws restriction signs at the start nodes of links in the visible tiles, plus one highlight
 * sign for a selected link. Paint walks tiles, then road levels, then links, and passes each
 * link's restriction codes to DrawSign, which picks an icon through ChooseRestrictionSign, places
 * it and writes the value into it. DrawHighlight runs after the links of each tile and relies on
 * the checks and tile loads Paint has already done. The selection is shared under a mutex.
 */
#include "nav/render/restriction_sign_painter.h"

#include <string>

#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/render/draw_styles.h"
#include "nav/text/units.h"

namespace nav {

namespace {

// Map types whose road network carries vehicle restrictions.
bool HasRestrictions(uint8_t mapType) { return mapType == 1 || mapType == 4; }

// Kind 0 is a height only with a sub-kind or qualifier 2; others of kind 0
// restrict something the signs do not show.
bool IsHeightCode(uint32_t code) {
    return ((code >> 12) & 0xF) != 0 || (code >> 30) == 2;
}

// An entry worth trying for a sign: sub-kinds 1 to 4, and the other
// measure and goods kinds only with a qualifier.
bool IsSignEntry(uint32_t code) {
    // Code layout used here: kind in bits 0 to 3, sub-kind in 12 to 15, qualifier in 30 and 31. So
    // 0x40000001 passes by its qualifier, while 0x00000001 does not. Passing is no promise of a
    // sign, as ChooseRestrictionSign may still answer none.
    const uint32_t sub = (code >> 12) & 0xF;
    if (sub >= 1 && sub <= 4) return true;
    return (code & 0xF) <= 6 && (code >> 30) != 0;
}

MapPoint TilePointToMap(const TileGrid& g, const TilePoint& p) {
    return MapPoint{g.originX + g.unit * p.x, g.originY + g.unit * p.y};
}

// The start node of a loaded link as a map point; false when no level
// holds the link.
bool StartNodePoint(RoadNetwork& net, RoadGeometry& geo, const TileGrid& grid, uint32_t link,
                    MapPoint* out) {
    // A link index is numbered across the levels, so the level that holds it has to be found
    // first.
    const RoadNetLevel* level = net.LevelForLink(link);
    if (!level) return false;
    uint16_t start = 0, end = 0;
    if (!GetLinkEndNodes(*level, link, &start, &end)) return false;
    *out = TilePointToMap(grid, GetNodeTilePos(geo, start));
    return true;
}

void Report(MapFrame& frame, int32_t icon, const LabelRect& r, const std::string& text) {
    PlacedLabelSink* sink = frame.labelSink();
    if (!sink) return;
    // Each byte becomes one UTF-16 unit. The buffer is local, so the text pointer is good only
    // during OnPlaced.
    const std::u16string wide(text.begin(), text.end());
    sink->OnPlaced(PlacedLabelKind::kSign, icon, r, 0, wide.data(), static_cast<int32_t>(wide.size()));
}

}  // namespace

// Maps a code to its icon and, for kinds 0 to 4, to the text layout of the value. The value is
// bits 16 to 29, so at most 16383. For example 0x80640000 has kind 0, qualifier 2 and value 100,
// which gives the height sign, icon 1. DrawSign takes icon 0 as no sign.
RestrictionSign ChooseRestrictionSign(uint32_t code) {
    const uint32_t kind = code & 0xF;
    const uint32_t value = (code >> 16) & 0x3FFF;
    // Must come before the zero test below, or a kind 0 code that is no height would get icon 6
    // when its value is 0.
    if (kind == 0 && !IsHeightCode(code)) return {};
    // A measure of 0 has nothing to write, so it gets the same textless icon as kind 6.
    if (kind <= 4 && value == 0) return RestrictionSign{6, 0, 0, 0, 0, 0};
    switch (kind) {
        case 0: return RestrictionSign{1, kDimensionHeight, 13, 28, 4, 10};
        case 1: return RestrictionSign{2, kDimensionWeight, 14, 21, 5, 6};
        case 2: return RestrictionSign{3, kDimensionWeight, 10, 14, 7, 4};
        case 3: return RestrictionSign{4, kDimensionLength, 12, 28, 4, 10};
        case 4: return RestrictionSign{5, kDimensionLength, 13, 24, 6, 9};
        // Here the value selects an icon instead of being a measure; 0 and unlisted values fall to
        // icon 8.
        case 5:
            if (value == 1 || value == 23) return RestrictionSign{9, 0, 0, 0, 0, 0};
            if (value == 22) return RestrictionSign{10, 0, 0, 0, 0, 0};
            return RestrictionSign{8, 0, 0, 0, 0, 0};
        case 6: return RestrictionSign{6, 0, 0, 0, 0, 0};
        default: return {};
    }
}

// Only kind 12 has highlight icons, chosen by bits 8 to 15: 0x030C has kind 12 and 3 there, giving
// icon 14. 0 means nothing to draw.
int32_t HighlightSignIcon(uint32_t code) {
    if ((code & 0xF) != 12) return 0;
    switch ((code >> 8) & 0xFF) {
        case 2: return 15;
        case 3: return 14;
        case 6: return 12;
        case 7: return 11;
        case 8: return 17;
        case 10: return 13;
        case 11: return 16;
        default: return 0;
    }
}

// A negative font turns the values off: DrawSign then draws icons without text. The result is 1
// whatever is passed.
int RestrictionSignPainter::SetTextFont(int32_t font, uint16_t colour) {
    font_ = font;
    colour_ = colour;
    return 1;
}

void RestrictionSignPainter::Prepare() {
    // A source result of 0 means metric. Without a source metric_ keeps its value.
    if (unitSource_) metric_ = unitSource_() == 0;
}

void RestrictionSignPainter::SetSelection(int flag, const LinkRef& link, uint32_t code,
                                          uint32_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    // Clearing the flag is enough, since DrawHighlight reads the other fields only while it is
    // set.
    if (flag == 0) {
        selected_ = false;
        return;
    }
    selectedLink_ = link;
    selectedCode_ = code;
    selectedValue_ = value;
    selected_ = true;
}

// Draws one sign for the link whose start node is at p and returns whether it did. k is the sign's
// place at the node, counted from 0. Signs without an icon, too close to the top or, for the first
// place, on top of a placed label are left out.
bool RestrictionSignPainter::DrawSign(MapFrame& frame, uint32_t code, PixelPoint p, int32_t topLimit,
                                      bool metric, int k) {
    MapPainter* painter = frame.painter();
    DrawStyleSet* styles = frame.styles();
    const RestrictionSign sign = ChooseRestrictionSign(code);
    if (sign.icon == 0 || !painter || !styles) return false;

    const MapIconStyle* icon = nullptr;
    styles->GetSignIconStyle(sign.icon, &icon);
    painter->SetIconStyle(icon);
    PixelPoint anchor, size;
    // The metrics are those of the current icon style, so the style has to be set first.
    painter->GetIconMetrics(anchor, size);
    // The first sign goes left of the node and later ones right: with p.x 100 and anchor.x 12, x
    // is 88 and then 112.
    const int32_t x = k == 0 ? p.x - anchor.x : p.x + anchor.x;
    const int32_t y = p.y - anchor.y;
    if (y <= topLimit) return false;
    // The first sign takes the room of both.
    if (k == 0 && frame.HitsPlacedLabel(x - anchor.x, y - anchor.y, 2 * size.x, 2 * size.y)) return false;

    painter->DrawIcon({x, y});
    const LabelRect rect{x, y, size.x, size.y};
    frame.AddLabelRect(rect);

    std::string text;
    if (sign.valueType != 0 && font_ >= 0) {
        const int value = static_cast<int>((code >> 16) & 0x3FFF);
        FormatVehicleDimension(sign.valueType, metric ? kVehicleUnitsMetric : 0, false, (code & 0x10) != 0,
                               value, &text);
        const int32_t length = static_cast<int32_t>(text.size());
        Surface* surface = painter->surface();
        int32_t cell = sign.fontSize;
        if (surface) surface->SetFontSize(font_, cell, sign.fontSize);
        int32_t tw = 0, th = 0;
        painter->MeasureText(text.data(), length, font_, tw, th);
        // Narrower cells until the value fits its box; one pixel is the end.
        while (tw > sign.boxWidth && cell > 1 && surface) {
            --cell;
            surface->SetFontSize(font_, cell, sign.fontSize);
            painter->MeasureText(text.data(), length, font_, tw, th);
        }
        // Centred in the box: a text 20 wide in a box of 28 starts 4 pixels in.
        painter->DrawText({x + sign.boxX + (sign.boxWidth - tw) / 2, y + sign.boxY}, text.data(), length, font_,
                          colour_);
    }
    Report(frame, sign.icon, rect, text);
    return true;
}

void RestrictionSignPainter::DrawHighlight(MapFrame& frame, const ViewTransform& transform,
                                           int32_t topLimit) {
    LinkRef link;
    uint32_t code = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!selected_) return;
        link = selectedLink_;
        code = selectedCode_;
    }
    const TileGrid& grid = transform.grid;
    // Paint calls this for each loaded tile, and only the selected link's own tile gets past here,
    // with its road data loaded and the grid standing on it.
    if (link.column != grid.column || link.row != grid.row) return;
    const int32_t icon = HighlightSignIcon(code);
    if (icon == 0) return;
    MapPoint at;
    if (!StartNodePoint(*frame.layers().roadNet, *frame.layers().roadGeo, grid, link.index(), &at)) return;
    PixelPoint p;
    if (!transform.MapToScreen(at, p)) return;
    const MapIconStyle* style = nullptr;
    frame.styles()->GetSignIconStyle(icon, &style);
    MapPainter* painter = frame.painter();
    painter->SetIconStyle(style);
    PixelPoint anchor, size;
    painter->GetIconMetrics(anchor, size);
    const PixelPoint top{p.x - anchor.x, p.y - anchor.y};
    // Same top limit as for the other signs, but no test against placed labels, so the highlight
    // shows even where a sign would give way.
    if (top.y <= topLimit) return;
    painter->DrawIcon(top);
    Report(frame, icon, LabelRect{top.x, top.y, size.x, size.y}, "");
}

void RestrictionSignPainter::Paint(MapFrame& frame, ViewTransform transform, const MapPoint[4], int pass) {
    if (pass != 1 || frame.scale() > kMaxScale || frame.detailLevel() != 0) return;
    if (!HasRestrictions(frame.mapType())) return;
    RoadNetwork* net = frame.layers().roadNet;
    RoadGeometry* geo = frame.layers().roadGeo;
    DrawStyleSet* styles = frame.styles();
    if (!net || !geo || !styles || !frame.painter()) return;

    // In the tilted view signs must stay below the sky; 7 more pixels are kept free beneath it.
    const int32_t topLimit = transform.viewMode == kViewTilted ? styles->GetSkyHeight() + 7 : 0;
    const int highest = frame.scale() <= kLevelFourScale ? 4 : 3;
    // Read once, so that all signs of this paint use the same units.
    const bool metric = metric_;
    RestrictionEntry entries[kMaxEntries];

    transform.grid.SetLevel(0);
    const VisibleTileSet& tiles = frame.visibleTiles();
    for (int32_t r = tiles.firstRow; r < tiles.firstRow + tiles.rows; ++r) {
        for (int32_t c = tiles.firstColumn; c < tiles.firstColumn + tiles.columns; ++c) {
            // The rows and columns only span the set's rectangle; Contains tells which tiles in it
            // belong.
            if (!tiles.Contains(c, r)) continue;
            const auto column = static_cast<int16_t>(c);
            const auto row = static_cast<int16_t>(r);
            if (LoadRoadTile(*net, column, row, true) != 0 || LoadRoadTile(*geo, column, row, true) != 0) continue;
            transform.grid.SetTile(column, row);
            // From the highest level down: signs drawn first claim their place, and later ones
            // that hit them are dropped.
            for (int level = highest; level >= 0; --level) {
                const RoadNetLevel& reader = net->level(level);
                const uint32_t first = net->firstLink(level);
                for (uint32_t j = 0; j < net->linkCount(level); ++j) {
                    const uint32_t link = first + j;
                    if (!reader.BitF(link)) continue;
                    uint16_t start = 0, end = 0;
                    if (!GetLinkEndNodes(reader, link, &start, &end)) continue;
                    PixelPoint p;
                    if (!transform.MapToScreen(TilePointToMap(transform.grid, GetNodeTilePos(*geo, start)), p)) continue;
                    const int n = reader.GetLinkRestrictions(static_cast<uint16_t>((link & kLinkIndexMask) | kDirMask),
                                                             kMaxEntries, entries, nullptr);
                    int drawn = 0;
                    // Only signs really drawn count towards the limit, and the count is also the
                    // next sign's place, so an entry DrawSign refuses leaves its place to the next
                    // entry.
                    for (int e = 0; e < n && drawn < kSignsPerLink; ++e) {
                        if (!IsSignEntry(entries[e].code)) continue;
                        if (DrawSign(frame, entries[e].code, p, topLimit, metric, drawn)) ++drawn;
                    }
                }
            }
            DrawHighlight(frame, transform, topLimit);
        }
    }
}

}  // namespace nav
