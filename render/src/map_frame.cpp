/*
 * Holds the state of one map view and runs the drawing of a frame in its fixed order. Draw takes
 * the style lock, sets the scale, lets Setup work out the transform, visible tiles and detail
 * level, then paints from the background up to the labels, calling the layer drawer and the
 * registered overlay painters in between. The point buffers and the list of occupied rectangles
 * are shared by everything drawn in a frame. Init must come first, and the objects given to it
 * must outlive the frame.
 */
#include "nav/render/map_frame.h"

#include <algorithm>
#include <new>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/mapdb_errors.h"

namespace nav {

namespace {

// The largest point buffer a frame grows to; larger items are skipped.
constexpr int64_t kMaxPoints = int64_t{1} << 24;
// A view so far out that it spans more tiles than this per axis is cut to
// it (only a degenerate tilted view can ask for that many).
constexpr int64_t kMaxTileSpan = 1024;

// Plain division rounds towards zero, which would put -1 and 1 in the same tile; here -1 / 256
// gives -1. Exact multiples are left as they are.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Edges count as part of a rectangle, so two that merely touch overlap: one from 0 to 10 and one
// from 10 to 20 collide. The sums are 64-bit so that far-off positions cannot overflow.
bool Overlaps(const LabelRect& r, int32_t x, int32_t y, int32_t w, int32_t h) {
    const int64_t right = std::min<int64_t>(int64_t{r.x} + r.w, int64_t{x} + w);
    const int64_t bottom = std::min<int64_t>(int64_t{r.y} + r.h, int64_t{y} + h);
    return right >= std::max(r.x, x) && bottom >= std::max(r.y, y);
}

}  // namespace

// ---- Visible tiles ----------------------------------------------------------

bool VisibleTileSet::Contains(int32_t column, int32_t row) const {
    const int64_t c = int64_t{column} - firstColumn;
    const int64_t r = int64_t{row} - firstRow;
    if (c < 0 || r < 0 || c >= columns || r >= rows) return false;
    // Bits run row by row. With 10 columns, the tile two rows and three columns in is bit 23,
    // found in byte 2 at bit 7.
    const int64_t bit = r * columns + c;
    return (bits[static_cast<size_t>(bit >> 3)] >> (bit & 7)) & 1;
}

int32_t VisibleTileSet::Count() const {
    int32_t n = 0;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) n += Contains(firstColumn + c, firstRow + r) ? 1 : 0;
    return n;
}

void VisibleTileSet::FreeBits() {
    // Clearing would keep the memory, swapping with an empty vector releases it. The zero extents
    // then make Contains refuse every tile before it touches the bits.
    std::vector<uint8_t>().swap(bits);
    columns = rows = 0;
}

void VisibleTileSet::Build(int level, const MapPoint corners[4]) {
    TileGrid grid(level);
    const int64_t size = grid.tileSize;
    MapPoint lo, hi;
    QuadBounds(corners, lo, hi);
    // Floored, so the tiles left of and below the origin stay apart from tile 0.
    int64_t x0 = FloorDiv(lo.x, size), x1 = FloorDiv(hi.x, size);
    int64_t y0 = FloorDiv(lo.y, size), y1 = FloorDiv(hi.y, size);
    // Limited to 16 bits because tile numbers are later cast to that size. The upper ends are
    // never below the lower ones, so there is at least one row and one column.
    x0 = std::clamp<int64_t>(x0, INT16_MIN, INT16_MAX);
    y0 = std::clamp<int64_t>(y0, INT16_MIN, INT16_MAX);
    x1 = std::clamp<int64_t>(x1, x0, std::min<int64_t>(INT16_MAX, x0 + kMaxTileSpan - 1));
    y1 = std::clamp<int64_t>(y1, y0, std::min<int64_t>(INT16_MAX, y0 + kMaxTileSpan - 1));
    firstColumn = static_cast<int32_t>(x0);
    firstRow = static_cast<int32_t>(y0);
    columns = static_cast<int32_t>(x1 - x0 + 1);
    rows = static_cast<int32_t>(y1 - y0 + 1);
    const size_t bytes = static_cast<size_t>(columns) * static_cast<size_t>(rows) / 8 + 1;
    // The buffer only grows and is reused by later views, so the part in use has to be cleared of
    // old bits each time.
    if (bits.size() < bytes) bits.resize(bytes);
    std::fill(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(bytes), uint8_t{0});
    const MapPoint tileMin{0, 0}, tileMax{kLevel0TileSize, kLevel0TileSize};
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int64_t ox = (int64_t{firstColumn} + c) * size;
            const int64_t oy = (int64_t{firstRow} + r) * size;
            MapPoint local[4];
            // A turned or tilted view misses some tiles of its bounding box, so each is tested
            // against the real quad. Moving the corners to the tile's origin and dividing by the
            // unit lets one fixed square stand for a tile of any level.
            for (int i = 0; i < 4; ++i)
                local[i] = MapPoint{Clamp32((corners[i].x - ox) / grid.unit),
                                    Clamp32((corners[i].y - oy) / grid.unit)};
            if (QuadOverlapsRect(local, tileMin, tileMax)) {
                const int64_t bit = int64_t{r} * columns + c;
                bits[static_cast<size_t>(bit >> 3)] |= static_cast<uint8_t>(1u << (bit & 7));
            }
        }
    }
}

// ---- Frame -------------------------------------------------------------------

MapFrame::MapFrame() = default;
MapFrame::~MapFrame() = default;

int MapFrame::Init(const MapFrameLayers& layers, MapLayerDrawer* drawer, MapDb* db,
                   PoiSetList* poiSets, PoiSetList* clubPoiSets, MapPainter* painter,
                   DrawStyleSet* styles, int32_t pointCapacity, int32_t labelCapacity) {
    layers_ = layers;
    drawer_ = drawer;
    db_ = db;
    poiSets_ = poiSets;
    clubPoiSets_ = clubPoiSets;
    painter_ = painter;
    styles_ = styles;
    try {
        const size_t points = static_cast<size_t>(std::max(pointCapacity, 0));
        screenPoints_.assign(points, PixelPoint{});
        tilePoints_.assign(points, TilePoint16{});
        visibility_.assign(points, 0);
        pointCapacity_ = static_cast<int32_t>(points);
        placed_.clear();
        placed_.reserve(static_cast<size_t>(std::max(labelCapacity, 0)));
        spacing_.clear();
        spacing_.reserve(kListGrowth);
        shownNames_.clear();
        shownNames_.reserve(kListGrowth);
        ringSizes_.assign(kRingSizes, 0);
    } catch (const std::bad_alloc&) {
        return kMapErrNoMemory;
    }
    // Reserves for the largest road level in advance, so that road drawing rarely has to grow the
    // buffers.
    if (layers_.roadGeo && !ReservePoints(GetMaxLevelSize(*layers_.roadGeo) + 16))
        return kMapErrNoMemory;
    mapType_ = 0;
    ownText_ = 0;
    if (db_) {
        // Without a database or header both values stay at zero. The text flag is bit 1: flags of
        // 2 or 3 set it, 1 does not.
        if (const auto* header = static_cast<const MapHeader*>(db_->part(MapDbPartKind::kMapHeader))) {
            mapType_ = static_cast<uint8_t>(header->mapType());
            ownText_ = static_cast<uint8_t>((header->flags() >> 1) & 1);
        }
    }
    return 0;
}

// Makes room for more than n points in all three buffers and returns 0 if it cannot. Growing may
// move them, so fetch their pointers afterwards. Adding the old capacity keeps repeated growth
// rare: 1000 held and 3000 wanted give 4000, rounded down to 3072, plus the fixed growth.
int MapFrame::ReservePoints(int32_t n) {
    if (pointCapacity_ > n) return 1;
    const int64_t grown = ((int64_t{n} + pointCapacity_) & ~int64_t{1023}) + kPointGrowth;
    if (n < 0 || grown > kMaxPoints) return 0;
    try {
        const size_t size = static_cast<size_t>(grown);
        screenPoints_.resize(size);
        tilePoints_.resize(size);
        visibility_.resize(size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Raised only once all three buffers have grown; after a failure partway the old capacity
    // still holds for each.
    pointCapacity_ = static_cast<int32_t>(grown);
    return 1;
}

int MapFrame::AddLabelRect(const LabelRect& r) {
    try {
        if (placed_.size() == placed_.capacity()) placed_.reserve(placed_.size() + kLabelRectGrowth);
        placed_.push_back(r);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

bool MapFrame::HitsPlacedLabel(int32_t x, int32_t y, int32_t w, int32_t h) const {
    for (auto it = placed_.rbegin(); it != placed_.rend(); ++it)
        if (Overlaps(*it, x, y, w, h)) return true;
    return false;
}

bool MapFrame::HitsExclusion(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return exclusionOn_ && Overlaps(exclusion_, x, y, w, h);
}

void MapFrame::SetExclusion(const LabelRect& r) {
    // Setup switches the exclusion off again, so it has to be set anew during each frame, for
    // example by a painter of an early pass.
    exclusion_ = r;
    exclusionOn_ = true;
}

// Painters of a pass run in the order they were added. One painter may be added for several
// passes, and RemovePainter takes out a single matching entry per call. Neither may be called from
// within Paint, as that would change the list being walked.
int MapFrame::AddPainter(MapOverlayPainter* painter, int pass) {
    try {
        painters_.push_back(PainterEntry{pass, painter});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int MapFrame::RemovePainter(MapOverlayPainter* painter, int pass) {
    for (auto it = painters_.begin(); it != painters_.end(); ++it) {
        if (it->painter == painter && it->pass == pass) {
            painters_.erase(it);
            return 1;
        }
    }
    return 0;
}

// A negative set id turns the extra layer off. The reader is only kept as a pointer and must stay
// alive while the set is shown.
void MapFrame::SetExtraLayer(int32_t setId, PoiTileReader* reader, int8_t selector) {
    extraSet_ = setId;
    extraReader_ = reader;
    extraSelector_ = selector;
}

void MapFrame::PreparePainters() {
    for (const PainterEntry& e : painters_) e.painter->Prepare();
}

void MapFrame::RunPainters(int pass) {
    for (const PainterEntry& e : painters_) {
        if (e.pass != pass) continue;
        // Each painter gets its own copy of the corners, so changes to it do not reach the next
        // one.
        MapPoint quad[4] = {corners_[0], corners_[1], corners_[2], corners_[3]};
        e.painter->Paint(*this, transform_, quad, pass);
    }
    // Puts the grid back to the frame's detail level, which the layers drawn afterwards count on.
    transform_.grid.SetLevel(detail_);
}

int MapFrame::Setup(uint32_t scale, PixelPoint screenPoint, MapPoint mapPoint, int32_t heading,
                    uint8_t language, int32_t viewMode, int32_t depth) {
    double metric[4];
    MapToGrid(mapPoint, metric);
    ViewTransform t;
    t.Setup(viewMode, depth, screenPoint, mapPoint, heading, scale,
            painter_->GetPixelsPerMetreX(), painter_->GetPixelsPerMetreY(), metric[0], 0, 0,
            metric[3]);
    const int32_t width = painter_->GetWidth();
    const int32_t height = painter_->GetHeight();
    const int32_t top = viewMode == kViewTilted ? styles_->GetSkyHeight() : 0;
    const PixelPoint pixels[4] = {{0, top}, {width, top}, {width, height}, {0, height}};
    // The tilted view has no ground above the horizon, so its upper corners are taken at the sky's
    // lower edge.
    for (int i = 0; i < 4; ++i) corners_[i] = t.ScreenToMap(pixels[i]);
    // The scale must already be set in the styles. The detail level comes next because both the
    // grid and the visible tiles are built from it.
    scaleLevel_ = styles_->currentLevel();
    detail_ = static_cast<uint8_t>(styles_->DetailOfLevel(scaleLevel_));
    scale_ = scale;
    heading_ = heading;
    language_ = language;
    transform_ = t;
    transform_.grid.SetLevel(detail_);
    tiles_.Build(detail_, corners_);
    // Rectangles and names of the previous frame would block the new one. The saved road labels
    // are kept, since a frame without new labels draws them again.
    placed_.clear();
    spacing_.clear();
    shownNames_.clear();
    exclusionOn_ = false;
    return 0;
}

int MapFrame::Draw(uint32_t scale, PixelPoint screenPoint, MapPoint mapPoint, int32_t heading,
                   uint8_t language, int32_t viewMode, int32_t depth, uint8_t layers,
                   int8_t newLabels) {
    if (!painter_ || !styles_) return 0;
    // Screens change styles and the scale under this lock: the frame keeps
    // what it started with.
    std::unique_lock<std::mutex> hold = styles_->FrameLock();
    // The lock is already held, so SetScale is called directly; ChangeScale would try to take it a
    // second time.
    if (!styles_->SetScale(scale) || !painter_->BeginFrame()) return 0;
    const int err = Setup(scale, screenPoint, mapPoint, heading, language, viewMode, depth);
    if (err != 0) {
        painter_->ResetClip();
        return err;
    }
    // A frame can be drawn in one go or as a quick and a rest part. Drawn in one go, the areas
    // come between background and roads.
    const bool quick = layers == kLayersAll || layers == kLayersQuick;
    const bool rest = layers == kLayersAll || layers == kLayersRest;
    if (quick) {
        const MapFillStyle* background = nullptr;
        styles_->GetBackgroundStyle(&background);
        painter_->SetBackgroundStyle(background);
        painter_->FillBackground();
        RunPainters(0);
    }
    if (rest && drawer_) drawer_->DrawAreasAndLines(*this);
    if (quick && drawer_) drawer_->DrawRoads(*this);
    if (rest) RunPainters(1);
    // The sky comes after the ground and covers whatever reached above the horizon, but before
    // labels and icons, which stay visible on top.
    if (viewMode == kViewTilted) {
        const MapSkyStyle* sky = nullptr;
        styles_->GetSkyStyle(&sky);
        painter_->SetSkyStyle(sky);
        painter_->DrawSky(styles_->GetSkyHeight());
    }
    if (rest) {
        // The order sets the priority for space: place labels, then icons, then the overlay
        // painters, and road labels in what is left.
        if (labelsOn_) DrawPlaceLabels();
        if (drawer_) drawer_->DrawPointLayers(*this);
        RunPainters(2);
        // Road labels: placed anew, or those of the last placing put back.
        if (labelsOn_ && newLabels) {
            saved_.clear();
            savedText_.clear();
            PlaceRoadLabels();
        } else if (labelsOn_) {
            DrawSavedLabels();
        }
    }
    painter_->ResetClip();
    lastLayers_ = layers;
    return 0;
}

}  // namespace nav
