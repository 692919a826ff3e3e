// The map screen's styles: scheme families by layout, road widths by
// width, the night scheme, areas, lines, defaults and the sky; fonts and
// text sizes, label styles, guide-post shields, icons, category
// visibility and the grey palette.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "archive_fixture.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/shell/display.h"
#include "nav/ui/font_mgr.h"

namespace nav {
namespace {

// Expected colours go through the same packing as the display, so most tests compare packed 16-bit
// values without depending on the channel layout. The places that give raw values such as 0x97DF
// do depend on it.
uint16_t Rgb(int r, int g, int b) { return Display::PackColour(r, g, b); }

// The scale is set before the query because the road's width and colour are read for the scale in
// force. It stays set on s afterwards, so a later call that takes no scale answers for this one.
// The returned pointer comes from the styles and is not the caller's to free.
const MapLineStyle* Road(MapScreenStyles& s, uint32_t scale, int cls) {
    s.SetScale(scale);
    const MapLineStyle* out = nullptr;
    s.GetRoadStyle(cls, &out);
    return out;
}

// Works as Road does, with the same lasting change of scale, but asks for the wider line under the
// road.
const MapLineStyle* Outline(MapScreenStyles& s, uint32_t scale, int cls) {
    s.SetScale(scale);
    const MapLineStyle* out = nullptr;
    s.GetRoadOutlineStyle(cls, &out);
    return out;
}

TEST(MapScreenStylesTest, NightSchemeFromMinusOne) {
    MapScreenStyles s(nullptr, 800, 480);
    s.SetColourScheme(-1);
    // The night scheme is requested as -1 but reads back as 9, so code that compares
    // colourScheme() with the requested number has to allow for that.
    EXPECT_EQ(s.colourScheme(), 9);
    const MapFillStyle* bg = nullptr;
    s.GetBackgroundStyle(&bg);
    EXPECT_EQ(bg->colour, Rgb(13, 62, 106));
    const MapFillStyle* water = nullptr;
    s.GetAreaStyle(14, &water);
    EXPECT_EQ(water->colour, Rgb(53, 98, 130));
    // Out of range: the scheme stays.
    s.SetColourScheme(12);
    EXPECT_EQ(s.colourScheme(), 9);
}

// The colour family and the road widths are chosen separately. The 480 x 272 layout shares its
// background with 800 x 480 but its class-0 width, 22, with 320 x 240, so neither can be derived
// from the other.
TEST(MapScreenStylesTest, FamiliesAndWidthsByLayout) {
    struct Case {
        int32_t w, h;
        uint16_t background;  // scheme 0
        int32_t class0At2500;
    };
    const Case cases[] = {{800, 480, Rgb(110, 230, 120), 24},
                          {480, 272, Rgb(110, 230, 120), 22},
                          {320, 240, Rgb(154, 254, 155), 22}};
    for (const Case& c : cases) {
        // No scheme is set here: the background expected is the one a newly built object shows,
        // that of scheme 0.
        MapScreenStyles s(nullptr, c.w, c.h);
        const MapFillStyle* bg = nullptr;
        s.GetBackgroundStyle(&bg);
        EXPECT_EQ(bg->colour, c.background) << c.w;
        EXPECT_EQ(Road(s, 2500, 0)->width, c.class0At2500) << c.w;
        // The outline is 2E wider: E = 4 for class 0 at the finest level.
        EXPECT_EQ(Outline(s, 2500, 0)->width, c.class0At2500 + 8) << c.w;
    }
}

TEST(MapScreenStylesTest, RoadColoursAndOutlines) {
    MapScreenStyles s(nullptr, 800, 480);
    s.SetColourScheme(8);
    EXPECT_EQ(Road(s, 20000, 2)->colour, Rgb(255, 0, 0));
    EXPECT_EQ(Outline(s, 20000, 2)->colour, Rgb(93, 11, 11));
    // The gap between road and outline shrinks with class and scale: class 4 at 1:20,000 gains 1
    // pixel a side, 5 to 7, where class 0 at 1:2,500 gains 4.
    EXPECT_EQ(Road(s, 20000, 4)->width, 5);
    EXPECT_EQ(Outline(s, 20000, 4)->width, 7);
    // At 1:5,000,000 only class 0 has a road line; class 1 an outline only.
    EXPECT_EQ(Road(s, 5000000, 1)->width, 0);
    // HasRoadOutline takes a class but no scale, so the scale has to be in place before it is
    // asked.
    s.SetScale(5000000);
    EXPECT_TRUE(s.HasRoadOutline(1));
    EXPECT_FALSE(s.HasRoadOutline(2));
    // One-way roads take the default: 1 pixel in the default colour.
    const MapLineStyle* oneWay = Road(s, 20000, kOneWayRoadClass);
    EXPECT_EQ(oneWay->width, 1);
    EXPECT_EQ(oneWay->colour, Rgb(0, 0, 0));
}

TEST(MapScreenStylesTest, AreasAndLines) {
    MapScreenStyles s(nullptr, 800, 480);
    s.SetColourScheme(3);
    // Types 3 and 64 stand for area types without a colour of their own, one among the known types
    // and one after the last listed here. Both come back as a usable black style, so a caller gets
    // a style to draw with and not a null pointer.
    const struct {
        int type;
        uint16_t colour;
    } areas[] = {{2, Rgb(193, 177, 163)},  // the small-screen background of scheme 3
                 {12, Rgb(221, 221, 221)}, {13, Rgb(255, 229, 199)}, {29, Rgb(201, 228, 197)},
                 {42, Rgb(200, 238, 195)}, {63, Rgb(189, 145, 113)}, {3, Rgb(0, 0, 0)},
                 {64, Rgb(0, 0, 0)}};
    for (const auto& a : areas) {
        const MapFillStyle* f = nullptr;
        s.GetAreaStyle(a.type, &f);
        EXPECT_EQ(f->colour, a.colour) << a.type;
        EXPECT_EQ(f->mode, 0);
    }
    const MapLineStyle* rail = nullptr;
    s.GetLineStyle(3, &rail);
    EXPECT_EQ(rail->colour, Rgb(56, 59, 63));
    EXPECT_EQ(rail->width, 4);
    EXPECT_EQ(rail->pattern, 3);
    const MapLineStyle* other = nullptr;
    // An unknown line type also yields a style, the 1 pixel default, and not null.
    s.GetLineStyle(99, &other);
    EXPECT_EQ(other->width, 1);
}

TEST(MapScreenStylesTest, SkyByDayAndNight) {
    MapScreenStyles wide(nullptr, 800, 480);
    MapScreenStyles small(nullptr, 320, 240);
    EXPECT_EQ(wide.GetSkyHeight(), 60);
    EXPECT_EQ(small.GetSkyHeight(), 20);
    const MapSkyStyle* sky = nullptr;
    wide.GetSkyStyle(&sky);
    // The day sky has six pictures from frame 17, so it covers frames 17 to 22. The night sky
    // starts at 23, directly after them, which ties firstFrame and pictureCount together.
    EXPECT_EQ(sky->firstFrame, 17);
    EXPECT_EQ(sky->pictureCount, 6);
    EXPECT_EQ(sky->gradient, 4);
    EXPECT_EQ(sky->top, 0x97DF);
    EXPECT_EQ(sky->second, 0x0D7F);
    wide.SetColourScheme(-1);
    // The style is fetched again after the scheme change, so the night values do not rely on the
    // old pointer being updated in place.
    wide.GetSkyStyle(&sky);
    EXPECT_EQ(sky->firstFrame, 23);
    EXPECT_EQ(sky->top, 0x1A16);
    EXPECT_EQ(sky->second, 0x006B);
}

// Background and class-0 road colours of every scheme in both families.
TEST(MapScreenStylesTest, EverySchemeBackgroundAndMotorway) {
    // Each row checks the background in both families, but the road colour in the large one and
    // the outline in the small one. Schemes 2, 3 and -1 have the same background in both, so there
    // the background cannot tell the families apart.
    struct Case {
        int scheme;
        uint16_t large, small, largeRoad, smallOutline;
    };
    const Case cases[] = {
        {0, Rgb(110, 230, 120), Rgb(154, 254, 155), Rgb(0, 67, 254), Rgb(1, 30, 110)},
        {1, Rgb(156, 153, 189), Rgb(179, 178, 190), Rgb(13, 89, 177), Rgb(1, 66, 122)},
        {2, Rgb(110, 146, 159), Rgb(110, 146, 159), Rgb(212, 136, 159), Rgb(0, 79, 180)},
        {3, Rgb(193, 177, 163), Rgb(193, 177, 163), Rgb(84, 123, 172), Rgb(0, 79, 180)},
        {4, Rgb(165, 176, 202), Rgb(184, 189, 203), Rgb(72, 36, 115), Rgb(37, 0, 78)},
        {5, Rgb(205, 70, 16), Rgb(235, 126, 49), Rgb(251, 209, 82), Rgb(122, 98, 98)},
        {6, Rgb(66, 130, 207), Rgb(130, 182, 230), Rgb(16, 56, 132), Rgb(0, 0, 0)},
        {7, Rgb(204, 152, 112), Rgb(228, 197, 169), Rgb(79, 104, 133), Rgb(0, 79, 180)},
        {8, Rgb(255, 241, 217), Rgb(255, 248, 235), Rgb(11, 75, 220), Rgb(0, 79, 171)},
        {-1, Rgb(13, 62, 106), Rgb(13, 62, 106), Rgb(153, 87, 9), Rgb(63, 35, 2)},
    };
    // The two objects live through all ten schemes, so a colour left over from the previous scheme
    // would show up as a failure in the next row.
    MapScreenStyles large(nullptr, 480, 272);
    MapScreenStyles small(nullptr, 320, 240);
    for (const Case& c : cases) {
        large.SetColourScheme(c.scheme);
        small.SetColourScheme(c.scheme);
        const MapFillStyle* bg = nullptr;
        large.GetBackgroundStyle(&bg);
        EXPECT_EQ(bg->colour, c.large) << c.scheme;
        small.GetBackgroundStyle(&bg);
        EXPECT_EQ(bg->colour, c.small) << c.scheme;
        EXPECT_EQ(Road(large, 20000, 0)->colour, c.largeRoad) << c.scheme;
        EXPECT_EQ(Outline(small, 20000, 0)->colour, c.smallOutline) << c.scheme;
    }
}

// ---- Fonts, labels, shields, icons -----------------------------------------

uint16_t Colour(const MapFillStyle* f) { return static_cast<uint16_t>(f->colour); }

// A category index in memory: keys by code with their first item and
// parent key, items with their icon frames.
class FakeCategories final : public PoiCategoryIndex {
public:
    // The position of a Key in keys is its key number. The code says what sort of category it is,
    // firstItem is a position in items, and parent is a number or kNoCategoryKey, not a code.
    struct Key {
        int32_t code;
        int32_t firstItem;
        uint16_t parent;
    };
    std::vector<uint16_t> items;
    std::vector<Key> keys;

    int32_t ItemCount() const override { return static_cast<int32_t>(items.size()); }
    // Negative and too large positions both give kNoCategoryKey. The sign is tested before the
    // cast, as a negative number would otherwise turn into a huge unsigned one.
    uint16_t GetItem(int32_t i) const override {
        return i >= 0 && static_cast<size_t>(i) < items.size() ? items[static_cast<size_t>(i)] : kNoCategoryKey;
    }
    // Searches from the front, so if two keys had the same code the first would win. The result is
    // the key's position, which the other methods take as their key.
    uint16_t FindKey(int32_t code) const override {
        for (size_t k = 0; k < keys.size(); ++k)
            if (keys[k].code == code) return static_cast<uint16_t>(k);
        return kNoCategoryKey;
    }
    // A key covers exactly one item here. An unknown key, kNoCategoryKey included, returns -1 and
    // leaves count and first untouched, so the caller must check the result first. The position is
    // not checked against items: a key with firstItem 40 reports 40 even if there are 12 items.
    int GetItemRange(uint16_t key, int32_t& count, int32_t& first) const override {
        if (key >= keys.size()) return -1;
        count = 1;
        first = keys[key].firstItem;
        return 0;
    }
    // The parents are gathered anew on each call and passed to ParentKeyIndex, so the fake follows
    // the real range rule, the one ParentKeyIndexRule tests, instead of a copy of it.
    uint16_t GetParentIndex(uint16_t key) const override {
        std::vector<uint16_t> parents;
        for (const Key& k : keys) parents.push_back(k.parent);
        return ParentKeyIndex(parents, static_cast<uint32_t>(keys.size()), key);
    }
    // The code is cut to 16 bits on return. The largest code used in these tests, 15241, fits.
    uint16_t KeyCode(uint16_t key) const override {
        return key < keys.size() ? static_cast<uint16_t>(keys[key].code) : kNoCategoryKey;
    }
};

// Image sets of the sizes the styles ask: MAPICON frame f is (f + 2) x
// (f + 4) for the frames used, TRUCKMAPICON frame f is 20 x (10 + f).
std::vector<test::ArchiveSet> StyleSets() {
    test::ArchiveSet mapIcons{"MAPICON", {}};
    // Frames are addressed by number, so the set needs 63 places to reach frame 62, although five
    // of them are filled. Frames 61 and 62 are the ones the kind 2 and kind 7 icons use.
    mapIcons.frames.resize(63);
    // The size gives the frame away: frame 3 is 5 x 7 and frame 61 is 63 x 65. A test can
    // therefore tell from width and height which frame was really measured.
    for (int f : {3, 5, 7, 61, 62})
        mapIcons.frames[static_cast<size_t>(f)] =
            test::Frame16(f + 2, f + 4, std::vector<uint16_t>(static_cast<size_t>((f + 2) * (f + 4)), 0x1234));
    test::ArchiveSet truck{"TRUCKMAPICON", {}};
    // The 18 heights run from 10 to 27, so a sign's height identifies its number.
    for (int f = 0; f < 18; ++f)
        truck.frames.push_back(test::Frame16(20, 10 + f, std::vector<uint16_t>(static_cast<size_t>(20 * (10 + f)), 1)));
    test::ArchiveSet guide{"GUIDEPOST", {}};
    // The shields start at frame 0, 3 or 6 and the test reads up to firstFrame + 2, so the highest
    // frame touched is 8 and nine are needed.
    for (int f = 0; f < 9; ++f) guide.frames.push_back(test::Frame16(30, 20, std::vector<uint16_t>(600, 2)));
    return {mapIcons, truck, guide};
}

// Puts its own font manager in the global pgFontMgr for the length of a test and then restores the
// earlier one, so tests do not leak fonts into each other. Style objects are locals of the test
// body, so they are gone before the fixture is torn down and can still release their fonts into
// fonts_.
class StylesWithFontsTest : public ::testing::Test {
protected:
    StylesWithFontsTest() : archive_(StyleSets()), fonts_(FontMgrConfig{}) {
        previous_ = pgFontMgr;
        pgFontMgr = &fonts_;
    }
    ~StylesWithFontsTest() override { pgFontMgr = previous_; }

    // The test fonts are expected to be square, so one number describes a size. A mismatch is
    // reported but does not stop the test, and the height is returned.
    int32_t Size(int32_t slot) {
        int32_t w = 0, h = 0;
        fonts_.GetFontSize(slot, w, h);
        EXPECT_EQ(w, h);
        return h;
    }
    // The size the rotated fonts are made at.
    int32_t RotatedSize() {
        // The size is read through a borrowed slot, because it is kept by the font manager and not
        // by a style object. The slot is released again, so a call does not use up slots. The
        // answer reflects whichever styles object set the text size last.
        const int32_t probe = fonts_.GetFont("VERA_SANS_N");
        fonts_.SelectRotatedFont(probe, 0);
        const int32_t size = Size(probe);
        fonts_.ReleaseFont(probe);
        return size;
    }

    // Members are built in this order and destroyed in reverse, so the archive is there before the
    // font manager and outlives it.
    test::ScopedArchive archive_;
    FontMgr fonts_;
    FontMgr* previous_ = nullptr;
};

TEST_F(StylesWithFontsTest, FontListAndLabelFontsByTextSize) {
    // Without faces the sizes below would mean nothing, so the test stops here instead of failing
    // in every row.
    ASSERT_TRUE(fonts_.HasFaces());
    // The indices are not in order of size: 1 is the smallest, 0 the middle and 2 the largest. In
    // each row the normal font is 4 above list entry 0 and the large font equals list entry 1. The
    // rotated fonts equal the normal size at a width of 800 and are 4 smaller on the narrower
    // screens, for example 16 against 20 at 480 with index 0.
    struct Case {
        int32_t w, h;
        int index;
        int32_t entry0, entry1, normal, bold, large, rotated;
    };
    const Case cases[] = {
        {800, 480, 0, 16, 24, 20, 20, 24, 20}, {800, 480, 1, 12, 20, 16, 16, 20, 16},
        {800, 480, 2, 20, 28, 24, 24, 28, 24}, {480, 272, 0, 16, 24, 20, 20, 24, 16},
        {480, 272, 2, 20, 28, 24, 24, 28, 20}, {320, 240, 1, 12, 20, 16, 16, 20, 12},
        // Out of range: what size 2 set stays.
        {800, 480, 3, 20, 28, 24, 24, 28, 24}, {800, 480, -1, 20, 28, 24, 24, 28, 24},
    };
    for (const Case& c : cases) {
        MapScreenStyles s(nullptr, c.w, c.h);
        // As built: the font list at 12 and 20, the label fonts 16, 16, 20.
        EXPECT_EQ(Size(s.listFont(0)), 12);
        EXPECT_EQ(Size(s.listFont(1)), 20);
        EXPECT_EQ(Size(s.labelFont(MapScreenStyles::kLabelNormal)), 16);
        EXPECT_EQ(Size(s.labelFont(MapScreenStyles::kLabelLarge)), 20);
        // The sizes as built match those of index 1, yet textSize() says -1 until an index is
        // accepted. A reader of textSize() must expect that value.
        EXPECT_EQ(s.textSize(), -1);
        // Size 2 is set first so that a refused index can be told from the state as built: list
        // entry 0 must read 20 afterwards, where an untouched object would give 12.
        if (c.index > 2 || c.index < 0) s.SetTextSize(2);
        s.SetTextSize(c.index);
        const std::string at = std::to_string(c.w) + " size " + std::to_string(c.index);
        EXPECT_EQ(Size(s.listFont(0)), c.entry0) << at;
        EXPECT_EQ(Size(s.listFont(1)), c.entry1) << at;
        EXPECT_EQ(Size(s.labelFont(MapScreenStyles::kLabelNormal)), c.normal) << at;
        EXPECT_EQ(Size(s.labelFont(MapScreenStyles::kLabelBold)), c.bold) << at;
        EXPECT_EQ(Size(s.labelFont(MapScreenStyles::kLabelLarge)), c.large) << at;
        EXPECT_EQ(RotatedSize(), c.rotated) << at;
        EXPECT_EQ(s.textSize(), c.index >= 0 && c.index <= 2 ? c.index : 2) << at;
    }
}

TEST_F(StylesWithFontsTest, FontFacesAndTheirRelease) {
    // Taken before any styles exist, as the mark against which the release is checked at the end.
    const int32_t before = fonts_.SlotCount();
    {
        // The inner block makes the destructor run before the slots are checked.
        MapScreenStyles s(nullptr, 800, 480);
        EXPECT_EQ(fonts_.DescribeSlot(s.listFont(0)).style, 1);  // bold
        EXPECT_EQ(fonts_.DescribeSlot(s.listFont(1)).style, 1);
        EXPECT_EQ(fonts_.DescribeSlot(s.labelFont(MapScreenStyles::kLabelNormal)).style, 0);
        EXPECT_EQ(fonts_.DescribeSlot(s.labelFont(MapScreenStyles::kLabelBold)).style, 1);
        EXPECT_EQ(fonts_.DescribeSlot(s.labelFont(MapScreenStyles::kLabelLarge)).style, 1);
        // There are two list fonts, 0 and 1. The next number gives -1, not a slot.
        EXPECT_EQ(s.listFont(2), -1);
        // A scheme change sets the label fonts back to 16, 16 and 20.
        s.SetTextSize(2);
        s.SetColourScheme(-1);
        EXPECT_EQ(Size(s.labelFont(MapScreenStyles::kLabelNormal)), 16);
        EXPECT_EQ(Size(s.labelFont(MapScreenStyles::kLabelLarge)), 20);
        // The list fonts are not part of that reset: entry 0 keeps the 20 it got from size 2.
        // After a scheme change the two groups can therefore differ in text size until SetTextSize
        // is called again.
        EXPECT_EQ(Size(s.listFont(0)), 20);
    }
    // Every slot the styles took is free again and taken first.
    const int32_t again = fonts_.GetFont("VERA_SANS_N");
    // The slot number may be at most the earlier count. If the styles had kept their fonts, the
    // next slot handed out would lie beyond it.
    EXPECT_LT(again, before + 1);
    fonts_.ReleaseFont(again);
}

TEST_F(StylesWithFontsTest, PlaceLabelClassesAfterEverySchemeChange) {
    MapScreenStyles s(nullptr, 800, 480);
    const uint16_t white = Rgb(255, 255, 255), black = Rgb(0, 0, 0);
    // The slots are read once, before the scheme changes, and compared after each of them. A
    // scheme change may reset a label font's size but has to keep its slot number.
    const int32_t normal = s.labelFont(MapScreenStyles::kLabelNormal);
    const struct {
        int cls;
        uint16_t colour, halo;
        int32_t font;
    } cases[] = {{0, white, black, normal},
                 {1, black, 0xFFE0, s.labelFont(MapScreenStyles::kLabelLarge)},
                 {2, white, black, s.labelFont(MapScreenStyles::kLabelBold)},
                 {3, white, black, normal},
                 {4, white, black, normal},
                 // Beyond the classes: the default, black with a white halo.
                 {5, black, white, s.listFont(0)}};
    // A day scheme, the night scheme and another day scheme in turn: the label colours must be the
    // same under all three, even after coming back from night.
    for (int scheme : {0, -1, 8}) {
        s.SetColourScheme(scheme);
        for (const auto& c : cases) {
            const MapTextStyle* t = nullptr;
            s.GetPlaceLabelStyle(c.cls, &t);
            EXPECT_EQ(t->colour, c.colour) << c.cls;
            EXPECT_EQ(t->haloColour, c.halo) << c.cls;
            EXPECT_EQ(t->halo, 1) << c.cls;
            EXPECT_EQ(t->font, c.font) << c.cls;
        }
    }
}

TEST_F(StylesWithFontsTest, RoadLabelKinds) {
    MapScreenStyles s(nullptr, 800, 480);
    const uint16_t white = Rgb(255, 255, 255), black = Rgb(0, 0, 0);
    // Kind 0 has no frame, so its fill, rim and rim count are placeholders that are not compared.
    // Kind 2 is the one listed with the larger list font. No region is set here, so 0x85, which is
    // a shield in region "na", takes the plain box.
    const struct {
        int32_t kind;
        uint8_t frame;
        uint16_t fill, rim;
        uint8_t rimCount;
        uint16_t text;
        int32_t font, halo;
    } cases[] = {
        {0, kLabelFrameNone, 0, 0, 0, black, s.listFont(0), 1},
        {1, kLabelFrameBox, white, black, 2, black, s.listFont(0), 0},
        {2, kLabelFrameRounded, black, 0xB5B6, 1, 0xFFFF, s.listFont(1), 0},
        {3, kLabelFrameBox, white, black, 2, black, s.listFont(0), 0},
        {6, kLabelFrameBox, white, black, 2, black, s.listFont(0), 0},
        // Beyond the kinds: the same box, the default text with its halo.
        {7, kLabelFrameBox, white, black, 2, black, s.listFont(0), 1},
        {0x85, kLabelFrameBox, white, black, 2, black, s.listFont(0), 1},
    };
    for (const auto& c : cases) {
        const MapLabelFrame* f = nullptr;
        const MapTextStyle* t = nullptr;
        s.GetRoadLabelStyle(c.kind, &f, &t);
        if (c.frame == kLabelFrameNone) {
            EXPECT_EQ(f, nullptr) << c.kind;
        } else {
            // Has to stop the test on null, since the lines after it read through the pointer.
            ASSERT_NE(f, nullptr) << c.kind;
            EXPECT_EQ(f->kind, c.frame) << c.kind;
            EXPECT_EQ(f->fill, c.fill) << c.kind;
            EXPECT_EQ(f->rim, c.rim) << c.kind;
            EXPECT_EQ(f->rimCount, c.rimCount) << c.kind;
        }
        EXPECT_EQ(t->colour, c.text) << c.kind;
        EXPECT_EQ(t->font, c.font) << c.kind;
        EXPECT_EQ(t->halo, c.halo) << c.kind;
        EXPECT_EQ(t->haloColour, white) << c.kind;
    }
}

TEST_F(StylesWithFontsTest, GuidePostShieldsOnlyInRegionNa) {
    MapScreenStyles s(nullptr, 800, 480);
    // The region must match as a whole but in any case: "NA" and "Na" count, "n" and "nav" do not.
    // The kinds sit on both sides of the borders: 0x80 and 0x87 around the first group, 0x8A and
    // 0x95 around the second. 0x185 has the low byte 0x85 and still gets the base style, so the
    // kind must not be cut to a byte.
    const struct {
        const char* region;
        int32_t kind;
        int firstFrame;  // -1: the base style
        uint16_t text;
    } cases[] = {
        {"na", 0x81, 3, 0xFFFF},          {"NA", 0x85, 3, 0xFFFF},
        {"Na", 0x86, 3, 0xFFFF},          {"na", 0x87, -1, 0},
        {"na", 0x8A, -1, 0},              {"na", 0x8B, 0, 0x0000},
        {"na", 0x94, 0, 0x0000},          {"na", 0x95, -1, 0},
        {"na", 0xB3, 6, 0x148C},          {"na", 0x80, -1, 0},
        {"na", 0x02, -1, 0},              {"na", 0x185, -1, 0},
        {"eu", 0x85, -1, 0},              {"", 0x85, -1, 0},
        {"nav", 0x85, -1, 0},             {"n", 0x81, -1, 0},
    };
    for (const auto& c : cases) {
        // The region stays on the object from row to row, so it is set again even where it does
        // not change.
        s.SetMapRegion(c.region);
        const MapLabelFrame* base = nullptr;
        const MapTextStyle* baseText = nullptr;
        // The qualified call skips the override and asks the base class directly. Rows without a
        // shield must then return the very same pointers, not just equal styles.
        s.DrawStyleSet::GetRoadLabelStyle(c.kind, &base, &baseText);
        const MapLabelFrame* f = nullptr;
        const MapTextStyle* t = nullptr;
        s.GetRoadLabelStyle(c.kind, &f, &t);
        const std::string at = std::string(c.region) + " " + std::to_string(c.kind);
        if (c.firstFrame < 0) {
            EXPECT_EQ(f, base) << at;
            EXPECT_EQ(t, baseText) << at;
            continue;
        }
        ASSERT_NE(f, nullptr) << at;
        EXPECT_EQ(f->kind, kLabelFrameShield) << at;
        EXPECT_EQ(f->firstFrame, c.firstFrame) << at;
        int32_t w = 0, h = 0;  // the GUIDEPOST frames are 30 x 20
        // The size identifies the set: the sign frames are 20 wide and no filled map icon is 30 x
        // 20. Reading firstFrame + 2 also proves that the shield's three frames all lie inside the
        // set.
        GetImageSize(f->imageSet, f->firstFrame + 2, w, h);
        EXPECT_EQ(w, 30) << at;
        EXPECT_EQ(h, 20) << at;
        EXPECT_EQ(t->colour, c.text) << at;
        EXPECT_EQ(t->font, s.listFont(0)) << at;
        EXPECT_EQ(t->halo, 0) << at;
    }
}

TEST_F(StylesWithFontsTest, IconsFromTheCategoryItemsAndTheSignSet) {
    FakeCategories index;
    // The type of a feature is a position in this list and the value there is its icon frame. The
    // 0 in third place stands for an entry without an icon.
    index.items = {3, 5, 0, 7};
    MapScreenStyles s(nullptr, 800, 480, &index, PoiCategorySets{});
    EXPECT_EQ(s.poiEntryCount(), 4);
    // The sets are told apart by their frame sizes.
    const MapIconStyle* first = nullptr;
    s.GetFeatureIconStyle(0, &first);
    const int32_t mapIcons = first->imageSet;
    ASSERT_GE(mapIcons, 0);
    // Type 2 has item 0 and so gets frame 0 with no size. Types 4 and -1 lie outside the four
    // items and fall back to the first item's icon, frame 3. Anchors are half the size rounded
    // down: 5 x 7 gives 2 and 3.
    const struct {
        int32_t type, frame, w, h;
    } poi[] = {{0, 3, 5, 7}, {1, 5, 7, 9}, {2, 0, 0, 0}, {3, 7, 9, 11}, {4, 3, 5, 7}, {-1, 3, 5, 7}};
    for (const auto& c : poi) {
        const MapIconStyle* icon = nullptr;
        s.GetFeatureIconStyle(c.type, &icon);
        EXPECT_EQ(icon->imageSet, mapIcons) << c.type;
        EXPECT_EQ(icon->frame, c.frame) << c.type;
        EXPECT_EQ(icon->width, c.w) << c.type;
        EXPECT_EQ(icon->height, c.h) << c.type;
        EXPECT_EQ(icon->anchorX, c.w / 2) << c.type;
        EXPECT_EQ(icon->anchorY, c.h / 2) << c.type;
    }
    for (int32_t sign : {0, 9, 17}) {
        const MapIconStyle* icon = nullptr;
        s.GetSignIconStyle(sign, &icon);
        EXPECT_NE(icon->imageSet, mapIcons);
        EXPECT_EQ(icon->frame, sign);
        EXPECT_EQ(icon->width, 20);
        EXPECT_EQ(icon->height, 10 + sign);
        EXPECT_EQ(icon->anchorY, (10 + sign) / 2);
        EXPECT_TRUE(s.HasSignIcon(sign));
    }
    // The set ends at frame 17, so sign 18 has no icon.
    EXPECT_FALSE(s.HasSignIcon(18));
    const MapIconStyle* icon = nullptr;
    s.GetKind2IconStyle(&icon);
    EXPECT_EQ(icon->frame, 61);
    EXPECT_EQ(icon->width, 63);
    EXPECT_EQ(icon->anchorX, 31);
    s.GetKind7IconStyle(&icon);
    EXPECT_EQ(icon->frame, 62);
    EXPECT_EQ(icon->anchorY, 33);
    EXPECT_EQ(icon->imageSet, mapIcons);
    EXPECT_FALSE(s.HasExtraIcon(0));
    // Without an index there are no point-of-interest entries at all.
    MapScreenStyles none(nullptr, 800, 480);
    EXPECT_EQ(none.poiEntryCount(), 0);
    EXPECT_FALSE(none.HasFeatureIcon(0));
}

// Main categories by their bit, groups by theirs, brands as their parent
// main category (only parents with a bit below 88); keys without an entry
// or not in the index change nothing.
TEST(MapScreenStylesPoiTest, VisibilityFromTheCategorySets) {
    FakeCategories index;
    // The value 9 is arbitrary but not zero, which is what makes an entry count as having an icon.
    index.items.assign(12, 9);  // every entry has an icon frame ...
    index.items[8] = 0;         // ... except entry 8
    index.items[10] = 3;        // key 0's item value: main category 3
    index.items[11] = 100;      // key 6's item value: beyond the main set
    // The brand rows reach main category 3 through items[10], not through the code of key 10,
    // which is 88. Likewise parent 11 leads to the value 100, which is no main category, so key 5
    // has nothing to follow.
    index.keys = {
        {3, 0, kNoCategoryKey},       // key 0: main 3 -> entry 0
        {87, 1, kNoCategoryKey},      // key 1: main 87 -> entry 1
        {1001, 2, kNoCategoryKey},    // key 2: group 0 -> entry 2
        {1098, 3, kNoCategoryKey},    // key 3: group 97 -> entry 3
        {10001, 4, 10},               // key 4: brand 0, parent key 10 (item 3)
        {10002, 5, 11},               // key 5: brand 1, parent key 11 (item 100)
        {10003, 6, kNoCategoryKey},   // key 6: brand 2 without parent
        {15241, 7, 10},               // key 7: brand 5240, parent main 3
        {5, 8, kNoCategoryKey},       // key 8: main 5 -> entry 8 (frame 0)
        {6, 40, kNoCategoryKey},      // key 9: main 6 -> no such entry
        {88, 9, kNoCategoryKey},      // key 10: code 88, not a main category
        {1099, 9, kNoCategoryKey},    // key 11: beyond the groups
    };
    // The ranges reach the highest number used of each sort: 87 for key 1, 1098 - 1001 = 97 for
    // key 3 and 15241 - 10001 = 5240 for key 7.
    BitSet main, groups, brands;
    main.SetRange(0, 87);
    groups.SetRange(0, 97);
    brands.SetRange(0, 5240);
    main.Set(3);
    main.Set(5);
    main.Set(6);
    groups.Set(97);
    brands.Set(1);  // follows nothing: its parent's value is not a main category
    // The sets are passed as pointers, so the styles see later changes to the bits, and the sets
    // must live as long as s uses them. The brand set is also written to.
    PoiCategorySets sets{&main, &groups, &brands};
    MapScreenStyles s(nullptr, 320, 240, &index, sets);
    // Entries 0 and 3 show by their own bits, 4 and 7 through main category 3. Entry 5 stays
    // hidden although brand bit 1 is set, because a brand's own bit does not show it. Entry 8
    // reads 0 although main bit 5 is set, as its item is 0.
    const uint8_t shown[] = {1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
    for (int32_t e = 0; e < 12; ++e) EXPECT_EQ(s.GetVisibleEntry(e), shown[e]) << e;
    EXPECT_FALSE(s.HasFeatureIcon(8));  // shown, but without an icon frame
    EXPECT_TRUE(s.HasFeatureIcon(0));
    EXPECT_EQ(s.GetVisibleEntry(12), 0);
    EXPECT_EQ(s.GetVisibleEntry(-1), 0);
    // Building the styles has already written to the brand set: bits 0 and 5240 were not set above
    // but now follow main category 3. Bit 1 keeps its value and bit 2 stays clear, as neither has
    // a main category to follow.
    EXPECT_TRUE(brands.Test(0));
    EXPECT_TRUE(brands.Test(1));
    EXPECT_FALSE(brands.Test(2));
    EXPECT_TRUE(brands.Test(5240));

    // The settings change: main 3 hidden, 87 shown, group 0 shown.
    main.Clear(3);
    main.Set(87);
    groups.Set(0);
    // Changed bits take effect through this call; the entries are worked out here, not when they
    // are asked for.
    s.ApplyPoiVisibility();
    const uint8_t after[] = {0, 1, 1, 1, 0, 0, 0, 0};
    for (int32_t e = 0; e < 8; ++e) EXPECT_EQ(s.GetVisibleEntry(e), after[e]) << e;
    // Brand bits are cleared as well as set when their main category changes. Bit 1 has no valid
    // parent and is again left alone.
    EXPECT_FALSE(brands.Test(0));
    EXPECT_FALSE(brands.Test(5240));
    EXPECT_TRUE(brands.Test(1));
}

// A finer category (codes 88 to 1000) shows as the nearest main category
// above it; one under no main category, or under a group, stays hidden.
TEST(MapScreenStylesPoiTest, FinerCategoriesFollowTheirMainCategory) {
    FakeCategories index;
    index.items.assign(6, 9);
    // Here parent is a position in keys. Key 2 needs two steps, by way of key 1 with code 120, to
    // reach main category 2. Key 4 ends at a group and stays hidden even though that group itself
    // is shown.
    index.keys = {
        {2, 0, kNoCategoryKey},     // key 0: main 2 -> entry 0
        {120, 1, 0},                // key 1: under main 2 -> entry 1
        {130, 2, 1},                // key 2: under key 1, so main 2 -> entry 2
        {140, 3, kNoCategoryKey},   // key 3: no main category above -> entry 3
        {150, 4, 5},                // key 4: under a group -> entry 4
        {1001, 5, kNoCategoryKey},  // key 5: group 0 -> entry 5
    };
    BitSet main, groups;
    main.SetRange(0, 87);
    groups.SetRange(0, 97);
    main.Set(2);
    groups.Set(0);
    // The brand set may be null when the index has no brand keys.
    MapScreenStyles s(nullptr, 320, 240, &index, PoiCategorySets{&main, &groups, nullptr});
    const uint8_t shown[] = {1, 1, 1, 0, 0, 1};
    for (int32_t e = 0; e < 6; ++e) EXPECT_EQ(s.GetVisibleEntry(e), shown[e]) << e;
    // One bit takes entries 0, 1 and 2 with it, while the group's entry 5 stays. Setting it again
    // must bring all three back, so hiding an entry may not lose its link to the main category.
    main.Clear(2);
    s.ApplyPoiVisibility();
    const uint8_t hidden[] = {0, 0, 0, 0, 0, 1};
    for (int32_t e = 0; e < 6; ++e) EXPECT_EQ(s.GetVisibleEntry(e), hidden[e]) << e;
    main.Set(2);
    s.ApplyPoiVisibility();
    for (int32_t e = 0; e < 6; ++e) EXPECT_EQ(s.GetVisibleEntry(e), shown[e]) << e;
}

TEST(MapScreenStylesPoiTest, ParentKeyIndexRule) {
    // Two limits apply, the key count and the length of the array. Key 3 has parent 1 with a count
    // of 4 but none with a count of 3, and key 5 has none although the count is 9, because the
    // array ends after four.
    const uint16_t parents[] = {kNoCategoryKey, 0, 0, 1};
    const struct {
        uint32_t keyCount, key;
        uint16_t parent;
    } cases[] = {{4, 0, kNoCategoryKey}, {4, 1, 0}, {4, 3, 1}, {4, 4, kNoCategoryKey},
                 {3, 3, kNoCategoryKey}, {9, 5, kNoCategoryKey}, {4, 0xFFFF, kNoCategoryKey}};
    for (const auto& c : cases)
        EXPECT_EQ(ParentKeyIndex(parents, c.keyCount, c.key), c.parent) << c.keyCount << " " << c.key;
}

TEST(MapScreenStylesTest, GreyPaletteKeepsWidthsUntilTheNextScheme) {
    MapScreenStyles s(nullptr, 800, 480);
    s.SetColourScheme(5);
    s.SetGreyPalette();
    const MapFillStyle* bg = nullptr;
    s.GetBackgroundStyle(&bg);
    EXPECT_EQ(Colour(bg), 0xFFDF);
    EXPECT_EQ(bg->mode, 0);
    const struct {
        int cls;
        uint16_t inner, outline;
    } grey[] = {{0, Rgb(142, 140, 140), Rgb(118, 118, 118)}, {1, Rgb(153, 151, 151), Rgb(125, 125, 125)},
                {2, Rgb(176, 175, 175), Rgb(142, 140, 140)}, {3, Rgb(191, 190, 190), Rgb(163, 162, 162)},
                {4, Rgb(220, 218, 218), Rgb(189, 186, 186)}};
    // The greys have to hold at coarse, middle and fine scales, because the colours must not come
    // back when the scale changes.
    for (uint32_t scale : {5000000u, 100000u, 2500u}) {
        for (const auto& g : grey) {
            EXPECT_EQ(Road(s, scale, g.cls)->colour, g.inner) << scale << " " << g.cls;
            EXPECT_EQ(Outline(s, scale, g.cls)->colour, g.outline) << scale << " " << g.cls;
        }
    }
    // The widths are those of the coloured scheme, 24 and 24 + 8 = 32, so the grey palette
    // replaces road colours without touching the geometry.
    EXPECT_EQ(Road(s, 2500, 0)->width, 24);
    EXPECT_EQ(Outline(s, 2500, 0)->width, 32);
    // Areas stay in the scheme's colours.
    const MapFillStyle* area = nullptr;
    s.GetAreaStyle(12, &area);
    EXPECT_EQ(Colour(area), Rgb(221, 221, 221));
    // The same scheme number is set again on purpose. It has to rebuild the colours even though
    // the number does not change, as this is how the grey palette is left.
    s.SetColourScheme(5);
    s.GetBackgroundStyle(&bg);
    EXPECT_EQ(Colour(bg), Rgb(205, 70, 16));
    EXPECT_EQ(Road(s, 20000, 0)->colour, Rgb(251, 209, 82));
}

TEST(MapScreenStylesTest, Kind2FeaturesFollowTheMapLayerOption) {
    MapScreenStyles s(nullptr, 800, 480);
    // The kind 2 features show on a new object, as they do with option 0; option 1 hides them.
    EXPECT_TRUE(s.ShowsKind2Features());
    s.SetMapLayerOption(1);
    EXPECT_FALSE(s.ShowsKind2Features());
    s.SetMapLayerOption(0);
    EXPECT_TRUE(s.ShowsKind2Features());
    EXPECT_TRUE(s.ShowsKind7Features());
}

}  // namespace
}  // namespace nav
