// The text of a frame: place names, road names along the roads, road
// numbers in shields and the coarse road layer's labels. The first label
// placed in a spot wins, so the order of the steps sets the priorities;
// road labels of the tilted view and of the coarse layer are saved with
// their map position for quick redraws.
#include <algorithm>
#include <new>

#include "nav/mapdb/geodesy.h"
#include "nav/mapdb/level_tile_view.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_header.h"
#include "nav/mapdb/road_net_level.h"
#include "nav/render/draw_layers.h"
#include "nav/render/map_frame.h"
#include "nav/search/name_table.h"
#include "nav/text/text.h"
#include "tile_points.h"

namespace nav {

namespace {

// Half the side of the box an anchor needs around it.
constexpr int32_t kAnchorHalf = 16;
// Link names read per link; more are ignored.
constexpr int kMaxNames = 32;
// The longest label text kept (saved labels store an 8-bit length).
constexpr int32_t kMaxLabelText = 255;
// Place names read through the name table.
constexpr int kMaxPlaceName = 256;
// The place classes drawn, first wins.
constexpr int kPlaceClasses = 7;
// Languages whose maps carry a street's name in several scripts.
constexpr uint8_t kLanguagesWithVariants[2] = {6, 16};

// A name counts for the major and street searches of ChooseName when flag3 is set and label is
// zero. The shield search tests label alone, so a number without flag3 can still be chosen there.
bool Usable(const LinkName& n) { return n.flag3 != 0 && n.label == 0; }
bool HasId(const LinkName& n) { return n.id != kNoNameId; }

// Grows the box by m on each side: a 10 by 10 box at (5, 5) with m = 3 becomes 16 by 16 at (2, 2).
LabelRect Widened(const LabelRect& r, int32_t m) { return LabelRect{r.x - m, r.y - m, r.w + 2 * m, r.h + 2 * m}; }

// The coarse layer's own texts of type-2 maps come in two bands of code
// pages, each placed in its own pass; every other code page goes with the
// first band, so that each label is placed once.
int OwnTextPass(uint8_t codePage) {
    // Code page 12 or 70 gives pass 1, code page 1 gives pass 0. The result is never 2, which
    // leaves the third pass of PlaceOverviewLabels to labels that refer to a name record.
    if ((codePage >= 11 && codePage <= 18) || (codePage >= 61 && codePage <= 80)) return 1;
    return 0;
}

// A small letter among the characters: the scripts the case folding knows
// (Latin, Latin-1, Latin Extended-A, Greek and Cyrillic).
bool HasSmallLetter(const char16_t* s, int n) {
    // A count of zero or less skips the loop and gives false. ComposeRoadName relies on this when
    // a part has one character or none, as it passes the count less one.
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // 0xF7 is the division sign, which sits in the middle of the small letters of Latin-1. In
        // Latin Extended-A a capital is mostly followed by its small form, so a character counts
        // as small when it folds to itself and the one before it folds to it: 0x101 passes because
        // 0x100 folds to it, while 0x100 itself fails.
        if ((c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
            (c >= 0x100 && c <= 0x17F && ToLowerCodePoint(c) == c && ToLowerCodePoint(c - 1) == c) ||
            (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F)) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Takes four corners stored as x, y pairs and returns the upright box around them. Both outermost
// pixels belong to the box, hence the + 1: corners reaching from x = 10 to x = 14 give a width of
// 5.
LabelRect QuadToRect(const int32_t corners[8]) {
    int32_t x0 = corners[0], x1 = corners[0], y0 = corners[1], y1 = corners[1];
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[2 * i]);
        x1 = std::max(x1, corners[2 * i]);
        y0 = std::min(y0, corners[2 * i + 1]);
        y1 = std::max(y1, corners[2 * i + 1]);
    }
    return LabelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// ---- Frame lists ---------------------------------------------------------------

bool MapFrame::HitsSpacing(int32_t x, int32_t y, int32_t w, int32_t h) const {
    // The sums are made in 64 bits so that a box near the end of the int32_t range can't overflow.
    // Boxes that merely touch count as a hit: a stored box with x = 0 and w = 10 meets one
    // starting at x = 10, if their rows meet too.
    for (const LabelRect& r : spacing_) {
        const int64_t right = std::min<int64_t>(int64_t{r.x} + r.w, int64_t{x} + w);
        const int64_t bottom = std::min<int64_t>(int64_t{r.y} + r.h, int64_t{y} + h);
        if (right >= std::max(r.x, x) && bottom >= std::max(r.y, y)) return true;
    }
    return false;
}

// Grows the list in steps of kListGrowth and turns a failed allocation into false, so that
// DrawRoadLabel can leave out a label whose spacing can't be recorded.
bool MapFrame::AddSpacingRect(const LabelRect& r) {
    try {
        if (spacing_.size() == spacing_.capacity()) spacing_.reserve(spacing_.size() + kListGrowth);
        spacing_.push_back(r);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Applies to the tilted view alone and looks at the top edge of the box. With a sky height of 100,
// a box starting at row 115 is refused and one starting at 116 is accepted.
bool MapFrame::InSkyMargin(const LabelRect& r) const {
    return Tilted(*this) && styles_ && r.y <= styles_->GetSkyHeight() + 15;
}

// Labels for which this holds neither test nor claim room among the placed labels and the spacing
// boxes in DrawRoadLabel. The exclusion areas and the sky margin still apply to them.
bool MapFrame::IsFreeShield(int32_t kind) const {
    return shieldOption_ == 1 && (mapType_ == 1 || mapType_ == 4) && kind == 2;
}

// The buffer grows but never shrinks, and growing keeps the characters already written, which
// ComposeRoadName needs as it adds part after part. Growing may move the buffer, so a pointer into
// text_ has to be taken after this call.
bool MapFrame::ReserveText(int32_t n) {
    if (n < 0) return false;
    try {
        if (text_.size() < static_cast<size_t>(n)) text_.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool MapFrame::IsNameShown(int32_t id) const {
    return std::find(shownNames_.begin(), shownNames_.end(), id) != shownNames_.end();
}

// A name already in the list is a success and isn't added twice, so false means that memory ran
// out.
bool MapFrame::RememberName(int32_t id) {
    if (IsNameShown(id)) return true;
    try {
        if (shownNames_.size() == shownNames_.capacity()) shownNames_.reserve(shownNames_.size() + kListGrowth);
        shownNames_.push_back(id);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---- Drawing one road label ------------------------------------------------------

int32_t MapFrame::DrawRoadLabel(PixelPoint anchor, int32_t angle, int32_t length, const char16_t* text,
                                int32_t kind, bool force) {
    // The result is the length when the label was drawn and 0 when it was refused for whatever
    // reason. Callers set placing_ and placingClass_ beforehand, because both are handed to the
    // sink at the end.
    if (length <= 0 || !painter_ || !styles_) return 0;
    const MapLabelFrame* frameStyle = nullptr;
    const MapTextStyle* textStyle = nullptr;
    styles_->GetRoadLabelStyle(kind, &frameStyle, &textStyle);
    painter_->SetTextStyle(textStyle);
    const bool free = IsFreeShield(kind);
    LabelRect rect;
    // The style decides the kind of drawing: with a frame style the text is drawn framed and angle
    // isn't used for drawing; without one the text is turned by angle.
    if (frameStyle) {
        painter_->SetLabelFrameStyle(frameStyle);
        painter_->MeasureFramedLabel(anchor, text, length, rect.x, rect.y, rect.w, rect.h);
        // The spacing box keeps framed labels apart from each other beyond their own boxes. At
        // level 0 it reaches 30 pixels out on each side, so a 40 by 20 label reserves 100 by 80;
        // on the coarse levels it reaches 3 pixels.
        const LabelRect spacing = Widened(rect, detail_ == 0 ? 30 : 3);
        if (InSkyMargin(spacing)) return 0;
        // Framed labels of every map and level claim their box, so the
        // numbers of the coarse layer keep off place names and each other.
        if (HitsExclusion(rect.x, rect.y, rect.w, rect.h)) return 0;
        if (!free) {
            // force overrides other labels and spacing but not the sky margin or the exclusion
            // areas tested above. A forced label still claims its boxes below, so that later
            // labels keep off it.
            const bool taken = HitsPlacedLabel(rect.x, rect.y, rect.w, rect.h) ||
                               HitsSpacing(spacing.x, spacing.y, spacing.w, spacing.h);
            if (taken && !force) return 0;
            // Room is claimed before drawing: a label that can't be recorded isn't drawn, since
            // later labels would not know of it.
            if (!AddLabelRect(rect) || !AddSpacingRect(spacing)) return 0;
        }
        painter_->DrawFramedLabel(anchor, text, length, length <= 2 ? 1 : length <= 4 ? 2 : 3);
    } else {
        PixelPoint origin;
        int32_t corners[8];
        painter_->MeasureLabelText(anchor, text, length, angle, origin, corners);
        // The box stands upright around the turned text, so a slanted label claims more room than
        // its letters cover.
        rect = QuadToRect(corners);
        if (InSkyMargin(rect) || HitsExclusion(rect.x, rect.y, rect.w, rect.h)) return 0;
        if (!free) {
            if (!force && HitsPlacedLabel(rect.x, rect.y, rect.w, rect.h)) return 0;
            if (!AddLabelRect(rect)) return 0;
        }
        painter_->DrawLabelText(origin, text, length, angle);
    }
    // Reached only after the label was drawn, so the sink hears nothing of refused labels.
    if (sink_) sink_->OnPlaced(placing_, placingClass_, rect, angle, text, length);
    return length;
}

// ---- Names ---------------------------------------------------------------------

int MapFrame::ChooseName(bool major, bool shield) {
    // Returns an index into names_, or -1 for none. It works on the names_ and nameCount_ that the
    // caller has just filled for one link, in one of three ways: a road number for a shield, a
    // major name, or a street name.
    RoadNameLayer* records = layers_.roadNames;
    if (!records) return -1;
    // Reading moves the shared record reader. Each successful return leaves it on the chosen name,
    // because ComposeRoadName and the callers' nameClass() take the current record without being
    // told which one it is.
    auto read = [&](int i) { return records->ReadAt(names_[static_cast<size_t>(i)].id) == 0; };
    if (shield) {
        for (int i = 0; i < nameCount_; ++i) {
            const LinkName& n = names_[static_cast<size_t>(i)];
            if (n.kind != 2 || n.label != 0 || !HasId(n)) continue;
            // The class belongs to the record, so the read has to come first; a failed read moves
            // on to the next name.
            if (read(i) && IsNameClass2(*records)) return i;
        }
        return -1;
    }
    if (major) {
        for (int i = 0; i < nameCount_; ++i) {
            const LinkName& n = names_[static_cast<size_t>(i)];
            // HasId comes before the read, so that kNoNameId is never looked up.
            if (n.kind == 1 && Usable(n) && HasId(n) && read(i)) return i;
        }
        return -1;
    }
    // A street's name is shown once per frame.
    for (int i = 0; i < nameCount_; ++i) {
        const LinkName& n = names_[static_cast<size_t>(i)];
        // One name already shown rules out the whole link, even if its other names are new: for a
        // link with the ids 12 and 40, having shown 12 gives -1 and 40 isn't tried.
        if (n.kind == 0 && Usable(n) && HasId(n) && IsNameShown(static_cast<int32_t>(n.id))) return -1;
    }
    // The order of the tests matters: the class tests look at the record that read(i) has just
    // fetched.
    auto ordinary = [&](int i) {
        const LinkName& n = names_[static_cast<size_t>(i)];
        return n.kind == 0 && Usable(n) && HasId(n) && read(i) && !IsNameClass3(*records) && !IsNameClass2(*records);
    };
    int first = -1;
    for (int i = 0; i < nameCount_ && first < 0; ++i)
        if (ordinary(i)) first = i;
    if (first < 0) return -1;
    const bool variants = language_ == kLanguagesWithVariants[0] || language_ == kLanguagesWithVariants[1];
    // Without a header languageOf gives 0, which equals neither language with variants, so the
    // choice falls back to the first ordinary name.
    const MapHeader* header =
        db_ ? static_cast<const MapHeader*>(db_->part(MapDbPartKind::kMapHeader)) : nullptr;
    auto languageOf = [&]() { return header ? header->CodeProperty(records->codePage()) : 0; };
    // The first name is kept when nothing follows it, when the language has no script variants, or
    // when its code page already belongs to the map's language. The reader still stands on it
    // here.
    if (first == nameCount_ - 1 || !variants || languageOf() == language_) return first;
    for (int i = first + 1; i < nameCount_; ++i)
        if (ordinary(i) && languageOf() == language_) return i;
    // The search above has moved the reader to other records, so the first name must be read again
    // before it is returned.
    return read(first) ? first : -1;
}

int32_t MapFrame::ComposeRoadName(bool keepCase) {
    RoadNameLayer* records = layers_.roadNames;
    // Builds the label in text_ from the record that ChooseName left current and returns its
    // length; 0 means that there is nothing to draw.
    if (!records || !records->hasRecord()) return 0;
    const int total = records->length();
    // At most five parts arise: prefix, the character after it, core, the character before the
    // suffix, and suffix.
    struct Part {
        int start;
        int count;
    } parts[5];
    int partCount = 0;
    // The low six bits hold the prefix length, and bit 0x40 says that the character after it is
    // left out. A byte of 0x05 gives the parts {0, 5} and {5, 1}, while 0x45 gives {0, 5} alone.
    const int prefix = records->prefixByte() & 0x3F;
    if (prefix > 0) {
        parts[partCount++] = {0, prefix};
        if (!(records->prefixByte() & 0x40)) parts[partCount++] = {prefix, 1};
    }
    int coreStart = 0;
    const int core = records->GetCoreLength(&coreStart);
    if (core > 0) parts[partCount++] = {coreStart, core};
    bool suffixFirst = false;
    int suffixStart = 0;
    const int suffix = records->GetSuffixInfo(&suffixFirst, &suffixStart);
    if (suffix > 0) {
        // The character just before the suffix is taken along as the separator: a suffix of 2 at
        // position 12 gives {11, 1} and {12, 2}. The test for a start above 0 avoids a position of
        // -1.
        if (!suffixFirst && suffixStart > 0) parts[partCount++] = {suffixStart - 1, 1};
        parts[partCount++] = {suffixStart, suffix};
    }
    int32_t length = 0;
    for (int p = 0; p < partCount; ++p) {
        // Start and count come from the record and are cut to its length: with a total of 10, a
        // part at 8 with a count of 5 keeps 2 characters.
        const int start = std::clamp(parts[p].start, 0, total);
        const int count = std::clamp(parts[p].count, 0, total - start);
        // A part that would pass the limit is dropped whole rather than cut, and a shorter one
        // after it may still fit: after 250 characters a part of 10 is skipped, but one of 3 is
        // added.
        if (count == 0 || length + count > kMaxLabelText) continue;
        if (!ReserveText(length + count)) return 0;
        char16_t* out = text_.data() + length;
        const int got = records->GetNameText(start, count, out);
        // Names stored in capitals read better with the rest of each part
        // in lower case; names already in mixed case keep theirs.
        if (!keepCase && !HasSmallLetter(out + 1, got - 1)) {
            // The first character of the part stays as it is: "MAIN" becomes "Main", while "McKay"
            // is left alone because a small letter follows its first one.
            for (int i = 1; i < got; ++i) out[i] = static_cast<char16_t>(ToLowerCodePoint(out[i]));
        }
        // Advances by what was really delivered, which leaves no gap if the reader returns fewer
        // characters than asked for.
        length += got;
    }
    return length;
}

// ---- Place names ----------------------------------------------------------------

void MapFrame::DrawPlaceLabels() {
    BaseMapLayer* layer = layers_.baseMap;
    if (!layer || !painter_ || !styles_) return;
    const MapTextDecoder decoder(db_);
    const int32_t width = painter_->GetWidth();
    const int32_t height = painter_->GetHeight();
    // This line style is for the small mark drawn below each name on type-2 maps.
    if (mapType_ == 2) {
        const MapLineStyle* line = nullptr;
        styles_->GetLineStyle(99, &line);
        painter_->SetLineStyle(line);
    }
    std::u16string name;
    // The class is the outermost loop: class 1 is placed across all tiles before class 2 gets its
    // turn, so a lesser place in an early tile can't take the room of a greater one in a later
    // tile. The price is that each tile is selected again for each class.
    for (int a = 1; a <= kPlaceClasses; ++a) {
        const MapTextStyle* style = nullptr;
        styles_->GetPlaceLabelStyle(a, &style);
        painter_->SetTextStyle(style);
        // Names of class 1 claim just their text box, the other classes 3 pixels more on each
        // side.
        const int32_t m = a == 1 ? 0 : 3;
        for (int32_t r = tiles_.firstRow; r < tiles_.firstRow + tiles_.rows; ++r) {
            for (int32_t c = tiles_.firstColumn; c < tiles_.firstColumn + tiles_.columns; ++c) {
                if (!tiles_.Contains(c, r) || layer->SelectTile(c, r, detail_) != 0) continue;
                // Record positions are relative to their tile, so the grid has to stand on this
                // tile before ToMap is called.
                transform_.grid.SetTile(static_cast<int16_t>(c), static_cast<int16_t>(r));
                PlaceLabelRecord rec;
                // restart is true for the first call only, which begins the tile's records anew
                // for each class.
                for (bool restart = true; layer->NextPlaceLabel(&rec, restart); restart = false) {
                    if (rec.labelClass != a) continue;
                    name.clear();
                    if (rec.isNameRef) {
                        if (!layers_.nameTable ||
                            layers_.nameTable->ReadName(rec.nameId, language_, kMaxPlaceName, &name) <= 0) {
                            continue;
                        }
                    } else {
                        // The decoder wants a count of characters, not bytes: 12 bytes at a width
                        // of 2 are 6 characters.
                        name = decoder.DecodeString(std::span<const uint8_t>(rec.text, rec.textLength),
                                                    static_cast<size_t>(rec.textLength) / decoder.width(),
                                                    rec.codePage);
                    }
                    if (name.empty()) continue;
                    PixelPoint p;
                    if (!transform_.MapToScreen(ToMap(transform_.grid, rec.point.x, rec.point.y), p)) continue;
                    // The small box around the anchor is tested first because it needs no text
                    // measuring. It must lie wholly inside the picture, so an anchor closer than
                    // 16 pixels to the left or top edge is refused; the full text box is tested
                    // further down.
                    const LabelRect box{p.x - kAnchorHalf, p.y - kAnchorHalf, 2 * kAnchorHalf, 2 * kAnchorHalf};
                    if (box.x < 0 || p.x + kAnchorHalf > width || box.y < 0 || p.y + kAnchorHalf > height) continue;
                    if (HitsExclusion(box.x, box.y, box.w, box.h) || HitsPlacedLabel(box.x, box.y, box.w, box.h))
                        continue;
                    if (mapType_ == 2 && InSkyMargin(box)) continue;
                    const int32_t length = static_cast<int32_t>(std::min<size_t>(name.size(), kMaxLabelText));
                    PixelPoint origin;
                    int32_t corners[8];
                    painter_->MeasureLabelText(p, name.data(), length, 0, origin, corners);
                    const LabelRect rect = Widened(QuadToRect(corners), m);
                    if (HitsExclusion(rect.x, rect.y, rect.w, rect.h) ||
                        HitsPlacedLabel(rect.x, rect.y, rect.w, rect.h)) {
                        continue;
                    }
                    // If the box can't be recorded, the name isn't drawn and the rest of this tile
                    // is given up for this class, as further names could not be kept apart from
                    // each other.
                    if (!AddLabelRect(rect)) break;
                    painter_->DrawLabelText(origin, name.data(), length, 0);
                    if (sink_) sink_->OnPlaced(PlacedLabelKind::kPlace, a, rect, 0, name.data(), length);
                    // The mark needs its lower edge more than 30 pixels below the sky: with a sky
                    // height of 100, a text box ending at 126 gets a mark (130 < 131) and one
                    // ending at 125 doesn't.
                    if (mapType_ == 2 && styles_->GetSkyHeight() + 30 < rect.y + rect.h + 5) {
                        const int32_t cx = rect.x + rect.w / 2, b = rect.y + rect.h;
                        // A 5 by 5 square centred under the text box. The fifth point repeats the
                        // first to close the line.
                        const PixelPoint mark[5] = {{cx - 2, b}, {cx + 3, b}, {cx + 3, b + 5}, {cx - 2, b + 5}, {cx - 2, b}};
                        painter_->DrawLine(5, mark);
                    }
                }
            }
        }
    }
}

// ---- Road names -------------------------------------------------------------------

void MapFrame::PlaceRoadLabels() {
    if (!painter_ || !styles_) return;
    // The coarse levels have their own label layer, so the passes over links below belong to level
    // 0 alone.
    if (detail_ > 0) {
        for (int32_t r = tiles_.firstRow; r < tiles_.firstRow + tiles_.rows; ++r)
            for (int32_t c = tiles_.firstColumn; c < tiles_.firstColumn + tiles_.columns; ++c)
                if (tiles_.Contains(c, r)) PlaceOverviewLabels(c, r);
        return;
    }
    if (!ReservePoints(3)) return;
    transform_.grid.SetLevel(0);
    // The same condition as in IsFreeShield. The shields of the first pass therefore claim no
    // room, and coming first they don't crowd out the names that follow.
    const bool shields = (mapType_ == 1 || mapType_ == 4) && shieldOption_ == 1;
    // The level loops call this from outside, so one road level is finished over all tiles before
    // the next begins. A nested order the other way round would let minor roads of the first tile
    // win over better ones of its neighbours.
    auto eachTile = [&](auto fn) {
        for (int32_t r = tiles_.firstRow; r < tiles_.firstRow + tiles_.rows; ++r)
            for (int32_t c = tiles_.firstColumn; c < tiles_.firstColumn + tiles_.columns; ++c)
                if (tiles_.Contains(c, r)) fn(c, r);
    };
    if (shields)
        for (int level = 0; level <= 3; ++level) eachTile([&](int32_t c, int32_t r) { PlaceRoadShields(c, r, level); });
    for (int level = 0; level <= 3; ++level) eachTile([&](int32_t c, int32_t r) { PlaceRoadNames(c, r, level, true); });
    // Street names come last and take the room left by the major names. Outside type-2 maps they
    // are limited to scales up to 10000.
    if (mapType_ == 2 || scale_ <= 10000)
        for (int level = 0; level <= 4; ++level)
            eachTile([&](int32_t c, int32_t r) { PlaceRoadNames(c, r, level, false); });
}

namespace {

// The top row road labels keep below, and whether the tile lies wholly in
// the sky of the tilted view.
bool TileInSky(MapFrame& f, int32_t* top) {
    *top = 0;
    // In the flat view top stays 0, so labels may reach up to the upper edge of the picture.
    if (f.transform().viewMode != kViewTilted) return false;
    *top = f.styles()->GetSkyHeight() + kAnchorHalf;
    const TileGrid& g = f.transform().grid;
    const int32_t side = kLevel0TileSize;
    const int32_t xs[4] = {0, side, side, 0}, ys[4] = {0, 0, side, side};
    for (int i = 0; i < 4; ++i) {
        PixelPoint p;
        // A single corner below the limit, or one that can't be mapped to the screen, is enough to
        // keep the tile. Only a tile with all four corners mapped and at or above the limit is
        // skipped.
        if (!f.transform().MapToScreen(ToMap(g, xs[i], ys[i]), p) || p.y > *top) return false;
    }
    return true;
}

bool AnchorFree(const MapFrame& f, PixelPoint p, int32_t top, bool withPlaced) {
    // A quick test for a 32 by 32 box, made before names are read and measured. With top = 0 the
    // first anchor that passes is (16, 16). withPlaced also checks the labels already placed;
    // callers pass false to leave that to DrawRoadLabel.
    const LabelRect box{p.x - kAnchorHalf, p.y - kAnchorHalf, 2 * kAnchorHalf, 2 * kAnchorHalf};
    if (box.x < 0 || p.x + kAnchorHalf > f.painter()->GetWidth() || box.y < top ||
        p.y + kAnchorHalf > f.painter()->GetHeight()) {
        return false;
    }
    if (f.HitsExclusion(box.x, box.y, box.w, box.h)) return false;
    return !withPlaced || !f.HitsPlacedLabel(box.x, box.y, box.w, box.h);
}

}  // namespace

bool MapFrame::OpenRoadNameTile(int32_t column, int32_t row, int32_t* top) {
    // The common start of the name and shield passes. On true the grid stands on the tile, the
    // three link layers are loaded for it, top is set and names_ has its full size; on false the
    // caller skips the tile.
    RoadNetwork* net = layers_.roadNet;
    RoadGeometry* geo = layers_.roadGeo;
    LinkNameLayer* linkNames = layers_.linkNames;
    if (!net || !geo || !linkNames || !tiles_.Contains(column, row)) return false;
    transform_.grid.SetLevel(0);
    transform_.grid.SetTile(static_cast<int16_t>(column), static_cast<int16_t>(row));
    // TileInSky maps the corners through the grid, so the tile must be set first. Testing before
    // the loads saves reading tiles that lie in the sky.
    if (TileInSky(*this, top)) return false;
    const int16_t c16 = static_cast<int16_t>(column), r16 = static_cast<int16_t>(row);
    if (LoadRoadTile(*net, c16, r16, true) != 0 || LoadRoadTile(*geo, c16, r16, true) != 0 ||
        linkNames->LoadTile(LinkRef{c16, r16, 0}) != 0) {
        return false;
    }
    // GetNames may write up to kMaxNames entries, so the array needs that size before the first
    // link is read.
    if (names_.size() < kMaxNames) names_.resize(kMaxNames);
    return true;
}

void MapFrame::PlaceRoadNames(int32_t column, int32_t row, int level, bool major) {
    int32_t top = 0;
    if (!OpenRoadNameTile(column, row, &top)) return;
    RoadNetwork* net = layers_.roadNet;
    RoadGeometry* geo = layers_.roadGeo;
    LinkNameLayer* linkNames = layers_.linkNames;
    const TileGrid& g = transform_.grid;
    const bool tilted = Tilted(*this);
    // Link indices run on through the levels of a tile, so j counts within the level and link is
    // the index in the whole tile.
    const uint32_t first = net->firstLink(level);
    for (uint32_t j = 0; j < net->linkCount(level); ++j) {
        const uint32_t link = first + j;
        // Streets too short for a label at this scale are passed over: at scale 10000 the limit is
        // a length of 100. Major names are exempt.
        if (!major && GetLinkLength(*net, link) < scale_ / 100) continue;
        const uint8_t attr = GetLinkAttrByte(*geo, link);
        // Bits 0x02, 0x08 and 0x10 each rule the link out, and so does a low half of exactly 1:
        // 0x04 and 0x05 pass, 0x02 and 0x01 don't.
        if ((attr & 0x1A) != 0 || (attr & 0x0F) == 1) continue;
        nameCount_ = linkNames->GetNames(link, names_.data(), kMaxNames);
        if (nameCount_ <= 0) continue;
        uint16_t start = 0, end = 0;
        GetLinkEndNodes(net->level(level), link, &start, &end);
        PixelPoint a, b, anchor;
        TilePoint16 at;
        // Kept as a flag rather than skipping at once, because a major name can sit on a shape
        // point even if an end of the link can't be mapped.
        const bool endsVisible = transform_.MapToScreen(ToMap(g, GetNodeTilePos(*geo, start).x,
                                                              GetNodeTilePos(*geo, start).y), a) &&
                                 transform_.MapToScreen(ToMap(g, GetNodeTilePos(*geo, end).x,
                                                              GetNodeTilePos(*geo, end).y), b);
        // Streets get a count of 0 and so always take the midpoint of their ends, which also gives
        // their angle. Major names prefer the middle shape point, for instance index 2 of 5, which
        // lies on the road even where it bends.
        int count = major ? GetLinkShapeCount(*geo, link) : 0;
        const TilePoint* shape = count > 0 ? geo->GetLinkShape(link, start, &count) : nullptr;
        if (shape && count > 0) {
            const TilePoint& s = shape[count / 2];
            at = TilePoint16{static_cast<int16_t>(s.x), static_cast<int16_t>(s.y)};
            if (!transform_.MapToScreen(ToMap(g, s.x, s.y), anchor)) continue;
        } else {
            if (!endsVisible) continue;
            anchor = PixelPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
            const TilePoint sa = GetNodeTilePos(*geo, start), sb = GetNodeTilePos(*geo, end);
            at = TilePoint16{static_cast<int16_t>((sa.x + sb.x) / 2), static_cast<int16_t>((sa.y + sb.y) / 2)};
        }
        if (!AnchorFree(*this, anchor, top, true)) continue;
        // Major names also keep a box of 92 by 68 pixels around the anchor clear of the spacing of
        // framed labels; this spares choosing and measuring a name with no room.
        if (major && HitsSpacing(anchor.x - 46, anchor.y - 34, 92, 68)) continue;
        int32_t angle = 0;
        if (!major) {
            if (!endsVisible) continue;
            // The screen's y runs down: the bearing of (dy, dx) turns
            // clockwise from east; negated, the text turns against it.
            angle = NormalizeAngle(-BearingOf(b.y - a.y, b.x - a.x));
            bool steepTest = true;
            if (mapType_ == 2) {
                // Turns text that would stand on its head: 200 becomes 20. Type-2 maps turn from
                // 80 on instead of 90, so that 85 becomes 265.
                if (angle >= 80 && angle <= 259) angle = NormalizeAngle(angle + 180);
                steepTest = tilted;
            } else if (angle >= 90 && angle <= 269) {
                angle = NormalizeAngle(angle + 180);
            }
            // Above scale 5000 steep names are left out: after the turn 45 stays and 75 is
            // dropped. Type-2 maps in the flat view skip this test.
            if (steepTest && angle >= 61 && angle <= 299 && scale_ > 5000) continue;
        }
        // The choice must be followed directly by ComposeRoadName and nameClass(), as they all
        // share the one record reader.
        const int chosen = ChooseName(major, false);
        if (chosen < 0) continue;
        const int32_t length = ComposeRoadName(major);
        if (length == 0) continue;
        const int32_t kind = layers_.roadNames->nameClass();
        placing_ = major ? PlacedLabelKind::kMajor : PlacedLabelKind::kRoad;
        placingClass_ = kind;
        if (DrawRoadLabel(anchor, angle, length, text_.data(), kind, false) == 0) continue;
        // The position in the tile is saved rather than the anchor, so that DrawSavedLabels can
        // map it anew after the view has moved.
        if (tilted) SaveLabel(at, angle, length, text_.data(), kind, column, row);
        // The name is remembered only once it is drawn, so a street refused here can still be
        // named on a later link. If it can't be remembered, the tile ends here, as the name could
        // otherwise be repeated.
        if (kind == 0 && !RememberName(static_cast<int32_t>(names_[static_cast<size_t>(chosen)].id))) return;
    }
}

void MapFrame::PlaceRoadShields(int32_t column, int32_t row, int level) {
    int32_t top = 0;
    if (!OpenRoadNameTile(column, row, &top)) return;
    RoadNetwork* net = layers_.roadNet;
    RoadGeometry* geo = layers_.roadGeo;
    LinkNameLayer* linkNames = layers_.linkNames;
    const TileGrid& g = transform_.grid;
    const uint32_t first = net->firstLink(level);
    for (uint32_t j = 0; j < net->linkCount(level); ++j) {
        const uint32_t link = first + j;
        // Asks for a number before fetching the names, since links without one need no further
        // work.
        if (!linkNames->HasKind2Name(link)) continue;
        nameCount_ = linkNames->GetNames(link, names_.data(), kMaxNames);
        if (nameCount_ <= 0) continue;
        uint16_t start = 0, end = 0;
        GetLinkEndNodes(net->level(level), link, &start, &end);
        // A one-way carriageway whose number goes on through its node is
        // shown further along.
        const uint16_t dirs = net->level(level).GetDirectionBits(link);
        if (dirs == 0x8000 || dirs == 0x4000) {
            // Picks the end of the link at which the number might go on, depending on which of the
            // two direction bits stands alone.
            const uint16_t node = dirs == 0x8000 ? start : end;
            int nodeLevel = -1;
            // Nodes are numbered through the levels, so the level is the highest one that has
            // nodes and starts at or before this node. With first nodes of 0, 100 and 250, node
            // 120 belongs to level 1.
            for (int k = kRoadLevels - 1; k >= 0; --k) {
                if (net->nodeCount(k) > 0 && node >= net->firstNode(k)) {
                    nodeLevel = k;
                    break;
                }
            }
            if (nodeLevel < 0) continue;
            const RoadNetLevel& nl = net->level(nodeLevel);
            const int group = nl.GetNodeGroup(node);
            if (group == 0) continue;
            // With two links at the node, the one that isn't this link is looked up, and if it has
            // a number too, the shield is left to it. A group of 0 drops the link, and other
            // groups go on to be placed.
            if (group == 2) {
                uint16_t other = 0;
                for (int k = 0; k < 2; ++k) {
                    const uint16_t l = static_cast<uint16_t>(nl.GetNodeLinkAt(node, group, k) & kLinkIndexMask);
                    if (l != link) other = l;
                }
                if (linkNames->HasKind2Name(other)) continue;
            }
        }
        PixelPoint anchor, a, b;
        TilePoint16 at;
        int count = GetLinkShapeCount(*geo, link);
        const TilePoint* shape = count > 0 ? geo->GetLinkShape(link, start, &count) : nullptr;
        if (shape && count > 0) {
            const TilePoint& s = shape[count / 2];
            at = TilePoint16{static_cast<int16_t>(s.x), static_cast<int16_t>(s.y)};
            if (!transform_.MapToScreen(ToMap(g, s.x, s.y), anchor)) continue;
        } else {
            const TilePoint sa = GetNodeTilePos(*geo, start), sb = GetNodeTilePos(*geo, end);
            if (!transform_.MapToScreen(ToMap(g, sa.x, sa.y), a) || !transform_.MapToScreen(ToMap(g, sb.x, sb.y), b))
                continue;
            anchor = PixelPoint{(a.x + b.x) / 2, (a.y + b.y) / 2};
            at = TilePoint16{static_cast<int16_t>((sa.x + sb.x) / 2), static_cast<int16_t>((sa.y + sb.y) / 2)};
        }
        // Placed labels aren't tested here, because shields of this pass may lie over them; the
        // picture's edges, the sky and the exclusion areas still count.
        if (!AnchorFree(*this, anchor, top, false)) continue;
        if (ChooseName(false, true) < 0) continue;
        const int32_t length = ComposeRoadName(true);
        if (length == 0) continue;
        placing_ = PlacedLabelKind::kShield;
        placingClass_ = 2;
        // Shields are drawn upright, with kind 2, by which DrawSavedLabels later recognises them.
        if (DrawRoadLabel(anchor, 0, length, text_.data(), 2, true) == 0) continue;
        if (Tilted(*this)) SaveLabel(at, 0, length, text_.data(), 2, column, row);
    }
}

void MapFrame::PlaceOverviewLabels(int32_t column, int32_t row) {
    RoadDrawLayer* layer = layers_.roadDraw;
    if (!layer || layer->SelectTile(column, row, detail_) != 0) return;
    // The level is set before the tile, as the tile's numbers refer to that level's grid.
    transform_.grid.SetLevel(detail_);
    transform_.grid.SetTile(static_cast<int16_t>(column), static_cast<int16_t>(row));
    int32_t top = 0;
    if (TileInSky(*this, &top)) return;
    RoadNameLayer* records = layers_.roadNames;
    const TileGrid& g = transform_.grid;
    uint8_t own[64];
    char16_t ownText[64];
    placing_ = PlacedLabelKind::kOverview;
    // On type-2 maps the own texts take passes 0 and 1 and the name records pass 2, so the names
    // get the room that is left. Other maps place everything in a single pass, in the order of the
    // layer.
    const int passes = mapType_ == 2 ? 3 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t i = 0; i < layer->labelCount(); ++i) {
            RoadLabel label;
            uint8_t codePage = 0;
            uint32_t ownLength = 0;
            if (!layer->GetRoadLabel(i, &label, &codePage, &ownLength, own)) continue;
            PixelPoint p;
            if (!transform_.MapToScreen(ToMap(g, label.position.x, label.position.y), p)) continue;
            const char16_t* text = nullptr;
            int32_t length = 0;
            int32_t angle = 0;
            int32_t kind = 0;
            if (label.ownText) {
                if (mapType_ == 2 && OwnTextPass(codePage) != pass) continue;
                // The length is cut to the size of the two local buffers.
                const uint32_t n = std::min<uint32_t>(ownLength, 64);
                uint32_t k = 0;
                // Code page 1 numbers like "I-95" show the digits alone.
                const bool digitsOnly = mapType_ == 2 && codePage == 1 && n > 0 && own[0] == 'I';
                for (uint32_t q = 0; q < n; ++q) {
                    if (digitsOnly && (own[q] < '0' || own[q] > '9')) continue;
                    // Each byte becomes one UTF-16 unit unchanged. With digitsOnly, "I-95" ends up
                    // as "95" with a length of 2.
                    ownText[k++] = own[q];
                }
                text = ownText;
                length = static_cast<int32_t>(k);
                if (mapType_ == 2) {
                    kind = codePage | (ownText_ ? 0x80 : 0);
                } else {
                    // The code page travels in the low bits and 0x80 marks an own text: code page
                    // 11 gives 0x8B. On type-2 maps the mark depends on ownText_.
                    kind = 0x80 | codePage;
                    angle = label.angle;
                }
            } else {
                if (!records || records->ReadAt(label.nameId) != 0) continue;
                if (mapType_ == 2) {
                    if (pass != 2 || scale_ >= 500000) continue;
                    if (!AnchorFree(*this, p, top, true)) continue;
                    // The stored angle is read as a signed byte and turned with the map: 246
                    // stands for -10, which at a heading of 20 gives 10.
                    angle = NormalizeAngle(static_cast<int8_t>(label.angle) + heading_);
                    if (angle >= 80 && angle <= 259) angle = NormalizeAngle(angle + 180);
                    length = ComposeRoadName(false);
                } else {
                    // Records of class 2 and 3 aren't drawn from this layer on these maps.
                    if (records->nameClass() == 2 || records->nameClass() == 3) continue;
                    kind = records->nameClass();
                    angle = label.angle;
                    length = ComposeRoadName(true);
                }
                text = text_.data();
            }
            if (mapType_ != 2) {
                // A cheap test against the picture's edges and a 38 by 14 box of spacing;
                // DrawRoadLabel checks the placed labels later with the measured size.
                if (!AnchorFree(*this, p, top, false) || HitsSpacing(p.x - 19, p.y - 7, 38, 14)) continue;
            }
            if (length <= 0) continue;
            placingClass_ = kind;
            // The coarse layer's labels come after the place names and,
            // like every other label, only where they find room.
            if (DrawRoadLabel(p, angle, length, text, kind, false) == 0) continue;
            // Saved in the flat view as well, unlike the labels of level 0, which are saved when
            // the view is tilted.
            SaveLabel(label.position, angle, length, text, kind, column, row);
        }
    }
}

// ---- Saved labels -------------------------------------------------------------------

void MapFrame::SaveLabel(TilePoint16 point, int32_t angle, int32_t length, const char16_t* text, int32_t kind,
                         int32_t column, int32_t row) {
    if (length <= 0) return;
    // The length is stored in 8 bits, so a longer text has to be cut before it is saved.
    length = std::min(length, kMaxLabelText);
    try {
        // Making room in the list first means that the push_back below can't fail after the text
        // was appended. If memory runs out, the label is simply not saved; it stays drawn in this
        // frame.
        if (saved_.size() == saved_.capacity()) saved_.reserve(saved_.size() + 10);
        SavedLabel s;
        s.x = point.x;
        s.y = point.y;
        s.angle = angle;
        // The text is found by its offset, not by a pointer, because savedText_ may move as it
        // grows.
        s.textOffset = static_cast<int32_t>(savedText_.size());
        s.length = static_cast<uint8_t>(length);
        s.kind = static_cast<uint8_t>(kind);
        s.column = static_cast<int16_t>(column);
        s.row = static_cast<int16_t>(row);
        savedText_.append(text, static_cast<size_t>(length));
        saved_.push_back(s);
    } catch (const std::bad_alloc&) {
    }
}

void MapFrame::DrawSavedLabels() {
    // The labels are drawn in the order they were saved, which keeps the priorities of the full
    // pass. The level holds for all of them, while the tile is set for each one, as their
    // positions are relative to it.
    transform_.grid.SetLevel(detail_);
    for (const SavedLabel& s : saved_) {
        transform_.grid.SetTile(s.column, s.row);
        PixelPoint p;
        if (!transform_.MapToScreen(ToMap(transform_.grid, s.x, s.y), p)) continue;
        // A saved label doesn't hold its PlacedLabelKind, so it is worked out from kind and level;
        // a saved major name is reported as kRoad.
        placing_ = s.kind == 2 ? PlacedLabelKind::kShield : detail_ > 0 ? PlacedLabelKind::kOverview
                                                                        : PlacedLabelKind::kRoad;
        placingClass_ = s.kind;
        // The view may have moved since they were placed: a label that now
        // meets a place name or an earlier one is left out of this frame.
        DrawRoadLabel(p, s.angle, s.length, savedText_.data() + s.textOffset, s.kind, false);
    }
}

}  // namespace nav
