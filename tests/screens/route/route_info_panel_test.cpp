// The route information panel: how a name is fitted into its box (as one
// table over the screen layouts), the limits of every text cut on
// character boundaries, the name's parts, the standard captions under the
// caption-swapping language, the bar's pictures and its suffix font, and
// the route pages' and plan editor's card pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/route/route_info_panel.h"
#include "nav/text/text_table.h"
#include "nav/ui/bitmap_archive.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// The bar's frames on top of the fixture's "MENU" set: flag 61, clock 62,
// left end 63, middle tile 64, right end 65.
std::vector<ArchiveSet> PanelSets() {
    std::vector<ArchiveSet> sets = FixtureSets();
    ArchiveSet& menu = sets[0];
    menu.frames.resize(std::max<size_t>(menu.frames.size(), 66));
    const FrameSize bar[] = {{61, 20, 20}, {62, 20, 20}, {63, 6, 40}, {64, 1, 40}, {65, 6, 40}};
    for (const FrameSize& s : bar)
        menu.frames[static_cast<size_t>(s.frame)] = SolidFrame(s.w, s.h, FrameColour(s.frame));
    return sets;
}

bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}

class RouteInfoPanelTest : public ToolkitFixture {
protected:
    void SetUp() override { Screen(800, 480); }
    void Screen(int32_t w, int32_t h) {
        if (registry_ != nullptr) ToolkitFixture::TearDown();
        SetUpScreen(w, h);
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(PanelSets());
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
    }
    RouteInfoPanel* Make(int32_t mode, int32_t x, int32_t y, int32_t w, int32_t h) {
        auto* p = new RouteInfoPanel(nullptr, x, y, w, h, gMenuImageSet, mode);
        return p;
    }
    RouteInfoPanel* Paint(RouteInfoPanel* p) {
        p->Show();
        p->Invalidate();
        Pump();
        return p;
    }
    void SetName(RouteInfoPanel* p, const std::string& name) {
        p->SetName(name.data(), static_cast<int32_t>(name.size()), nullptr);
    }
    // Width of n characters of the stand-in monospaced face at a cell.
    int32_t Chars(int32_t n, int32_t cell) { return n * CharWidth(cell); }
};

// ---- Fitting the name ------------------------------------------------------------

TEST_F(RouteInfoPanelTest, FittingTheNameAsOneTable) {
    struct Case {
        const char* what;
        int32_t screenW, screenH;
        int32_t panelW;
        std::string name;
        // Expected: 0 = keep the caller's cell, -1 = some narrowed cell
        // between 10 and the caller's, else that cell.
        int32_t cell;
        std::string line1, line2;
    };
    // The large panel's name box: 394 - 20 = 374 pixels, bold 22. The
    // small (320 x 240) panel's: 97 - 3 = 94 pixels, bold 14.
    const std::string longWord = Repeat("A", 100);
    const std::string euros = Repeat("\xE2\x82\xAC", 40);  // 120 bytes, 3 a character
    const std::string spaced = Repeat("a", 39) + " " + Repeat("b", 19) + " " + Repeat("c", 29) + " " + Repeat("d", 9);
    const Case cases[] = {
        {"fits at once", 800, 480, 394, "Main Street", 0, "Main Street", ""},
        {"narrowed", 800, 480, 394, Repeat("N", 30), -1, Repeat("N", 30), ""},
        {"narrowed to the 9-pixel cell", 800, 480, 394, Repeat("W", 70), 9, Repeat("W", 70), ""},
        // The last space whose text before it fits (59 characters at 9).
        {"two lines at a space", 800, 480, 394, spaced, 9, spaced.substr(0, 59), spaced.substr(60)},
        {"no space: two bytes before the longest fitting prefix ends", 320, 240, 97, longWord, 9, "", ""},
        {"no space: never inside a character", 320, 240, 97, euros, 9, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen(c.screenW, c.screenH);
        const bool large = c.screenW == 800;
        const int32_t callerCell = large ? 22 : 14;
        const int32_t box = c.panelW - (large ? 20 : 3);
        RouteInfoPanel* p = Make(RouteInfoPanel::kPanel, 0, 0, c.panelW, c.screenH - 72);
        SetName(p, c.name);
        Paint(p);
        const RouteInfoPanel::FitResult& fit = p->lastFit();
        if (c.cell == 0) {
            EXPECT_EQ(fit.cellWidth, callerCell);
        } else if (c.cell < 0) {
            EXPECT_LT(fit.cellWidth, callerCell);
            EXPECT_GT(fit.cellWidth, 9);
            const int32_t n = static_cast<int32_t>(c.name.size());
            EXPECT_LT(Chars(n, fit.cellWidth), box);
            EXPECT_GE(Chars(n, fit.cellWidth + 1), box);
        } else {
            EXPECT_EQ(fit.cellWidth, c.cell);
        }
        if (!c.line1.empty() || !c.line2.empty()) {
            EXPECT_EQ(fit.line1, c.line1);
            EXPECT_EQ(fit.line2, c.line2);
        }
        // Nothing is lost or split between the lines.
        EXPECT_TRUE(ValidUtf8(fit.line1)) << fit.line1;
        EXPECT_TRUE(ValidUtf8(fit.line2)) << fit.line2;
        const bool atSpace = !fit.line2.empty() && c.name.size() == fit.line1.size() + 1 + fit.line2.size();
        EXPECT_EQ(atSpace ? fit.line1 + " " + fit.line2 : fit.line1 + fit.line2, c.name);
        p->Destroy();
        Pump();
    }
}

// Without a space the break falls two bytes before the end of the longest
// prefix that fits the 9-pixel cell; a character that those two bytes would
// split goes whole to the second line.
TEST_F(RouteInfoPanelTest, BreakWithoutSpaceKeepsCharactersWhole) {
    Screen(320, 240);
    const int32_t box = 97 - 3;
    const int32_t fitting = box / CharWidth(9);  // characters of the longest fitting prefix
    struct Case {
        std::string unit;
        size_t line1Bytes;
    };
    // ASCII: exactly two bytes back. Three-byte characters: the cut two
    // bytes back lands inside the last character, which moves down whole.
    for (const Case& c : {Case{"A", static_cast<size_t>(fitting - 2)},
                          Case{"\xE2\x82\xAC", static_cast<size_t>(3 * (fitting - 1))}}) {
        RouteInfoPanel* p = Make(RouteInfoPanel::kPanel, 0, 0, 97, 168);
        const std::string name = Repeat(c.unit, 40);
        SetName(p, name);
        Paint(p);
        EXPECT_EQ(p->lastFit().cellWidth, 9);
        EXPECT_EQ(p->lastFit().line1.size(), c.line1Bytes) << c.unit;
        EXPECT_EQ(p->lastFit().line1 + p->lastFit().line2, name);
        p->Destroy();
        Pump();
    }
}

// ---- Limits ------------------------------------------------------------------------

TEST_F(RouteInfoPanelTest, NameOf128BytesOrMoreShowsItsFirst127) {
    RouteInfoPanel* p = Make(RouteInfoPanel::kPanel, 0, 0, 394, 362);
    SetName(p, Repeat("x", 200));
    EXPECT_EQ(p->name(), Repeat("x", 127));
    EXPECT_EQ(p->mainLength(), 127);
    // A two-byte character across the 127th byte is left out whole.
    SetName(p, Repeat("x", 126) + "\xC3\xA9" + "yy");
    EXPECT_EQ(p->name(), Repeat("x", 126));
    EXPECT_EQ(p->mainLength(), 126);
    // The stored name stays terminated for callers that read it as a C string.
    EXPECT_EQ(p->name().data()[p->name().size()], '\0');
    SetName(p, "");
    EXPECT_TRUE(p->name().empty());
    EXPECT_EQ(p->mainLength(), 0);
}

TEST_F(RouteInfoPanelTest, EverySetterCutsOnACharacterBoundary) {
    RouteInfoPanel* p = Make(RouteInfoPanel::kPanel, 0, 0, 394, 362);
    using Setter = void (RouteInfoPanel::*)(const char*, int32_t);
    using Getter = std::string_view (RouteInfoPanel::*)() const;
    struct Case {
        const char* what;
        Setter set;
        Getter get;
        size_t limit;
    };
    const Case cases[] = {
        {"value", &RouteInfoPanel::SetValueText, &RouteInfoPanel::valueText, 9},
        {"name caption", &RouteInfoPanel::SetNameCaption, &RouteInfoPanel::nameCaption, 9},
        {"distance", &RouteInfoPanel::SetDistanceText, &RouteInfoPanel::distanceText, 9},
        {"unit", &RouteInfoPanel::SetDistanceUnitText, &RouteInfoPanel::distanceUnit, 9},
        {"suffix", &RouteInfoPanel::SetValueSuffix, &RouteInfoPanel::valueSuffix, 15},
        {"distance caption", &RouteInfoPanel::SetDistanceCaption, &RouteInfoPanel::distanceCaption, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ascii = Repeat("k", 20);
        (p->*c.set)(ascii.data(), static_cast<int32_t>(ascii.size()));
        EXPECT_EQ((p->*c.get)(), ascii.substr(0, c.limit));
        // "é" is two bytes: an odd limit would end inside one.
        const std::string accents = Repeat("\xC3\xA9", 10);
        (p->*c.set)(accents.data(), static_cast<int32_t>(accents.size()));
        EXPECT_EQ((p->*c.get)(), accents.substr(0, c.limit & ~size_t{1}));
        (p->*c.set)("abc", 3);
        EXPECT_EQ((p->*c.get)(), "abc");
        (p->*c.set)("abc", 0);
        EXPECT_TRUE((p->*c.get)().empty());
    }
    // The value caption: line 1 is the suffix's field.
    const std::string line = Repeat("\xC3\xA9", 10);
    p->SetValueCaption(line.data(), 20, "Time:", 5);
    EXPECT_EQ(p->valueSuffix(), line.substr(0, 14));
    EXPECT_EQ(p->valueCaption2(), "Time:");
}

TEST_F(RouteInfoPanelTest, PartsNarrowTheMainPart) {
    RouteInfoPanel* p = Make(RouteInfoPanel::kBar, 0, 0, 652, 40);
    const std::string name = "Rue de la Paix (Paris)";
    TextParts parts;
    parts.prefixStart = 0;
    parts.prefixLength = 4;  // "Rue "
    parts.secondPrefixStart = 4;
    parts.secondPrefixLength = 6;  // "de la "
    parts.suffixStart = 14;
    parts.suffixLength = 8;  // " (Paris)"
    p->SetName(name.data(), static_cast<int32_t>(name.size()), &parts);
    EXPECT_EQ(p->mainStart(), 10);
    EXPECT_EQ(p->mainLength(), 4);  // "Paix"
    // Drawn with its parts, not fitted; a paint over parts reaching past the
    // name does not read beyond it.
    parts.suffixStart = 200;
    parts.suffixLength = 100;
    p->SetName(name.data(), static_cast<int32_t>(name.size()), &parts);
    Paint(p);
    EXPECT_EQ(p->lastFit().cellWidth, 0);
    p->SetName(name.data(), static_cast<int32_t>(name.size()), nullptr);
    EXPECT_EQ(p->mainStart(), 0);
    EXPECT_EQ(p->mainLength(), static_cast<int32_t>(name.size()));
}

// ---- Captions ----------------------------------------------------------------------

class PanelCaptionTest : public RouteInfoPanelTest {
protected:
    void TearDown() override {
        RouteInfoPanelTest::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    void Languages() {
        std::vector<cardbuilder::StringArcLanguage> languages;
        for (int i = 0; i < 8; ++i) {
            cardbuilder::StringArcLanguage l;
            l.code = "l" + std::to_string(i);
            l.region = "xx";
            l.resident[0].resize(76);
            l.resident[0][72] = "Start";
            l.resident[0][73] = "Distance";
            l.resident[0][74] = "Travel";
            l.resident[0][75] = "time";
            languages.push_back(l);
        }
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc(languages));
        SetStringArchivePath("\\app\\string.arc");
    }
    TempDir root_;
};

TEST_F(PanelCaptionTest, LanguageSevenSwapsTheValueCaptionLines) {
    Languages();
    struct Case {
        int language;
        const char* line1;
        const char* line2;
    };
    for (const Case& c : {Case{0, "Travel", "time:"}, Case{7, "time", "Travel:"}, Case{6, "Travel", "time:"}}) {
        SetUiLanguage(c.language);
        ASSERT_EQ(GetUiLanguage(), c.language);
        RouteInfoPanel* p = Make(RouteInfoPanel::kPanel, 0, 0, 394, 362);
        p->SetStandardCaptions();
        EXPECT_EQ(p->nameCaption(), "Start:");
        EXPECT_EQ(p->distanceCaption(), "Distance:");
        EXPECT_EQ(p->valueSuffix(), c.line1) << c.language;
        EXPECT_EQ(p->valueCaption2(), c.line2) << c.language;
        p->Destroy();
        Pump();
    }
}

// The two value caption lines share one narrowing, driven by the wider.
TEST_F(RouteInfoPanelTest, ValueCaptionLinesNarrowTogether) {
    RouteInfoPanel* p = Make(RouteInfoPanel::kPanel, 0, 0, 200, 362);
    const std::string wide = Repeat("m", 15);  // 15 x 13 > 180 at bold 22
    p->SetValueCaption("ab", 2, wide.data(), static_cast<int32_t>(wide.size()));
    Paint(p);
    const int32_t cell = p->lastCaptionCell();
    EXPECT_LT(cell, 22);
    EXPECT_LT(Chars(15, cell), 180);
    EXPECT_GE(Chars(15, cell + 1), 180);
    p->SetValueCaption("ab", 2, "cd:", 3);
    Paint(p);
    EXPECT_EQ(p->lastCaptionCell(), 22);
}

// ---- The bar -------------------------------------------------------------------------

TEST_F(RouteInfoPanelTest, BarSuffixFontBySuffixLength) {
    struct Case {
        int32_t screenW, screenH;
        const char* suffix;
        int32_t cell;
    };
    for (const Case& c : {Case{800, 480, "AM", 16}, Case{800, 480, "a.m", 16}, Case{800, 480, "a.m.", 14},
                          Case{480, 272, "p.m", 10}, Case{480, 272, "p.m.", 7}}) {
        Screen(c.screenW, c.screenH);
        RouteInfoPanel* p = Make(RouteInfoPanel::kBar, 1, 1, c.screenW == 800 ? 652 : c.screenW - 88, 40);
        p->SetValueText("12:34", 5);
        p->SetValueSuffix(c.suffix, static_cast<int32_t>(std::string(c.suffix).size()));
        Paint(p);
        EXPECT_EQ(p->lastSuffixCell(), c.cell) << c.suffix << " on " << c.screenW;
    }
}

TEST_F(RouteInfoPanelTest, BarBackgroundSpansTheBarAndPanelIsBlack) {
    RouteInfoPanel* bar = Make(RouteInfoPanel::kBar, 1, 1, 652, 40);
    Paint(bar);
    EXPECT_EQ(At(1, 38), FrameColour(63));
    EXPECT_EQ(At(1 + 300, 38), FrameColour(64));
    // The right end follows the last tile: the bar's last pixel column is
    // one short of its width.
    EXPECT_EQ(At(1 + 652 - 7, 38), FrameColour(65));
    EXPECT_EQ(At(1 + 652 - 2, 38), FrameColour(65));
    EXPECT_EQ(At(1 + 652 - 8, 38), FrameColour(64));
    EXPECT_NE(At(1 + 652 - 1, 38), FrameColour(65));
    EXPECT_EQ(At(1 + 7, 10 + 1 + 5), FrameColour(61));
    EXPECT_EQ(At(1 + 652 - 20 - 120 + 5, 10 + 1 + 5), FrameColour(62));

    RouteInfoPanel* panel = Make(RouteInfoPanel::kPanel, 400, 59, 394, 362);
    Paint(panel);
    EXPECT_EQ(At(400 + 393, 59 + 361), 0x0000);
    EXPECT_EQ(At(400, 59), 0x0000);
}

// ---- The card's pictures ---------------------------------------------------------

struct CardScreen {
    int32_t w, h;
    const char* archive;
};
constexpr CardScreen kCardScreens[] = {{800, 480, "bitmap.800.arc"}, {480, 272, "bitmap.arc"},
                                       {320, 240, "bitmap.arc"}};

// The sizes of the first 300 "MENU" frames of an archive, 0 x 0 for a frame
// it lacks; empty when the archive or the set does not open.
std::vector<std::pair<int32_t, int32_t>> MenuFrameSizes(const std::filesystem::path& archive) {
    BitmapArchive a;
    if (!a.OpenHostFile(archive)) return {};
    const int32_t slot = a.OpenSet("MENU");
    if (slot < 0) return {};
    std::vector<std::pair<int32_t, int32_t>> size(300, {0, 0});
    {
        LockedImageSet locked(&a, slot);
        for (int i = 0; i < 300; ++i) {
            const ImageFrame* f = locked.Frame(i);
            if (f != nullptr) size[static_cast<size_t>(i)] = {f->width, f->height};
        }
    }
    a.CloseSet(slot);
    return size;
}

// The route pages' "MENU" frames are in both archives at sizes that keep to
// the places the pages give them.
TEST(RouteCardImages, RoutePageFramesFitTheirPlaces) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir.path(), &error)) << error;
    for (const CardScreen& s : kCardScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const bool wide = s.w == 800;
        const auto size = MenuFrameSizes(dir.path() / "tavrin/app" / s.archive);
        ASSERT_FALSE(size.empty());
        for (int i : {38, 39, 61, 62, 63, 64, 65, 89, 91, 92, 95, 96, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107,
                      108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 266, 267}) {
            EXPECT_GT(size[static_cast<size_t>(i)].first, 0) << i;
            EXPECT_GT(size[static_cast<size_t>(i)].second, 0) << i;
        }
        // The bar: one height for its three pieces, a one-pixel tile, and
        // room below it before the pages' boxes start (y 59 or 36).
        const int32_t barHeight = size[63].second;
        EXPECT_EQ(size[64].second, barHeight);
        EXPECT_EQ(size[65].second, barHeight);
        EXPECT_EQ(size[64].first, 1);
        EXPECT_LE(1 + barHeight, wide ? 57 : 34);
        // The icons: the flag ends before the name box (x 35 or 25), both
        // stand inside the bar at y 10 or 6.
        const int32_t iconTop = wide ? 10 : 6;
        EXPECT_LE(7 + size[61].first, wide ? 35 : 25);
        EXPECT_LE(iconTop + size[61].second, barHeight);
        EXPECT_LE(iconTop + size[62].second, barHeight);
        // The bar's texts stay inside it.
        EXPECT_LE(wide ? 15 + 16 : 10 + 10, barHeight);
        // The phone icon is no higher than the progress page's text line.
        EXPECT_LE(size[89].second, wide ? 24 : 14);
        // The next-stop box: its title band holds the title row (40 or 24
        // high), corner pieces of one width, one-pixel tiles.
        EXPECT_EQ(size[114].second, wide ? 40 : 24);
        EXPECT_EQ(size[115].second, size[114].second);
        EXPECT_EQ(size[116], size[114]);
        EXPECT_EQ(size[115].first, 1);
        EXPECT_EQ(size[118].first, 1);
        EXPECT_EQ(size[117], size[119]);
        EXPECT_EQ(size[117].first, size[114].first);
        // The bottom edge ends above the box's buttons' room.
        EXPECT_LE(size[117].second, wide ? 20 : 12);
        // The progress pages centre a level bar as wide as frame 266.
        EXPECT_LE(size[266].first, s.w - 20);
    }
}

// The plan editor's frames. The order icon (91, pressed 92) inside a
// quarter of the bottom row beside the close button (frame 13), whose
// buttons are as high as the list rows (51 on 800 x 480, else 30). The stop
// popup's six buttons, each a sixth of the screen wide less 2, drawn from a
// left end, a one-pixel middle and a right end (98 to 100, pressed 101 to
// 103 alike), as high as the left end; every icon they show (the
// destination flag 38 or the marker 95, then 104 to 112) stands inside one,
// each but the flag with its pressed look (the next frame) of the same size:
// the frame after the flag is the traffic detail page's previous button,
// not a pressed flag. The leg-options box's top edge (corners 114 and 116)
// fits the box (548 or 342 wide).
TEST(RouteCardImages, PlanEditorFramesFitTheirPlaces) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir.path(), &error)) << error;
    for (const CardScreen& s : kCardScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const bool wide = s.w == 800;
        const auto size = MenuFrameSizes(dir.path() / "tavrin/app" / s.archive);
        ASSERT_FALSE(size.empty());
        const int32_t row = s.h == 480 ? 51 : 30;
        const int32_t quarter = (s.w - size[13].first - 5) / 4;
        EXPECT_GT(size[91].first, 0);
        EXPECT_EQ(size[92], size[91]);
        EXPECT_LE(size[91].first, quarter - 8);
        EXPECT_LE(size[91].second, row - 4);

        const int32_t buttonW = s.w / 6 - 2;
        const int32_t buttonH = size[98].second;
        EXPECT_LE(1 + 6 * (buttonW + 2) - 2, s.w);
        for (int f : {98, 101}) {
            SCOPED_TRACE(f);
            EXPECT_EQ(size[static_cast<size_t>(f)], size[98]);
            EXPECT_EQ(size[static_cast<size_t>(f + 1)], std::make_pair(1, buttonH));
            EXPECT_EQ(size[static_cast<size_t>(f + 2)], size[98]);
            // Both ends leave room for the middle.
            EXPECT_LT(2 * size[static_cast<size_t>(f)].first, buttonW);
        }
        for (int icon : {38, 95, 104, 106, 108, 110, 112}) {
            SCOPED_TRACE(icon);
            const auto normal = size[static_cast<size_t>(icon)];
            EXPECT_GT(normal.first, 0);
            if (icon != 38) {
                EXPECT_EQ(size[static_cast<size_t>(icon + 1)], normal);
            }
            EXPECT_LE(normal.first, buttonW - 4);
            EXPECT_LE(normal.second, buttonH - 4);
        }

        EXPECT_LE(size[114].first + size[116].first, wide ? 548 : 342);
    }
}

}  // namespace
}  // namespace nav::test
