// One map frame: its view transform, the tiles it covers, and the fixed
// order in which background, areas and lines, roads, the sky, point
// layers and the overlay painters are drawn; and what those drawing steps
// share (point buffers, placed and exclusion rectangles, shown names).
//
// The map layers themselves are drawn by a MapLayerDrawer that reads the
// display layers and the road network; overlay painters (route line,
// markers, warnings) draw in their passes through the frame's painter.
//
// Threads: only the render thread draws; the painter list and the extra
// layer change only while the renderer is idle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nav/mapdb/link_names.h"
#include "nav/mapdb/map_point.h"
#include "nav/render/draw_styles.h"
#include "nav/render/map_painter.h"
#include "nav/render/view_transform.h"

namespace nav {

class MapDb;
class TileIndex;
class RoadNetwork;
class RoadGeometry;
class LinkNameLayer;
class RoadNameLayer;
namespace search {
class NameTable;
}
class PoiSetList;
// The display layers (areas, lines and symbols; coarse roads).
class BaseMapLayer;
class RoadDrawLayer;
// The search side's point layers; none of them exists before a search
// index is present, so frames draw without them.
namespace search {
class FeatureTileSet;
class PoiTileReader;
}  // namespace search
using search::FeatureTileSet;
using search::PoiTileReader;
// A POI set's icon (nav/mapdb/poi_sets.h).
struct PoiIcon;

class MapFrame;

// Layer selections of a request.
inline constexpr uint8_t kLayersAll = 0;
inline constexpr uint8_t kLayersQuick = 1;  // background, pass-0 painters, roads
inline constexpr uint8_t kLayersRest = 2;   // areas, lines, pass 1 and 2, labels, points

// Feature kinds of the point layers.
inline constexpr int kFeatureKinds = 3;  // kinds 0, 2 and 7
// The slots of the frame's feature sets by kind.
inline constexpr int kFeatureSlotKind0 = 0;
inline constexpr int kFeatureSlotKind2 = 1;
inline constexpr int kFeatureSlotKind7 = 2;

// Everything drawn over the map by others.
class MapOverlayPainter {
public:
    virtual ~MapOverlayPainter() = default;
    // On the requesting thread while the renderer is idle, before each
    // frame: the painter copies what that thread may change during the
    // frame.
    virtual void Prepare() {}
    // `transform` and `corners` are the painter's own copies.
    virtual void Paint(MapFrame& frame, ViewTransform transform, const MapPoint corners[4],
                       int pass) = 0;
};

struct MapFrameLayers;

// The steps that put the map layers on a frame, in the frame's order, and
// the display layers they read: the renderer owns one drawer, opens it
// with the map and hands the layers it opened to the frame.
class MapLayerDrawer {
public:
    virtual ~MapLayerDrawer() = default;
    // Opens the display layers on the map and enters them in `layers`
    // (the road views and tile index are already there): 0 or the first
    // layer's error (-101, -104, -105).
    virtual int Open(MapDb& db, MapFrameLayers& layers) = 0;
    virtual void DrawAreasAndLines(MapFrame& frame) = 0;
    virtual void DrawRoads(MapFrame& frame) = 0;
    virtual void DrawPointLayers(MapFrame& frame) = 0;
};

// The map layers a frame reads; not owned. Display layers, road network
// and geometry are what a map needs; the rest may be null.
struct MapFrameLayers {
    BaseMapLayer* baseMap = nullptr;
    RoadNetwork* roadNet = nullptr;
    RoadGeometry* roadGeo = nullptr;
    LinkNameLayer* linkNames = nullptr;
    RoadDrawLayer* roadDraw = nullptr;
    RoadNameLayer* roadNames = nullptr;
    search::NameTable* nameTable = nullptr;
    FeatureTileSet* features[kFeatureKinds] = {nullptr, nullptr, nullptr};
};

struct LabelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

// A road label kept with its map position for quick redraws.
struct SavedLabel {
    int16_t x = 0;  // label point in units of the tile's grid
    int16_t y = 0;
    int32_t angle = 0;
    int32_t textOffset = 0;  // characters into the saved-text pool
    uint8_t length = 0;
    uint8_t kind = 0;
    int16_t column = 0;
    int16_t row = 0;
};

// What a placed label is, for those who watch the placing.
enum class PlacedLabelKind { kPlace, kRoad, kMajor, kShield, kOverview, kFlag, kSign, kCamera, kMarker };

// Told of every label, shield or icon item a frame draws (tools, tests).
class PlacedLabelSink {
public:
    virtual ~PlacedLabelSink() = default;
    virtual void OnPlaced(PlacedLabelKind kind, int32_t labelClass, const LabelRect& rect, int32_t angle,
                          const char16_t* text, int32_t length) = 0;
};

// The bounding rectangle of four corners (x0, y0 .. x3, y3), both sizes
// counting the last pixel.
LabelRect QuadToRect(const int32_t corners[8]);

// The tiles of one level that a view quadrilateral covers.
struct VisibleTileSet {
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<uint8_t> bits;  // grows, never shrinks

    bool Contains(int32_t column, int32_t row) const;
    // Marks the tiles of `level` whose square the quadrilateral overlaps
    // or touches. Tile indices are floored, so negative coordinates fall
    // into negative tiles.
    void Build(int level, const MapPoint corners[4]);
    void FreeBits();
    // Tiles marked.
    int32_t Count() const;
};

class MapFrame {
public:
    static constexpr int32_t kPointGrowth = 1024;
    static constexpr int32_t kLabelRectGrowth = 1024;
    static constexpr int32_t kListGrowth = 50;
    static constexpr int32_t kRingSizes = 256;

    MapFrame();
    ~MapFrame();
    MapFrame(const MapFrame&) = delete;
    MapFrame& operator=(const MapFrame&) = delete;

    // 0, or -104 when a buffer cannot be allocated. The drawer may be
    // null (frames then show background, sky and painters only).
    int Init(const MapFrameLayers& layers, MapLayerDrawer* drawer, MapDb* db,
             PoiSetList* poiSets, PoiSetList* clubPoiSets, MapPainter* painter,
             DrawStyleSet* styles, int32_t pointCapacity, int32_t labelCapacity);

    // 0 (also when the styles or the painter refused the frame).
    int Draw(uint32_t scale, PixelPoint screenPoint, MapPoint mapPoint, int32_t heading,
             uint8_t language, int32_t viewMode, int32_t depth, uint8_t layers,
             int8_t newLabels);
    // The transform, visible corners and tiles of a frame, and its lists emptied.
    int Setup(uint32_t scale, PixelPoint screenPoint, MapPoint mapPoint, int32_t heading,
              uint8_t language, int32_t viewMode, int32_t depth);

    // 1; 0 when the list cannot grow.
    int AddPainter(MapOverlayPainter* painter, int pass);
    // 1 after removing the first entry with that painter and pass, else 0.
    int RemovePainter(MapOverlayPainter* painter, int pass);
    // Every painter's Prepare, on the thread that asks for the frame.
    void PreparePainters();
    int32_t painterCount() const { return static_cast<int32_t>(painters_.size()); }
    void SetExtraLayer(int32_t setId, PoiTileReader* reader, int8_t selector);
    // The picture the extra layer's points are drawn with (not owned; null:
    // the points are not drawn). Changes only while the renderer is idle.
    void SetExtraIcon(const PoiIcon* icon) { extraIcon_ = icon; }
    void SetPainter(MapPainter* painter) { painter_ = painter; }

    // 1 when the point buffers hold more than n entries or could grow to
    // it; 0 when memory runs out (old size and contents kept).
    int ReservePoints(int32_t n);
    int AddLabelRect(const LabelRect& r);
    // Touching edges count as hits.
    bool HitsPlacedLabel(int32_t x, int32_t y, int32_t w, int32_t h) const;
    bool HitsExclusion(int32_t x, int32_t y, int32_t w, int32_t h) const;
    void SetExclusion(const LabelRect& r);

    // ---- What the drawing steps and painters share ----------------------
    const MapFrameLayers& layers() const { return layers_; }
    MapDb* db() const { return db_; }
    MapPainter* painter() const { return painter_; }
    DrawStyleSet* styles() const { return styles_; }
    ViewTransform& transform() { return transform_; }
    const ViewTransform& transform() const { return transform_; }
    const MapPoint* corners() const { return corners_; }
    const VisibleTileSet& visibleTiles() const { return tiles_; }
    uint32_t scale() const { return scale_; }
    int32_t heading() const { return heading_; }
    uint8_t language() const { return language_; }
    // The scale level the frame was set up with; its road styles.
    int scaleLevel() const { return scaleLevel_; }
    uint8_t detailLevel() const { return detail_; }
    uint8_t lastLayers() const { return lastLayers_; }
    uint8_t mapType() const { return mapType_; }
    uint8_t ownText() const { return ownText_; }
    int8_t shieldOption() const { return shieldOption_; }
    void SetShieldOption(int8_t on) { shieldOption_ = on; }
    int32_t extraSetId() const { return extraSet_; }
    PoiTileReader* extraReader() const { return extraReader_; }
    int8_t extraSelector() const { return extraSelector_; }
    const PoiIcon* extraIcon() const { return extraIcon_; }
    PoiSetList* poiSets() const { return poiSets_; }
    PoiSetList* clubPoiSets() const { return clubPoiSets_; }

    int32_t pointCapacity() const { return pointCapacity_; }
    PixelPoint* screenPoints() { return screenPoints_.data(); }
    TilePoint16* tilePoints() { return tilePoints_.data(); }
    uint8_t* visibility() { return visibility_.data(); }
    uint16_t* ringSizes() { return ringSizes_.data(); }
    PixelPoint& iconAnchor() { return iconAnchor_; }
    PixelPoint& iconSize() { return iconSize_; }
    const std::vector<LabelRect>& placedRects() const { return placed_; }
    std::vector<LabelRect>& spacingRects() { return spacing_; }
    std::vector<int32_t>& shownNames() { return shownNames_; }
    bool exclusionSet() const { return exclusionOn_; }
    const LabelRect& exclusion() const { return exclusion_; }

    // Calls the painters of a pass in registration order, then puts the
    // transform's grid back at the detail level.
    void RunPainters(int pass);

    // ---- Labels ------------------------------------------------------------
    // Place names of classes 1 to 7, the first placed winning.
    void DrawPlaceLabels();
    // Road names, shields and coarse-layer labels placed anew.
    void PlaceRoadLabels();
    // Readies the tile's roads and link names for placing labels, the
    // grid on it; false for a tile to skip (missing layers or data, wholly
    // in the sky). top: the row road labels keep below.
    bool OpenRoadNameTile(int32_t column, int32_t row, int32_t* top);
    void PlaceRoadNames(int32_t column, int32_t row, int level, bool major);
    void PlaceRoadShields(int32_t column, int32_t row, int level);
    void PlaceOverviewLabels(int32_t column, int32_t row);
    // The labels saved by earlier frames, at their map positions.
    void DrawSavedLabels();
    // The length drawn, or 0 when the label found no room.
    int32_t DrawRoadLabel(PixelPoint anchor, int32_t angle, int32_t length, const char16_t* text,
                          int32_t kind, bool force);
    // Among the current link's names: the index of the one to show, -1 for none.
    int ChooseName(bool major, bool shield);
    // The current name record's text into the label text; its length, 0
    // when the buffer cannot grow.
    int32_t ComposeRoadName(bool keepCase);
    void SaveLabel(TilePoint16 point, int32_t angle, int32_t length, const char16_t* text, int32_t kind,
                   int32_t column, int32_t row);
    // False only when memory runs out.
    bool RememberName(int32_t id);
    bool IsNameShown(int32_t id) const;
    bool HitsSpacing(int32_t x, int32_t y, int32_t w, int32_t h) const;
    bool AddSpacingRect(const LabelRect& r);
    bool InSkyMargin(const LabelRect& r) const;
    bool IsFreeShield(int32_t kind) const;
    bool ReserveText(int32_t n);

    const std::vector<SavedLabel>& savedLabels() const { return saved_; }
    const std::u16string& labelText() const { return text_; }
    void SetLabelSink(PlacedLabelSink* sink) { sink_ = sink; }
    // Frames without labels (tools comparing the map layers alone).
    void SetLabelsOn(bool on) { labelsOn_ = on; }
    PlacedLabelSink* labelSink() const { return sink_; }
    // Tests and tools reading a map without a header.
    void SetMapType(uint8_t type) { mapType_ = type; }

private:
    struct PainterEntry {
        int pass;
        MapOverlayPainter* painter;
    };

    MapFrameLayers layers_;
    MapLayerDrawer* drawer_ = nullptr;
    int32_t extraSet_ = -1;
    PoiTileReader* extraReader_ = nullptr;
    int8_t extraSelector_ = 0;
    const PoiIcon* extraIcon_ = nullptr;
    PoiSetList* poiSets_ = nullptr;
    PoiSetList* clubPoiSets_ = nullptr;
    std::vector<PainterEntry> painters_;
    MapPainter* painter_ = nullptr;
    DrawStyleSet* styles_ = nullptr;
    uint8_t lastLayers_ = 0;
    int8_t shieldOption_ = 1;
    uint32_t scale_ = 0;
    int32_t heading_ = 0;
    MapPoint corners_[4];
    uint8_t language_ = 0;
    ViewTransform transform_;
    uint8_t mapType_ = 0;
    uint8_t ownText_ = 0;
    std::vector<LabelRect> placed_;
    std::vector<LabelRect> spacing_;
    std::vector<int32_t> shownNames_;
    bool exclusionOn_ = false;
    LabelRect exclusion_;
    int32_t pointCapacity_ = 0;
    std::vector<PixelPoint> screenPoints_;
    std::vector<TilePoint16> tilePoints_;
    std::vector<uint8_t> visibility_;
    int scaleLevel_ = 0;
    uint8_t detail_ = 0;
    VisibleTileSet tiles_;
    std::vector<uint16_t> ringSizes_;
    PixelPoint iconAnchor_;
    PixelPoint iconSize_;
    MapDb* db_ = nullptr;
    // Labels: the names of the link in hand, the composed text, what the
    // tilted and coarse frames saved, and who watches.
    std::vector<LinkName> names_;
    int32_t nameCount_ = 0;
    std::u16string text_;
    std::vector<SavedLabel> saved_;
    std::u16string savedText_;
    PlacedLabelSink* sink_ = nullptr;
    bool labelsOn_ = true;
    PlacedLabelKind placing_ = PlacedLabelKind::kRoad;
    int32_t placingClass_ = 0;
};

}  // namespace nav
