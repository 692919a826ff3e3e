// The card's texts and pictures for the main menu and its information
// pages, for the address search form, its step pages and the position
// page, for the favourites, their edit pages and the coordinate entry, and
// for the traffic, speed-camera and warning-sign pages, and for the
// settings pages: every text the pages ask for exists in each language, the
// captions and messages fit where the pages put them, and every frame they
// draw is in both archives at a size that keeps to the pages' layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nav/cardbuilder/image_archive_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/test/temp_dir.h"
#include "nav/ui/bitmap_archive.h"
#include "nav/ui/font_mgr.h"
#include "nav/ui/surface_text_canvas.h"
#include "nav/ui/top_menu.h"
#include "surface_test_util.h"

namespace nav {
namespace {
namespace menu_card {

using cardbuilder::StringArcLanguage;

constexpr int kSectionA = 0, kSectionC = 2, kSectionD = 3;

std::filesystem::path TextsDir() {
    const char* data = std::getenv("NAV_TEST_DATA");
    return std::filesystem::path(data ? data : NAV_TEST_DATA_DIR) / ".." / ".." / "tools" / "cardbuilder" /
           "texts";
}

std::vector<int> Range(int first, int last) {
    std::vector<int> ids;
    for (int i = first; i <= last; ++i) ids.push_back(i);
    return ids;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> ids;
    for (const auto& p : parts) ids.insert(ids.end(), p.begin(), p.end());
    return ids;
}

// The captions of the icon grid's entries (main section).
const std::vector<int> kEntryCaptions = Join(
    {{4, 6, 7, 8, 9, 10, 11, 12, 13, 14}, Range(17, 25), {30, 40, 57, 92, 93, 94, 122, 128, 131, 143, 179, 180, 185,
     192, 202, 205, 207, 224, 225, 229, 230, 236, 245, 246, 248, 250, 251, 252}, Range(261, 266), {273, 284, 286, 289}});

struct SectionIds {
    const char* name;
    int section;
    std::vector<int> ids;
};

const std::vector<SectionIds>& MenuTexts() {
    static const std::vector<SectionIds> texts = {
        {"main", kSectionA,
         Join({Range(1, 4), Range(6, 14), Range(17, 25), {30, 40, 45}, Range(54, 57), {60}, Range(92, 94),
               {99, 100, 103, 122, 128, 131, 143}, Range(148, 155), {160, 163, 164, 169, 179, 180, 185, 192, 202,
               205, 207, 224, 225}, Range(228, 230), {236, 245, 246, 248}, Range(250, 252), {254},
               Range(261, 273), {284, 286, 289}})},
        {"third", kSectionC, {21, 22, 44, 45}},
        {"message", kSectionD, Join({Range(6, 9), {18, 19}, Range(28, 30), Range(40, 42)})},
        // The address search form, its step pages and the position page.
        {"search main", kSectionA, Join({Range(31, 39), Range(44, 48), {52, 60, 90, 177, 178, 183, 184}})},
        {"search third", kSectionC, {0, 3, 7}},
        {"search message", kSectionD, {1, 3, 4, 5, 6, 7, 8, 27, 40, 46}},
        // The favourites and recent lists, the home/office, memo and recent
        // edit pages, the save-a-position page and the coordinate entry.
        {"favourites main", kSectionA, Join({Range(47, 53), {60, 76, 88, 144, 145, 237, 250}})},
        {"favourites third", kSectionC, {1, 4, 5}},
        {"favourites message", kSectionD, Join({Range(11, 13), Range(15, 17), Range(22, 24), {38}})},
        // The route plans, their editor and calculation, the own routes and
        // the delete page.
        {"route plans main", kSectionA, {44, 48, 49, 53, 57, 60, 159, 192, 196, 197, 200, 201}},
        {"route plans third", kSectionC, {1}},
        {"route plans message", kSectionD, {2, 6, 7, 8, 37, 40, 46, 55, 56}},
        // The traffic list and detail pages, the traffic filter, the
        // speed-camera settings and the warning filter.
        {"traffic main", kSectionA,
         {23, 39, 45, 60, 65, 118, 119, 120, 121, 142, 147, 156, 157, 158, 173, 174, 175, 176, 202, 203, 206, 223,
          245}},
        {"traffic third", kSectionC, Range(36, 42)},
        {"traffic message", kSectionD, {7, 8}},
        // The settings pages: brightness, volume, voice, general, the
        // on/off pages, route, colour scheme, countdown, the POI symbol
        // switch.
        {"settings main", kSectionA,
         Join({{22, 42, 58, 60}, Range(101, 119), Range(128, 130), {143, 161, 208, 221, 222, 230, 238, 239, 241},
               Range(274, 283), {285, 288}})},
        {"settings third", kSectionC, {10, 13, 14, 15, 17, 46}},
    };
    return texts;
}

class MeasuringFonts;

// Captions that must stay on one line: their text ids, the font size the
// page gives them and the pixels of their button they may take.
struct OneLineFit {
    const char* what;
    std::vector<int> ids;
    int32_t fontSize;
    int32_t room;
    // Written after the text, as the page formats it.
    std::string suffix = {};
    int section = kSectionA;
};

// Captions of the option column's buttons: at most two lines, each inside
// the button's room at the column's font.
struct ColumnFit {
    const char* what;
    std::vector<int> ids;
    int32_t fontSize;
    int32_t room;
};

class MenuCardTextsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        languages_ = new std::vector<StringArcLanguage>();
        for (const char* name : {"en.txt", "fr.txt", "de.txt"}) {
            StringArcLanguage l;
            std::string error;
            ASSERT_TRUE(cardbuilder::ReadTextSource(TextsDir() / name, &l, &error)) << error;
            languages_->push_back(std::move(l));
        }
    }
    static void TearDownTestSuite() {
        delete languages_;
        languages_ = nullptr;
    }
    static std::string Text(const StringArcLanguage& l, int section, int id) {
        const auto& strings = l.resident[static_cast<size_t>(section)];
        return id < static_cast<int>(strings.size()) ? strings[static_cast<size_t>(id)] : std::string();
    }
    // Every language's captions of the fits, each one line inside its room.
    static void ExpectOneLineFits(MeasuringFonts& fonts, const std::vector<OneLineFit>& fits);
    // Every language's option column captions inside their buttons.
    static void ExpectOptionColumnFits(MeasuringFonts& fonts, const std::vector<ColumnFit>& columns);
    static std::vector<StringArcLanguage>* languages_;
};
std::vector<StringArcLanguage>* MenuCardTextsTest::languages_ = nullptr;

TEST_F(MenuCardTextsTest, EveryLanguageHasEveryText) {
    ASSERT_EQ(languages_->size(), 3u);
    for (const StringArcLanguage& l : *languages_) {
        for (const SectionIds& s : MenuTexts()) {
            for (int id : s.ids) EXPECT_FALSE(Text(l, s.section, id).empty()) << l.code << " " << s.name << " " << id;
        }
    }
}

// Lines split at "\n"; what lies past the second line is never shown.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        const size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) return lines;
        at = nl + 1;
    }
}

// The pages measure in DejaVu (the card's VERA_SANS_B); a canvas with a
// font manager made for the measuring.
class MeasuringFonts {
public:
    MeasuringFonts() : mgr_(Config()), canvas_(16, 16) {
        previous_ = pgFontMgr;
        pgFontMgr = &mgr_;
        canvas_.surface.Attach(&context_, canvas_.buffer.data(), 16, 16, 32, 0, 0);
        bold_ = mgr_.GetFont("VERA_SANS_B");
        normal_ = mgr_.GetFont("VERA_SANS_N");
    }
    ~MeasuringFonts() {
        if (bold_ != -1) mgr_.ReleaseFont(bold_);
        if (normal_ != -1) mgr_.ReleaseFont(normal_);
        pgFontMgr = previous_;
    }
    bool ok() const { return bold_ != -1 && normal_ != -1 && mgr_.HasFaces(); }
    int32_t Width(const std::string& line, int32_t size) { return Measure(bold_, line, size); }
    // In the message boxes' text font.
    int32_t NormalWidth(const std::string& line, int32_t size) { return Measure(normal_, line, size); }

private:
    static FontMgrConfig Config() {
        FontMgrConfig c;
        c.fontFolder = "/usr/share/fonts/truetype/dejavu";
        return c;
    }
    FontMgr mgr_;
    FontMgr* previous_ = nullptr;
    test::Canvas canvas_;
    TextContext context_;
    int32_t bold_ = -1;
    int32_t normal_ = -1;

    int32_t Measure(int32_t font, const std::string& line, int32_t size) {
        mgr_.SetFontSize(font, size, size);
        int32_t w = 0, h = 0;
        canvas_.surface.MeasureText(line.data(), static_cast<int32_t>(line.size()), font, w, h);
        return w;
    }
};

void MenuCardTextsTest::ExpectOneLineFits(MeasuringFonts& fonts, const std::vector<OneLineFit>& fits) {
    for (const StringArcLanguage& l : *languages_) {
        for (const OneLineFit& fit : fits) {
            for (int id : fit.ids) {
                const std::string text = Text(l, fit.section, id) + fit.suffix;
                SCOPED_TRACE(l.code + " " + fit.what + " " + std::to_string(id));
                ASSERT_EQ(Lines(text).size(), 1u) << text;
                EXPECT_LE(fonts.Width(text, fit.fontSize), fit.room) << text;
            }
        }
    }
}

void MenuCardTextsTest::ExpectOptionColumnFits(MeasuringFonts& fonts, const std::vector<ColumnFit>& columns) {
    for (const StringArcLanguage& l : *languages_) {
        for (const ColumnFit& c : columns) {
            for (int id : c.ids) {
                const std::vector<std::string> lines = Lines(Text(l, kSectionA, id));
                SCOPED_TRACE(l.code + " option column " + c.what + " " + std::to_string(id));
                ASSERT_LE(lines.size(), 2u);
                for (const std::string& line : lines) EXPECT_LT(fonts.Width(line, c.fontSize), c.room) << line;
            }
        }
    }
}

TEST_F(MenuCardTextsTest, CaptionsFitWhereThePagesPutThem) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    struct Fit {
        const char* what;
        std::vector<int> ids;
        int32_t fontSize;
        int32_t room;  // pixels a line may take
    };
    // Tabs: the tab's width per screen width; entries: the grid's column
    // step, so neighbouring captions never touch; about rows: the caption
    // button (frame 16 of MENU) that carries them.
    const Fit fits[] = {
        {"tabs 320", {1, 2, 3}, 14, 86},
        {"tabs 480", {54, 55, 56}, 14, 135},
        {"tabs 800", {54, 55, 56}, 24, 230},
        {"entries 320", kEntryCaptions, 14, 102},
        {"entries 800", kEntryCaptions, 22, 204},
        {"about 480", {99, 100, 45, 160}, 16, 88},
        {"about 800", {99, 100, 45, 160}, 26, 136},
    };
    for (const StringArcLanguage& l : *languages_) {
        for (const Fit& fit : fits) {
            for (int id : fit.ids) {
                const std::vector<std::string> lines = Lines(Text(l, kSectionA, id));
                SCOPED_TRACE(l.code + " " + fit.what + " " + std::to_string(id));
                ASSERT_LE(lines.size(), 2u);
                for (const std::string& line : lines) {
                    EXPECT_LE(line.size(), IconGridItem::kLineBytes) << line;
                    EXPECT_LT(fonts.Width(line, fit.fontSize), fit.room) << line;
                }
            }
        }
    }
}

// The GPS status page's lines, each its caption and a wide value of the
// kind the page writes after it (a place in Europe), inside their labels
// (bold 14 on 480-wide screens).
TEST_F(MenuCardTextsTest, GpsLinesFitTheirLabels) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    struct Line {
        int id;
        const char* value;
        int32_t width;
    };
    const Line lines[] = {
        {149, ": 2026 12 31", 150},       {150, ":  23:59:59", 150},     {152, ": Very Good(9)", 140},
        {153, ": 99.9", 140},             {151, ": 130 km/h", 140},      {155, ": N  47\xC2\xB0" "59'59.9\"", 160},
        {154, ": E 9\xC2\xB0" "59'59.9\"", 160}, {148, ": 2962m", 140},
    };
    for (const StringArcLanguage& l : *languages_) {
        for (const Line& line : lines) {
            const std::string text = Text(l, kSectionA, line.id) + line.value;
            EXPECT_LE(fonts.Width(text, 14), line.width) << l.code << " " << text;
        }
    }
}

// The address search form's captions in the buttons that carry them, at
// most as wide as each screen gives the caption (the button less the left
// indent and the right margin the caption keeps): the row captions, the whole-region
// button inside the city row, the navigate button, the bottom row's two
// buttons beside the close button (44 or 72 wide), the value of the
// region row when no region is chosen, and the position page's Go.
TEST_F(MenuCardTextsTest, AddressSearchCaptionsFitTheForm) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    const std::vector<int> rowCaptions = {177, 31, 32, 33, 35, 37, 47, 183};
    const std::vector<int> actions = {44, 52, 60};
    const std::vector<int> bottom = {45, 46, 48};
    const std::vector<OneLineFit> fits = {
        {"rows 320", rowCaptions, 14, 105 - 5 - 3},
        {"rows 480", rowCaptions, 14, 150 - 5 - 3},
        {"rows 800", rowCaptions, 24, 255 - 10 - 3},
        {"whole region 480", {39}, 12, 40 - 3},
        {"whole region 800", {39}, 22, 60 - 3},
        {"navigate 480", actions, 14, 160 - 8},
        {"navigate 800", actions, 24, 272 - 8},
        {"bottom 320", bottom, 14, (320 - 44 - 3) / 2 - 8},
        {"bottom 800", bottom, 24, (800 - 72 - 3) / 2 - 8},
        {"no region 320", {178, 184}, 14, 320 - 125 - 8},
    };
    ExpectOneLineFits(fonts, fits);
}

// The favourites pages' captions in their buttons (the button less the
// margins a centred caption keeps): the keyboard button and the Go and
// route-options pair of the home and office pages (90 or 150 wide); the
// bottom rows' two halves beside the close button (save, choose a new
// position, delete, rename, select, map); the recent list's clear-all
// (102 or 172); the coordinate entry's grid button (a fifth of the bottom
// row, 86 on 480-wide and 145 on 800-wide screens).
TEST_F(MenuCardTextsTest, FavouritesCaptionsFitTheirButtons) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    const std::vector<int> small = {47, 60, 76, 145};
    const std::vector<int> bottom = {45, 48, 49, 50, 51, 52};
    const std::vector<OneLineFit> fits = {
        {"small buttons 480", small, 14, 90 - 8},
        {"small buttons 800", small, 24, 150 - 8},
        {"bottom 320", bottom, 14, (320 - 44 - 3) / 2 - 8},
        {"bottom 800", bottom, 24, (800 - 72 - 3) / 2 - 8},
        {"recent clear all 480", {144}, 14, 102 - 8},
        {"recent clear all 800", {144}, 24, 172 - 8},
        {"grid 480", {237}, 14, (480 - 44 - 3) / 5 - 8},
        {"grid 800", {237}, 24, (800 - 72 - 3) / 5 - 8},
    };
    ExpectOneLineFits(fonts, fits);
}

// The favourites page's title row in edit mode: right of the title label
// (415 wide on 800-wide screens, else all but 175 pixels) the add button
// takes 260 or 100 pixels when the clear-all caption measures narrower
// than the add caption, else 120 or 70, and clear-all the rest less 3.
TEST_F(MenuCardTextsTest, FavouritesTitleRowButtonsFit) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    for (const StringArcLanguage& l : *languages_) {
        for (const bool wide : {false, true}) {
            const int32_t size = wide ? 24 : 14;
            const std::string add = Text(l, kSectionA, 53), clear = Text(l, kSectionA, 144);
            const bool clearNarrower = fonts.Width(clear, size) < fonts.Width(add, size);
            const int32_t rest = wide ? 800 - 415 : 175;
            const int32_t addWidth = clearNarrower ? (wide ? 260 : 100) : (wide ? 120 : 70);
            SCOPED_TRACE(l.code + (wide ? " 800" : " 480"));
            EXPECT_LE(fonts.Width(add, size), addWidth - 8) << add;
            EXPECT_LE(fonts.Width(clear, size), rest - addWidth - 3 - 8) << clear;
        }
    }
}

// The route plan and own route pages' captions in their buttons (the
// button less the margins a centred caption keeps): the list pages' bottom
// pairs beside the close button (new plan and delete; record and delete),
// the plan editor's side buttons (rename, choose the start: 100 or 170
// wide) and its bottom row of four beside the close button (add, save,
// calculate in either mode) from 480 pixels wide up.
TEST_F(MenuCardTextsTest, RoutePlanCaptionsFitTheirButtons) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    const std::vector<int> pairs = {196, 197, 159, 49};
    const std::vector<int> side = {200, 201};
    const std::vector<int> row = {53, 48, 44, 60};
    const std::vector<OneLineFit> fits = {
        {"list bottom 320", pairs, 14, (320 - 44 - 3) / 2 - 8},
        {"list bottom 800", pairs, 24, (800 - 72 - 3) / 2 - 8},
        {"editor side 480", side, 14, 100 - 8},
        {"editor side 800", side, 24, 170 - 8},
        {"editor row 480", row, 14, (480 - 44 - 5) / 4 - 8},
        {"editor row 800", row, 24, (800 - 72 - 5) / 4 - 8},
    };
    ExpectOneLineFits(fonts, fits);
}

// The traffic and warning pages' captions where the pages put them (less
// the margins a centred caption keeps where it sits in a button): the event
// list's tabs, "%s [%d]", each (W - 104) / 2 - 4 wide; the detail page's
// detour button (160 or 272); the traffic filter's bottom pair beside the
// close button (44 or 72 wide); the filter's category rows in its list
// beside their icon and the scroll column. On the speed-camera page the
// beep captions (60 x 20 or 102 x 40), the pairs laid side by side (85 x 40
// or 50 x 20: the school-zone and low-bridge pairs and the height unit), and
// the labels above the pairs (the beep label 200 or 300 wide, the zone and
// bridge labels the screen less their x and 10: 195 on 320 x 240).
TEST_F(MenuCardTextsTest, TrafficAndWarningCaptionsFitThePages) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    const std::vector<int> tabs = {39, 203};
    const std::vector<int> sidePairs = {118, 119, 173, 174};
    const std::vector<OneLineFit> fits = {
        {"list tabs 320", tabs, 14, (320 - 104) / 2 - 4 - 8, " [99]"},
        {"list tabs 480", tabs, 14, (480 - 104) / 2 - 4 - 8, " [99]"},
        {"list tabs 800", tabs, 24, (800 - 104) / 2 - 4 - 8, " [99]"},
        {"detour 480", {65}, 14, 160 - 8},
        {"detour 800", {65}, 24, 272 - 8},
        {"filter bottom 320", {206, 60}, 14, (320 - 44 - 3) / 2 - 8},
        {"filter bottom 800", {206, 60}, 24, (800 - 72 - 3) / 2 - 8},
        {"filter rows 320", Range(36, 42), 14, 320 - 6 - 40 - 40, "", kSectionC},
        {"filter rows 800", Range(36, 42), 24, 800 - 6 - 60 - 60, "", kSectionC},
        {"beeps 480", {157, 158}, 14, 60},
        {"beeps 800", {157, 158}, 24, 102},
        {"side pairs 480", sidePairs, 14, 50},
        {"side pairs 800", sidePairs, 24, 85},
        {"beep label 480", {156}, 16, 200},
        {"beep label 800", {156}, 26, 300},
        {"zone labels 320", {175, 176}, 16, 320 - 115 - 10},
        {"zone labels 800", {175, 176}, 26, 800 - 311},
    };
    ExpectOneLineFits(fonts, fits);

    // The speed-camera tabs and the warning filter's title sit in the
    // option column's buttons (90, 160 or 266 wide, 44 or 74 high, the
    // selected mark 38 from the right on 800): at most two lines, each
    // line inside the button before the column fits its font. On 320 x 240
    // the school-zone caption, also a one-line label, is left to that fit.
    const std::vector<ColumnFit> columns = {
        {"320", {120, 121, 147, 223}, 14, 90},
        {"480", {120, 121, 147, 175, 223}, 14, 160},
        {"800", {120, 121, 147, 175, 223}, 24, 266 - 38},
    };
    ExpectOptionColumnFits(fonts, columns);
}

// The settings pages' captions where the pages put them (a caption in a
// button or row keeps 4 pixels each side).
// - Category buttons of the option column, at most two lines: 90, 160 or
//   266 wide less the selected mark (24 or 38; on 320 the column fits
//   its font to the buttons, as the traffic pages' test says), 26 or 36
//   narrower with the general page's eight categories and their scroll
//   arrows (left to the font fitting on 320).
// - Option rows 200 x 20 or 300 x 40; the north-up row also carries its
//   needle (MENU 66) 6 pixels after the text, as wide as the font.
// - Brightness mode labels 70 or 120; reset and test keep their least
//   widths (72 or 122), so the pair stays on screen.
// - Route page: weight rows beside their 26 or 40 radio up to 20 from
//   the right (E = 115, 185 or 301; the motorhome rows from 480 wide: on
//   320 the French one narrows its font by a pixel), the weight and
//   margin titles the panel less 10, the margin unit 42 or 72.
// - Countdown: the first title 90 on 320 (W / 3 otherwise), the other
//   titles W / 3, the hour and minute labels 3 f at f + 2, and the
//   on/off and lead captions C = W / 3 - 2 w51 - 5 (w51 24 or 36; C is
//   53 on 320, where "30 min" takes the button's narrowed font).
// - Titles of the check lists and the colour scheme page ("%s [9/9]").
TEST_F(MenuCardTextsTest, SettingsCaptionsFitThePages) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    const std::vector<int> rows = {109, 110, 112, 113, 114, 115, 42, 116, 117, 118, 119, 280, 281, 282};
    const std::vector<OneLineFit> fits = {
        {"option rows 480", rows, 14, 200 - 8},
        {"option rows 800", rows, 24, 300 - 8},
        {"north up 480", {111}, 14, 200 - 8 - 6 - 14},
        {"north up 800", {111}, 24, 300 - 8 - 6 - 24},
        {"modes 480", {101, 102}, 14, 70 - 8},
        {"modes 800", {101, 102}, 24, 120 - 8},
        {"reset and test 480", {103, 104}, 14, 72 - 8},
        {"reset and test 800", {103, 104}, 24, 122 - 8},
        {"weight rows 320", {221, 241}, 14, 320 - 26 - 115 - 20 - 8},
        {"weight rows 800", {221, 241}, 24, 800 - 40 - 301 - 20 - 8},
        {"truck rows 320", {208}, 14, 320 - 26 - 115 - 20 - 8, " 3.5t-7.5t"},
        {"truck rows 800", {208}, 24, 800 - 40 - 301 - 20 - 8, " 3.5t-7.5t"},
        {"motorhome rows 480", {238}, 14, 480 - 26 - 185 - 20 - 8, " > 3.5t"},
        {"motorhome rows 800", {238}, 24, 800 - 40 - 301 - 20 - 8, " > 3.5t"},
        {"route titles 320", {239, 283}, 14, 320 - 115 - 10},
        {"route titles 800", {239, 283}, 24, 800 - 301 - 10},
        {"margin unit 320", {114, 115}, 14, 42},
        {"margin unit 800", {114, 115}, 24, 72},
        {"countdown first title 320", {274}, 14, 90},
        {"countdown titles 320", {274, 275, 278}, 14, 320 / 3},
        {"countdown titles 800", {274, 275, 278}, 24, 800 / 3},
        {"countdown labels 320", {276, 277}, 16, 3 * 14},
        {"countdown labels 800", {276, 277}, 26, 3 * 24},
        {"countdown on/off 320", {118, 119}, 14, 320 / 3 - 2 * 24 - 5 - 8},
        {"countdown on/off 800", {118, 119}, 24, 800 / 3 - 2 * 36 - 5 - 8},
        {"list titles 320", {10, 15}, 14, 320 - 10, "", kSectionC},
        {"colour title 320", {17}, 14, 320 - 10, " [9/9]", kSectionC},
        {"colour title 800", {17}, 24, 800 - 12, " [9/9]", kSectionC},
    };
    ExpectOneLineFits(fonts, fits);
    // The lead times are "%d %s": the widest number before the word.
    for (const StringArcLanguage& l : *languages_) {
        const std::string lead = "30 " + Text(l, kSectionA, 277);
        EXPECT_LE(fonts.Width(lead, 14), 480 / 3 - 2 * 24 - 5 - 8) << l.code << " " << lead;
        EXPECT_LE(fonts.Width(lead, 24), 800 / 3 - 2 * 36 - 5 - 8) << l.code << " " << lead;
    }

    const std::vector<int> few = {22, 161, 129, 130, 58};
    const std::vector<int> general = {105, 107, 106, 108, 279, 222, 285, 288};
    const std::vector<ColumnFit> columns = {
        {"320", few, 14, 90},
        {"480", few, 14, 160 - 24},
        {"800", few, 24, 266 - 38},
        {"general 480", general, 14, 160 - 26 - 24},
        {"general 800", general, 24, 266 - 36 - 38},
    };
    ExpectOptionColumnFits(fonts, columns);
}

// The favourites pages' and the delete page's messages and questions in
// the standard message box (212 wide, or 351 on 800-wide screens, the text
// 24 or 34 pixels narrower): a text of several lines is drawn line by line
// and cut at the box's edge, one line is shrunk until it fits, so every
// line must fit to be read whole at the box's size; at most three lines.
TEST_F(MenuCardTextsTest, ListMessagesFitTheBox) {
    MeasuringFonts fonts;
    ASSERT_TRUE(fonts.ok());
    const std::vector<int> ids = Join({Range(11, 13), Range(15, 17), Range(22, 24), {37}});
    for (const StringArcLanguage& l : *languages_) {
        for (int id : ids) {
            const std::string text = Text(l, kSectionD, id);
            SCOPED_TRACE(l.code + " " + std::to_string(id));
            const std::vector<std::string> lines = Lines(text);
            ASSERT_LE(lines.size(), 3u) << text;
            for (const std::string& line : lines) {
                EXPECT_LE(fonts.NormalWidth(line, 14), 212 - 24) << line;
                EXPECT_LE(fonts.NormalWidth(line, 24), 351 - 34) << line;
            }
        }
    }
}

// ---- Pictures ------------------------------------------------------------------

struct Screen {
    int32_t w, h;
    const char* archive;
};
constexpr Screen kScreens[] = {{800, 480, "bitmap.800.arc"}, {480, 272, "bitmap.arc"}, {320, 240, "bitmap.arc"}};

class MenuCardImagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        std::string error;
        ASSERT_TRUE(cardbuilder::WriteCardImages(NAV_CARD_IMAGES_DIR, dir_->path(), &error)) << error;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(dir_, nullptr); }

    // Sizes of the frames of a set, -1 x -1 for a frame the set lacks.
    static std::vector<std::pair<int32_t, int32_t>> Sizes(const char* archive, const char* set, int last) {
        std::vector<std::pair<int32_t, int32_t>> sizes(static_cast<size_t>(last + 1), {-1, -1});
        BitmapArchive a;
        if (!a.OpenHostFile(dir_->path() / "tavrin/app" / archive)) return sizes;
        const int32_t slot = a.OpenSet(set);
        if (slot < 0) return sizes;
        {
            LockedImageSet locked(&a, slot);
            for (int i = 0; i <= last; ++i) {
                const ImageFrame* f = locked.Frame(i);
                if (f != nullptr && f->width > 0) sizes[static_cast<size_t>(i)] = {f->width, f->height};
            }
        }
        a.CloseSet(slot);
        return sizes;
    }
    // A frame's coverage, one byte a pixel: its alpha (kind 2), 255 where
    // its mask (kind 1) or nothing (kind 0) leaves it drawn; and for white
    // pixels (RGB565 0xFFFF, kinds 0 and 1) whether they are white.
    struct Coverage {
        int32_t w = 0, h = 0;
        std::vector<uint8_t> alpha;
        std::vector<bool> white;
        uint8_t At(int32_t x, int32_t y) const { return alpha[static_cast<size_t>(y * w + x)]; }
    };
    static Coverage CoverageOf(const char* archive, const char* set, int frame) {
        Coverage c;
        BitmapArchive a;
        if (!a.OpenHostFile(dir_->path() / "tavrin/app" / archive)) return c;
        const int32_t slot = a.OpenSet(set);
        if (slot < 0) return c;
        {
            LockedImageSet locked(&a, slot);
            const ImageFrame* f = locked.Frame(frame);
            if (f != nullptr && f->width > 0) {
                c.w = f->width;
                c.h = f->height;
                for (int32_t y = 0; y < c.h; ++y) {
                    for (int32_t x = 0; x < c.w; ++x) {
                        const size_t i = static_cast<size_t>(y * c.w + x);
                        uint8_t alpha = 255;
                        if (f->kind == 2) alpha = f->bgra[4 * i + 3];
                        if (f->kind == 1 && !f->MaskBit(x, y)) alpha = 0;
                        c.alpha.push_back(alpha);
                        c.white.push_back(f->kind != 2 && alpha != 0 && f->pixels[i] == 0xFFFF);
                    }
                }
            }
        }
        a.CloseSet(slot);
        return c;
    }
    // A frame as what it shows: each pixel's colour with its coverage
    // (kind 2: BGRA; kinds 0 and 1: RGB565, -1 where the mask leaves it
    // out); empty when the frame is missing.
    static std::vector<int64_t> Look(const char* archive, const char* set, int frame) {
        std::vector<int64_t> look;
        BitmapArchive a;
        if (!a.OpenHostFile(dir_->path() / "tavrin/app" / archive)) return look;
        const int32_t slot = a.OpenSet(set);
        if (slot < 0) return look;
        {
            LockedImageSet locked(&a, slot);
            const ImageFrame* f = locked.Frame(frame);
            if (f != nullptr && f->width > 0) {
                for (int32_t y = 0; y < f->height; ++y) {
                    for (int32_t x = 0; x < f->width; ++x) {
                        const size_t i = static_cast<size_t>(y * f->width + x);
                        if (f->kind == 2) {
                            int64_t v = 0;
                            for (int k = 0; k < 4; ++k) v = v * 256 + f->bgra[4 * i + static_cast<size_t>(k)];
                            look.push_back(v);
                        } else {
                            look.push_back(f->kind == 1 && !f->MaskBit(x, y) ? -1 : f->pixels[i]);
                        }
                    }
                }
            }
        }
        a.CloseSet(slot);
        return look;
    }
    static test::TempDir* dir_;
};
test::TempDir* MenuCardImagesTest::dir_ = nullptr;

// The grid's item is the icon's size: on every screen the icon with two
// caption lines (14 pixels apart, 14 high at the small fonts; 22 at 800)
// must end above the second row, the second row above the grid's bottom
// (the tab bar, frame 0 of MENU, above it), and an icon inside its column.
TEST_F(MenuCardImagesTest, MenuIconsFitTheGridOnEveryScreen) {
    struct Grid {
        Screen screen;
        int32_t row1, row2, column, caption;
    };
    const Grid grids[] = {
        {kScreens[0], 25, 187, 204, 14 + 24},
        {kScreens[1], 15, 110, 120, 14 + 16},
        {kScreens[2], 5, 93, 102, 14 + 16},
    };
    for (const Grid& g : grids) {
        SCOPED_TRACE(std::to_string(g.screen.w) + "x" + std::to_string(g.screen.h));
        const int32_t tabBar = Sizes(g.screen.archive, "MENU", 0)[0].second;
        ASSERT_GT(tabBar, 0);
        const int32_t gridHeight = g.screen.h - tabBar - 6;
        struct IconSet {
            const char* name;
            int last;
        };
        const auto icon = Sizes(g.screen.archive, "MENUICON", 0)[0];
        // Of the edition's set only frame 0 is a menu entry.
        for (const IconSet& s : {IconSet{"MENUICON", 51}, IconSet{"DEVICEICON", 9}, IconSet{"Zevrik", 0}}) {
            const auto sizes = Sizes(g.screen.archive, s.name, s.last);
            for (int i = 0; i <= s.last; ++i) {
                SCOPED_TRACE(std::string(s.name) + " " + std::to_string(i));
                // One size for all, so the rows stay even.
                EXPECT_EQ(sizes[static_cast<size_t>(i)], icon);
            }
        }
        EXPECT_LE(g.row1 + icon.second + g.caption, g.row2);
        EXPECT_LE(g.row2 + icon.second + g.caption, gridHeight);
        EXPECT_LT(icon.first, g.column);
    }
}

// The edition's guide pictures: frame 1 heads its results and search pages
// at x 30 (y 27, or 8 up to 240 high), left of their titles (x 90, 120 at
// 800) and above their first row (44, 58, 86); frame 2 is the contact
// page's logo at (20, 20), left of its title (x 60, 70) and above its
// columns (46, 82).
TEST_F(MenuCardImagesTest, TheEditionsGuidePicturesKeepClearOfTheTitles) {
    struct Place {
        Screen screen;
        int32_t headerY, titleX, firstRow, logoTitleX, columnsY;
    };
    const Place places[] = {
        {kScreens[0], 27, 120, 86, 70, 82},
        {kScreens[1], 27, 90, 58, 60, 46},
        {kScreens[2], 8, 90, 44, 60, 46},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(std::to_string(p.screen.w) + "x" + std::to_string(p.screen.h));
        const auto sizes = Sizes(p.screen.archive, "Zevrik", 2);
        EXPECT_LE(30 + sizes[1].first, p.titleX);
        EXPECT_LE(p.headerY + sizes[1].second, p.firstRow);
        EXPECT_LE(20 + sizes[2].first, p.logoTitleX);
        EXPECT_LE(20 + sizes[2].second, p.columnsY);
    }
}

// The sky sits right of the text lines at (496 | 240 | 160, 16) and must
// end above the signal bars and inside the page's frame; the satellite
// marks fit in the 22-pixel margin the plot keeps; the PIN splash fits the
// screen; the about caption button ends before the row values; the
// cold-start button's frame pieces exist.
TEST_F(MenuCardImagesTest, InformationPagePicturesFitTheirPlaces) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const int32_t xs = s.w == 800 ? 496 : s.w == 480 ? 240 : 160;
        const int32_t barsTop = s.h == 480 ? s.h - 17 - 136 : s.h == 272 ? s.h - 10 - 80 : s.h - 10 - 50;
        const auto gps = Sizes(s.archive, "GPSINFO", 2);
        ASSERT_GT(gps[0].first, 0);
        EXPECT_LE(xs + gps[0].first, s.w - 6);
        EXPECT_LE(16 + gps[0].second, barsTop);
        EXPECT_GT(std::min(gps[0].first, gps[0].second) / 2 - 22, 40);  // a sky to place satellites on
        for (int i : {1, 2}) {
            EXPECT_GT(gps[static_cast<size_t>(i)].first, 0) << i;
            EXPECT_LE(gps[static_cast<size_t>(i)].first, 22) << i;
        }

        const auto splash = Sizes(s.archive, "COMMON", 23)[23];
        ASSERT_GT(splash.first, 0);
        EXPECT_LE(splash.first, s.w);
        EXPECT_LE(splash.second, s.h);

        const auto menu = Sizes(s.archive, "MENU", 204);
        const auto caption = menu[16];
        ASSERT_GT(caption.first, 0);
        EXPECT_LE((s.w == 800 ? 30 : 10) + caption.first, s.w == 800 ? 173 : 103);
        EXPECT_LE(caption.second, s.h == 480 ? 64 : 42);
        for (int i = 196; i <= 204; ++i) EXPECT_GT(menu[static_cast<size_t>(i)].first, 0) << i;
    }
}

// The search form's value fields are three pieces laid side by side from
// the row's top (frame style 1), so each is exactly as high as the row
// (57 on 800 x 480, 34 otherwise) and both ends are one width; the
// clear-street and number/crossing icons (with their pressed looks) fit
// the icon buttons inside the value field (50 x 51 or 30 x 28).
TEST_F(MenuCardImagesTest, AddressSearchFramesFitTheFormRows) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const int32_t row = s.w == 800 ? 57 : 34;
        const int32_t iconW = s.w == 800 ? 50 : 30;
        const auto menu = Sizes(s.archive, "MENU", 88);
        for (int i : {69, 70, 71}) EXPECT_EQ(menu[static_cast<size_t>(i)].second, row) << i;
        EXPECT_EQ(menu[70].first, 1);
        EXPECT_EQ(menu[69].first, menu[71].first);
        EXPECT_GT(menu[69].first, 0);
        for (int i : {49, 50, 87, 88}) {
            SCOPED_TRACE(i);
            const auto icon = menu[static_cast<size_t>(i)];
            EXPECT_GT(icon.first, 0);
            EXPECT_LE(icon.first, iconW);
            EXPECT_LE(icon.second, row - 6);
        }
    }
}

// SMALLFLAG's flags (one per country the builder knows, see the search
// tests) share one size, small enough to stand before a region row's text
// on every screen (rows 51, 33 and 27 high), and leave no frame empty.
TEST_F(MenuCardImagesTest, SmallFlagsFitTheRegionRows) {
    constexpr int kLast = 99;
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const int32_t row = s.h == 480 ? 51 : s.h == 272 ? 33 : 27;
        const auto sizes = Sizes(s.archive, "SMALLFLAG", kLast);
        ASSERT_GT(sizes[0].first, 0);
        const auto end = std::find(sizes.begin(), sizes.end(), std::pair<int32_t, int32_t>{-1, -1});
        ASSERT_GT(end - sizes.begin(), 2);
        EXPECT_TRUE(std::all_of(sizes.begin(), end, [&](const auto& f) { return f == sizes[0]; }));
        EXPECT_TRUE(std::all_of(end, sizes.end(), [](const auto& f) { return f.first == -1; }));
        EXPECT_LE(sizes[0].second, row - 4);
        EXPECT_LE(sizes[0].first, 2 * row);
    }
}

// The save-a-position page's name button is as high as MENU frame 29, its
// background, and as wide as the page makes it (350 on 800-wide screens,
// else 204); beside the keyboard button (90 wide, 4 apart) it must stay on
// the screen and match that button's height (84 or 49).
TEST_F(MenuCardImagesTest, NameButtonFrameFitsThePositionPage) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const bool wide = s.w == 800;
        const auto field = Sizes(s.archive, "MENU", 29)[29];
        EXPECT_EQ(field, std::make_pair(wide ? 350 : 204, wide ? 84 : 49));
        const int32_t keyboardX = wide ? 150 : (s.w - 294) / 2;
        EXPECT_LE(keyboardX + (wide ? 150 : 90) + 4 + field.first, s.w);
    }
}

// The traffic pages' frames. The event list's tabs (frame style 1: ends
// 32 and 34, pressed 35 and 37, one-pixel middles 33 and 36) are as high
// as the refresh button beside them (50 on 800 x 480, else 30), which sets
// the list's top, and leave room between their ends in a tab (W - 104) / 2
// - 4 wide; the refresh icon (91, pressed 92) fits that button, 102 wide.
// The direction arrows (77 to 84), the extent symbols (85, 86) and the
// category symbols (142 to 150) fit the list's rows (90, 47 or 50 high;
// text lines of 24 or 14), the extent symbols inside a text line. The
// detail page's previous button (39, pressed 40) is the next button (11,
// 12) at its size: both buttons (the frame and 80 or 40 more wide) and
// the route variant's detour button between them (272 or 160) share a row
// below the page's third label and above the close button.
TEST_F(MenuCardImagesTest, TrafficPageFramesFitTheirPlaces) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const bool wide = s.w == 800;
        const auto menu = Sizes(s.archive, "MENU", 150);
        const int32_t tabH = wide ? 50 : 30;
        const int32_t tabW = (s.w - 104) / 2 - 4;
        for (int f : {32, 35}) {
            SCOPED_TRACE(f);
            const auto end = menu[static_cast<size_t>(f)];
            EXPECT_EQ(end.second, tabH);
            EXPECT_EQ(menu[static_cast<size_t>(f + 1)], std::make_pair(1, tabH));
            EXPECT_EQ(menu[static_cast<size_t>(f + 2)], end);
            EXPECT_GT(end.first, 0);
            EXPECT_LT(2 * end.first, tabW / 2);
        }
        EXPECT_EQ(menu[92], menu[91]);
        EXPECT_LE(menu[91].first, 102 - 8);
        EXPECT_LE(menu[91].second, tabH - 4);

        const int32_t row = s.h == 480 ? 90 : s.h == 272 ? 47 : 50;
        const int32_t line = s.h == 480 ? 24 : 14;
        for (int f = 77; f <= 86; ++f) {
            SCOPED_TRACE(f);
            EXPECT_GT(menu[static_cast<size_t>(f)].first, 0);
            EXPECT_LE(menu[static_cast<size_t>(f)].second, row - 4);
            if (f <= 84) {
                EXPECT_EQ(menu[static_cast<size_t>(f)], menu[77]);
            }
        }
        EXPECT_EQ(menu[86], menu[85]);
        EXPECT_LE(menu[85].second, line);
        for (int f = 142; f <= 150; ++f) {
            SCOPED_TRACE(f);
            EXPECT_GT(menu[static_cast<size_t>(f)].first, 0);
            EXPECT_LE(menu[static_cast<size_t>(f)].second, std::min(row - 4, 2 * line + 6));
        }

        EXPECT_EQ(menu[39], menu[11]);
        EXPECT_EQ(menu[40], menu[12]);
        const int32_t m = wide ? 50 : s.w == 480 ? 40 : 20;
        const int32_t v = wide ? 40 : 20, e = wide ? 80 : 40;
        const int32_t g = wide ? 30 : s.h == 272 ? 20 : 18, th = wide ? 50 : 33;
        const int32_t buttonW = menu[39].first + e, detourW = wide ? 272 : 160;
        const int32_t previousX = m - v, nextX = s.w - m - menu[39].first - v;
        const int32_t b = s.h - (menu[13].second + menu[39].second + 20);
        EXPECT_GE(previousX, 0);
        EXPECT_LE(nextX + buttonW, s.w);
        EXPECT_LE(previousX + buttonW, (s.w - detourW) / 2);
        EXPECT_GE(nextX, (s.w + detourW) / 2);
        EXPECT_GE(b, th + 16 + 2 * (g + 8) + g);
    }
}

// The settings pages' frames.
// - FLAG 0 to 12 (the voice page's flag frames) share one size and stand
//   between a list row's check box and its text: at most the row less 4
//   high (58, 32 or 30) and leaving the row's text half of a 320 list.
// - CAR_MENU 0 to 11, three looks of each of the four vehicle icons, one
//   size each, inside the general page's 90 x 51 image buttons.
// - The brightness and volume pages' minus (MAPDECO 11, pressed 12) and
//   plus (9, 10) share one size and leave room for the level bar between
//   them: on the brightness page X + w + g + bar + g + w stays on the
//   screen (X 18 or 166, g 10 or 22, bar 203 or 336); on the volume page
//   the bar starts at X + E past the minus and ends before the plus at
//   X + D (E 40 or 68, D 253 or 430).
// - The step icons (MENU 54 up, 265 down) fit inside the step buttons
//   (30 x 28 or 50 x 50) within the key frame's corners (MENU 180).
// - The north-up needle (MENU 66, selected 68) as high as the row's
//   caption font (14 or 24).
// - The POI switch's row icon (MAPICON 61) and the level bar's piece
//   (MENU 278) exist.
TEST_F(MenuCardImagesTest, SettingsPageFramesFitTheirPlaces) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        const bool wide = s.w == 800;
        const int32_t row = s.h == 480 ? 58 : s.h == 272 ? 32 : 30;
        const auto flags = Sizes(s.archive, "FLAG", 13);
        ASSERT_GT(flags[0].first, 0);
        for (int i = 0; i <= 12; ++i) EXPECT_EQ(flags[static_cast<size_t>(i)], flags[0]) << i;
        EXPECT_EQ(flags[13].first, -1);
        EXPECT_LE(flags[0].second, row - 4);
        const auto menu = Sizes(s.archive, "MENU", 278);
        EXPECT_LE(menu[51].first + 8 + flags[0].first + 14, 320 / 2);

        const auto cars = Sizes(s.archive, "CAR_MENU", 12);
        for (int l = 0; l < 4; ++l) {
            SCOPED_TRACE(l);
            const auto normal = cars[static_cast<size_t>(3 * l)];
            EXPECT_GT(normal.first, 0);
            EXPECT_LE(normal.first, 90);
            EXPECT_LE(normal.second, 51);
            EXPECT_EQ(cars[static_cast<size_t>(3 * l + 1)], normal);
            EXPECT_EQ(cars[static_cast<size_t>(3 * l + 2)], normal);
        }
        EXPECT_EQ(cars[12].first, -1);

        const auto deco = Sizes(s.archive, "MAPDECO", 12);
        const auto w11 = deco[11];
        ASSERT_GT(w11.first, 0);
        for (int f = 9; f <= 12; ++f) EXPECT_EQ(deco[static_cast<size_t>(f)], w11) << f;
        const int32_t X = wide ? 166 : s.w == 480 ? 98 : 18;
        const int32_t gap = wide ? 22 : 10, bar = wide ? 336 : 203;
        EXPECT_LE(X + w11.first + gap + bar + gap + w11.first, s.w);
        const int32_t E = wide ? 68 : 40, D = wide ? 430 : 253;
        EXPECT_LE(w11.first, E);
        EXPECT_LE(E + bar, D);
        EXPECT_LE(X + D + w11.first, s.w);

        const int32_t corner = menu[180].first;
        ASSERT_GT(corner, 0);
        const int32_t stepW = wide ? 50 : 30, stepH = wide ? 50 : 28;
        for (int f : {54, 265}) {
            SCOPED_TRACE(f);
            EXPECT_GT(menu[static_cast<size_t>(f)].first, 0);
            EXPECT_LE(menu[static_cast<size_t>(f)].first, stepW - 2 * corner);
            EXPECT_LE(menu[static_cast<size_t>(f)].second, stepH - 2 * corner);
        }
        EXPECT_EQ(menu[265], menu[54]);
        EXPECT_GT(menu[66].first, 0);
        EXPECT_EQ(menu[68], menu[66]);
        EXPECT_LE(menu[66].second, wide ? 24 : 14);
        EXPECT_GT(menu[278].first, 0);
        EXPECT_GT(Sizes(s.archive, "MAPICON", 61)[61].first, 0);
    }
}

// Pictures that tell things apart must differ: the traffic category
// symbols (MENU 142 to 150), the flags, the four vehicle icons and each
// icon's three looks.
TEST_F(MenuCardImagesTest, SymbolsThatTellThingsApartDiffer) {
    struct Group {
        const char* set;
        std::vector<int> frames;
    };
    const Group groups[] = {
        {"MENU", Range(142, 150)},
        {"FLAG", Range(0, 12)},
        {"CAR_MENU", {0, 3, 6, 9}},
        {"CAR_MENU", {0, 1, 2}},
        {"CAR_MENU", {9, 10, 11}},
        {"MENU", {54, 265}},
        {"MENU", {66, 68}},
    };
    for (const char* archive : {"bitmap.800.arc", "bitmap.arc"}) {
        SCOPED_TRACE(archive);
        for (const Group& g : groups) {
            std::vector<std::vector<int64_t>> looks;
            for (int f : g.frames) {
                SCOPED_TRACE(std::string(g.set) + " " + std::to_string(f));
                std::vector<int64_t> look = Look(archive, g.set, f);
                ASSERT_FALSE(look.empty());
                for (size_t j = 0; j < looks.size(); ++j) EXPECT_TRUE(look != looks[j]) << "same as " << g.frames[j];
                looks.push_back(std::move(look));
            }
        }
    }
}

// Arrow 77 + k points k times 45 degrees clockwise from straight ahead
// (up): the arrow's head, wider than its shaft, lies ahead of the centre,
// so what is drawn more than a third of the half-size beside the arrow's
// line lies almost all ahead. The previous button (39, pressed 40) is the
// next button (11, 12) pointing the other way: its mirror image.
TEST_F(MenuCardImagesTest, TrafficArrowsPointTheirWay) {
    for (const char* archive : {"bitmap.800.arc", "bitmap.arc"}) {
        SCOPED_TRACE(archive);
        for (int k = 0; k < 8; ++k) {
            SCOPED_TRACE(k);
            const Coverage c = CoverageOf(archive, "MENU", 77 + k);
            ASSERT_GT(c.w, 0);
            const double a = k * 45.0 * 3.14159265358979 / 180.0;
            const double fx = std::sin(a), fy = -std::cos(a);  // ahead, on the screen
            const double half = c.w / 2.0;
            double ahead = 0, behind = 0;
            for (int32_t y = 0; y < c.h; ++y) {
                for (int32_t x = 0; x < c.w; ++x) {
                    const double dx = x + 0.5 - half, dy = y + 0.5 - half;
                    const double along = dx * fx + dy * fy, beside = dx * fy - dy * fx;
                    if (std::abs(beside) <= half / 3) continue;
                    (along > 0 ? ahead : behind) += c.At(x, y);
                }
            }
            EXPECT_GT(ahead, 0);
            EXPECT_LT(behind * 10, ahead);
        }
        for (int f : {39, 40}) {
            SCOPED_TRACE(f);
            const Coverage previous = CoverageOf(archive, "MENU", f);
            const Coverage next = CoverageOf(archive, "MENU", f - 28);
            ASSERT_GT(previous.w, 0);
            ASSERT_EQ(previous.w, next.w);
            ASSERT_EQ(previous.h, next.h);
            int32_t whites = 0, differ = 0;
            for (int32_t y = 0; y < previous.h; ++y) {
                for (int32_t x = 0; x < previous.w; ++x) {
                    const size_t i = static_cast<size_t>(y * previous.w + x);
                    const size_t mirrored = static_cast<size_t>(y * previous.w + previous.w - 1 - x);
                    whites += next.white[mirrored] ? 1 : 0;
                    differ += previous.white[i] != next.white[mirrored] ? 1 : 0;
                }
            }
            EXPECT_GT(whites, previous.w * previous.h / 20);  // the arrow is drawn
            EXPECT_LE(differ * 50, whites);
        }
    }
}

// The map draws memo icon k (0 to 39) centred on its place, home as 1 and
// office as 2: every icon 20 x 20 on every screen, masked, its corners
// transparent so the map shows round it, its centre drawn, and no two
// alike, so a driver can tell them apart.
TEST_F(MenuCardImagesTest, MemoIconsAreDistinctAndCentred) {
    constexpr int kIcons = 40;
    for (const char* archive : {"bitmap.800.arc", "bitmap.arc"}) {
        SCOPED_TRACE(archive);
        BitmapArchive a;
        ASSERT_TRUE(a.OpenHostFile(dir_->path() / "tavrin/app" / archive));
        const int32_t slot = a.OpenSet("POSMEMO");
        ASSERT_GE(slot, 0);
        {
            LockedImageSet locked(&a, slot);
            // Each icon as its visible pixels, -1 where the mask leaves it out.
            std::vector<std::vector<int32_t>> looks;
            for (int i = 0; i < kIcons; ++i) {
                SCOPED_TRACE(i);
                const ImageFrame* f = locked.Frame(i);
                ASSERT_NE(f, nullptr);
                ASSERT_EQ(f->kind, 1u);
                ASSERT_EQ(std::make_pair(f->width, f->height), std::make_pair(20, 20));
                std::vector<int32_t> look;
                for (int32_t y = 0; y < 20; ++y) {
                    for (int32_t x = 0; x < 20; ++x) look.push_back(f->MaskBit(x, y) ? f->pixels[y * 20 + x] : -1);
                }
                for (size_t corner : {size_t{0}, size_t{19}, size_t{380}, size_t{399}}) EXPECT_EQ(look[corner], -1);
                EXPECT_NE(look[10 * 20 + 10], -1);
                for (size_t j = 0; j < looks.size(); ++j) EXPECT_NE(look, looks[j]) << "same as " << j;
                looks.push_back(std::move(look));
            }
            const ImageFrame* past = locked.Frame(kIcons);
            EXPECT_TRUE(past == nullptr || past->width == 0);
        }
        a.CloseSet(slot);
    }
}

}  // namespace menu_card
}  // namespace
}  // namespace nav
