// The POI categories page on the real loop over the settings store (which
// categories it lists and how, the all row's rules, what Apply writes,
// saves, reports and refreshes, how it closes) and the POI display menu
// (layout, its entries through the page registry, the way back to the map).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/destination/poi_categories_page.h"
#include "nav/screens/map/map_screen_styles.h"
#include "nav/screens/route/route_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace poi_categories_test {

// Runs the categories page and the display menu over a settings store in a temporary directory,
// with a renderer that has no map. The fixture prepares texts, settings, styles and page services;
// a test changes them first and then calls Open(), which installs the texts and makes the page
// through the registry. Taps go in at screen positions and change marks held by the page. Apply is
// what carries them into the settings, from where they reach the save file, the map styles and a
// report line. The tests check those places and the number of pages left open.
constexpr int32_t kListedA = 56;  // set A categories with an icon
// The all row, the main categories with an icon, the six extra categories and the 98 groups: 1 +
// 56 + 6 + 98 = 161.
constexpr int32_t kListed = 1 + kListedA + 6 + 98;

// Names whose order is the reverse of the numbers, so that the list's
// order and the bits' order differ.
std::string NameA(int32_t j) { return "a" + std::to_string(187 - j); }
// Each helper keeps a fixed number of digits, so comparing the strings compares the numbers: c17
// for 0 down to c10 for 7, a187 down to a100, and g197 down to g100.
std::string NameC(int32_t l) { return "c" + std::to_string(17 - l); }
std::string NameB(int32_t t) { return "g" + std::to_string(197 - t); }

// One map point category (main category 3, the fixture's icon 17) so that
// the styles show whether the visibility was applied.
class OneCategory final : public PoiCategoryIndex {
public:
    int32_t ItemCount() const override { return 1; }
    uint16_t GetItem(int32_t item) const override { return item == 0 ? 17 : kNoCategoryKey; }
    // Code 3 leads to key 0 and no other code leads anywhere, so style entry 0 follows bit 3 of
    // set A.
    uint16_t FindKey(int32_t code) const override { return code == 3 ? 0 : kNoCategoryKey; }
    int GetItemRange(uint16_t key, int32_t& count, int32_t& first) const override {
        if (key != 0) return -1;
        count = 1;
        first = 0;
        return 0;
    }
    // No category has a parent, so visibility depends on the category's own bit alone.
    uint16_t GetParentIndex(uint16_t) const override { return kNoCategoryKey; }
};

class PoiCategoriesTest : public ToolkitFixture {
protected:
    void SetUp() override {
        // The size must be settled by now. MenuLayoutTest sets it in its constructor, which runs
        // before SetUp.
        SetUpScreen(screenW_, screenH_);
        // Device paths such as the save files below now lead into the temporary directory.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        language_ = TestLanguage("m");
        language_.resident[0][21] = "Categories";
        language_.resident[0][39] = "zz all";  // sorts last, listed first
        language_.resident[0][60] = "OK";
        language_.resident[0][230] = "Options";
        language_.resident[0][248] = "POI display";
        language_.resident[0][249] = "Categories";
        for (int32_t j = 0; j < 88; ++j) language_.demand[1].push_back(NameA(j));
        // Eight names for the extra categories, while the settings below hold six, so that a test
        // can see the last two left out.
        for (int32_t l = 0; l < 8; ++l) language_.demand[2].push_back(NameC(l));
        for (int32_t t = 0; t < 98; ++t) language_.demand[3].push_back(NameB(t));
        WriteBlankSaveFiles(root_);
        store_ = std::make_unique<UserDataStore>();
        ASSERT_TRUE(store_->Open("\\save\\ext", "\\save\\bext"));
        // The counts go in as sets A, B and C: 88, 98 and 6. The page numbers its rows in another
        // order: A, then C, then B.
        settings_ = std::make_unique<Settings>(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        ASSERT_TRUE(settings_->SetDefaults());

        renderer_ = std::make_unique<MapRenderer>();
        MapRenderer::Options o;
        o.width = 100;
        o.height = 100;
        // Without a map the renderer starts no thread but keeps the styles.
        renderer_->Init(o,
                        std::make_unique<MapScreenStyles>(nullptr, 800, 480, &index_,
                                                          PoiCategorySets{&settings_->SetA(), &settings_->SetB(),
                                                                          nullptr}),
                        nullptr, nullptr);
        // Borrowed from the renderer, which owns the styles. They were built with pointers to the
        // sets in settings_, so the settings must outlive the renderer.
        styles_ = dynamic_cast<MapScreenStyles*>(renderer_->styles());
        ASSERT_NE(styles_, nullptr);
        // Brings the styles in line with the default settings, so entry 0 starts out visible and a
        // later change can be noticed.
        styles_->ApplyPoiVisibility();

        previousServices_ = GetRoutePageServices();
        RoutePageServices s;
        s.settings = settings_.get();
        s.store = store_.get();
        s.renderer = renderer_.get();
        SetRoutePageServices(s);
        // The sink captures this fixture, so TearDown must put the previous one back before the
        // fixture goes.
        previousSink_ = SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
        RegisterPoiCategoryPages();
    }

    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        // Pages are taken down while the services, settings and renderer they may use still exist.
        Pump();
        gAppRecord.features.truck = 0;
        ResetPageMakers();
        SetPageReportSink(previousSink_);
        SetRoutePageServices(previousServices_);
        // Taken down from user to used: the styles point into the settings, and the settings work
        // on the store.
        renderer_.reset();
        settings_.reset();
        store_.reset();
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Writes language_ as it is at this moment, so a test has to make its changes to the texts
    // before this call or before Open().
    void Install() { InstallStringArc(root_, language_); }

    // Gives null when the registry makes no page of this type, which is why callers check the
    // result before using it.
    PoiCategoriesPage* Open() {
        Install();
        PageRequest request;
        request.target = "PoiCategoriesPage";
        request.opener = "Test";
        auto* page = dynamic_cast<PoiCategoriesPage*>(MakePage(request));
        if (page != nullptr) page->Show();
        Pump();
        return page;
    }

    // The widget's top left on the screen: its offsets and its parents'.
    static void ScreenOrigin(const Widget* w, int32_t* x, int32_t* y) {
        *x = 0;
        *y = 0;
        // Positions are relative to the parent, so the offsets are added up along the whole chain
        // of parents.
        for (const Widget* p = w; p != nullptr; p = p->parent()) {
            *x += p->x();
            *y += p->y();
        }
    }
    // Touches the middle of the widget, so the tap also depends on the widget lying where it
    // should and not being covered.
    void Click(Widget* w) {
        ASSERT_NE(w, nullptr);
        int32_t x = 0, y = 0;
        ScreenOrigin(w, &x, &y);
        Tap(x + w->width() / 2, y + w->height() / 2);
    }
    // Taps a listed item the way the driver does: scrolled to, then touched.
    void TapItem(PoiCategoriesPage* page, int32_t item) {
        IconList* list = page->list();
        // Selecting scrolls the item into view. The Pump must come before firstVisible is read, as
        // the row's place is worked out from it.
        list->SetSelection(item);
        Pump();
        int32_t x = 0, top = 0;
        ScreenOrigin(list, &x, &top);
        // The middle of the row, below the header and top margin. With firstVisible 3, item 5 lies
        // two row heights down, plus half a row.
        const int32_t y = top + list->headerHeight + list->topMargin +
                          list->rowHeight * (item - list->firstVisible) + list->rowHeight / 2;
        Tap(x + 40, y);
    }
    // The listed item that shows a category, by its name; -1 when unlisted.
    static int32_t ItemNamed(const PoiCategoriesPage* page, const std::string& name) {
        // Gives the first match only. With two items of one name, the other has to be reached by
        // its position.
        for (int32_t i = 0; i < page->listedCount(); ++i)
            if (Utf16ToUtf8String(page->list()->GetItem(i)->textString()) == name) return i;
        return -1;
    }
    // The all row is included at index 0, so a full comparison has kListed entries.
    static std::vector<int32_t> Marks(const PoiCategoriesPage* page) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < page->listedCount(); ++i) out.push_back(page->RowMark(i));
        return out;
    }
    // Leaves out other report lines, such as those for missing pages.
    std::vector<std::string> Reports() const { return LinesStartingWith(lines_, "categories "); }

    int32_t screenW_ = 800;
    int32_t screenH_ = 480;
    TempDir root_;
    // Tests edit this before the texts are installed, for example to blank or double a name.
    cardbuilder::StringArcLanguage language_;
    std::unique_ptr<UserDataStore> store_;
    std::unique_ptr<Settings> settings_;
    OneCategory index_;
    std::unique_ptr<MapRenderer> renderer_;
    MapScreenStyles* styles_ = nullptr;
    RoutePageServices previousServices_;
    PageReportSink previousSink_;
    std::vector<std::string> lines_;
};

// ---- The icon table and the names -------------------------------------------------------

TEST(PoiCategoryIcons, RunsAndEntriesOutsideThem) {
    const auto table = PoiCategoryIconTable();
    // Each case gives a run, the length to allow, an index within it and the icon expected. Icon 0
    // means that the category is not listed.
    struct Case {
        int32_t runStart, runLength, index;
        uint16_t frame;
    } cases[] = {
        {kPoiIconRunA, 88, 0, 0},  {kPoiIconRunA, 88, 1, 24},  {kPoiIconRunA, 88, 17, 33},
        {kPoiIconRunA, 88, 53, 50}, {kPoiIconRunA, 88, 54, 0},  {kPoiIconRunA, 88, 62, 32},
        {kPoiIconRunA, 88, 83, 0},  {kPoiIconRunA, 88, 84, 31}, {kPoiIconRunA, 88, 87, 57},
        {kPoiIconRunC, 8, 0, 40},   {kPoiIconRunC, 8, 5, 60},   {kPoiIconRunC, 8, 6, 61},
        {kPoiIconRunC, 8, 7, 0},    {kPoiIconRunB, 98, 0, 33},  {kPoiIconRunB, 98, 97, 33},
        // Beyond a run: never listed rather than the next run's frame.
        {kPoiIconRunA, 88, 88, 0},  {kPoiIconRunC, 8, 8, 0},    {kPoiIconRunB, 98, 98, 0},
        {kPoiIconRunA, 88, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PoiCategoryIcon(c.runStart, c.runLength, c.index), c.frame) << c.runStart << " " << c.index;
    // Counts the main categories without an icon: 32 of the 88, which leaves the 56 that kListedA
    // promises.
    int32_t zerosA = 0;
    for (int32_t j = 0; j < 88; ++j) zerosA += table[static_cast<size_t>(j)] == 0 ? 1 : 0;
    EXPECT_EQ(88 - zerosA, kListedA);
}

TEST(PoiCategoryNames, GroupNamesCarryTheMainNameAndAreCutOnACharacter) {
    const std::string long62(62, 'x');
    // The literals are split before the e because a hex escape would otherwise swallow it as one
    // more digit.
    struct Case {
        std::string group, main, expected;
    } cases[] = {
        {"Fuel", "Shops", "Fuel(Shops)"},
        {"", "", "()"},
        {"Caf\xC3\xA9", "Mus\xC3\xA9""e", "Caf\xC3\xA9(Mus\xC3\xA9""e)"},
        // 62 + "(" + ")" is exactly 64 units.
        {long62, "", long62 + "()"},
        // One past: the closing parenthesis goes.
        {long62, "a", long62 + "(a"},
        // A character of two units across the limit goes whole.
        {long62, "\xF0\x9F\x98\x80", long62 + "("},
    };
    for (const Case& c : cases) {
        const std::u16string name = PoiCategoriesPage::GroupName(c.group.c_str(), c.main.c_str());
        // The limit counts UTF-16 units. With 62 units and the opening bracket, one unit is left:
        // enough for "a", but not for a character that needs two, so that result is 63 long.
        EXPECT_LE(name.size(), 64u);
        EXPECT_EQ(Utf16ToUtf8String(name), c.expected) << c.group << "|" << c.main;
    }
    // Null names are treated like empty ones.
    EXPECT_EQ(Utf16ToUtf8String(PoiCategoriesPage::GroupName(nullptr, nullptr)), "()");
}

// ---- Filling ----------------------------------------------------------------------------

TEST_F(PoiCategoriesTest, RowsForEveryCategoryAndItemsOnlyForThoseWithAnIcon) {
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Utf16ToUtf8String(page->title()->text()), "Categories");
    EXPECT_EQ(page->countA(), 88);
    EXPECT_EQ(page->countB(), 98);
    EXPECT_EQ(page->countC(), 6);
    // All 193 categories and the all row count included have a row, while the list shows 161: the
    // 32 without an icon have rows but no items.
    ASSERT_EQ(page->rows().size(), 88u + 6 + 98 + 1);
    ASSERT_EQ(page->listedCount(), kListed);

    // The all row first though its name sorts last; the rest by name.
    EXPECT_EQ(Utf16ToUtf8String(page->list()->GetItem(0)->textString()), "zz all");
    // 255 marks the all row, which has no category icon of its own.
    EXPECT_EQ(page->RowIcon(0), 255);
    // Starts at 2 because the all row at 0 stands outside the sorting, and item 1 has no sorted
    // item before it.
    for (int32_t i = 2; i < page->listedCount(); ++i) {
        EXPECT_LT(page->list()->GetItem(i - 1)->textString(), page->list()->GetItem(i)->textString()) << i;
    }
    // Every item shows its category's icon; no item has icon 0.
    std::set<std::string> listed;
    for (int32_t i = 1; i < page->listedCount(); ++i) {
        const auto* item = dynamic_cast<const PoiCategoriesPage::Item*>(page->list()->GetItem(i));
        ASSERT_NE(item, nullptr);
        // Row numbers run through the main categories from 0, the extra ones from 88 and the
        // groups from 94. The extra icons also start at 88 in the table, so taking 88 off and
        // adding it again spells out the two different bases.
        const int32_t n = item->number;
        const uint16_t expected = n < 88        ? PoiCategoryIconTable()[static_cast<size_t>(n)]
                                  : n < 88 + 6 ? PoiCategoryIconTable()[static_cast<size_t>(n - 88 + 88)]
                                               : 33;
        EXPECT_EQ(page->RowIcon(i), expected) << i;
        EXPECT_NE(page->RowIcon(i), 0) << i;
        listed.insert(Utf16ToUtf8String(item->textString()));
    }
    // These have icon 0, so their names must be absent; the ones on the next line have icons and
    // must each appear once.
    for (int32_t j : {0, 6, 24, 54, 61, 63, 83}) EXPECT_EQ(listed.count(NameA(j)), 0u) << j;
    for (int32_t j : {1, 53, 62, 84, 87}) EXPECT_EQ(listed.count(NameA(j)), 1u) << j;
    // Only the six extra categories the settings hold.
    for (int32_t l = 0; l < 8; ++l) EXPECT_EQ(listed.count(NameC(l)), l < 6 ? 1u : 0u) << l;
    // Group names end with main category 17's name in parentheses.
    EXPECT_EQ(listed.count(NameB(0) + "(" + NameA(17) + ")"), 1u);
    EXPECT_EQ(listed.count(NameB(97) + "(" + NameA(17) + ")"), 1u);
    // Everything shown by default: every mark and the all row's.
    EXPECT_EQ(Marks(page), std::vector<int32_t>(kListed, 1));
}

TEST_F(PoiCategoriesTest, MarksComeFromTheSetsAndTheAllRowOnlyWhenEveryItemIsMarked) {
    // Cleared before Open(), because the page takes its marks from the sets when it fills the
    // list.
    settings_->SetA().Clear(1);
    settings_->SetB().Clear(97);
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RowMark(ItemNamed(page, NameA(1))), 0);
    EXPECT_EQ(page->RowMark(ItemNamed(page, NameB(97) + "(" + NameA(17) + ")")), 0);
    EXPECT_EQ(page->RowMark(ItemNamed(page, NameA(2))), 1);
    EXPECT_EQ(page->RowMark(0), 0);
}

TEST_F(PoiCategoriesTest, UnlistedCategoryAloneUnshownStillMarksTheAllRow) {
    // Hidden, but with no item to show it, so it must not keep the all row from being marked.
    settings_->SetA().Clear(0);  // icon 0: not listed
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RowMark(0), 1);
}

// ---- Marking ----------------------------------------------------------------------------

TEST_F(PoiCategoriesTest, AllRowRules) {
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    // Tapping all while marked removes every mark; again marks every item.
    TapItem(page, 0);
    EXPECT_EQ(Marks(page), std::vector<int32_t>(kListed, 0));
    TapItem(page, 0);
    EXPECT_EQ(Marks(page), std::vector<int32_t>(kListed, 1));
    // One category unmarked unmarks all; marked again, all comes back.
    const int32_t far = page->listedCount() - 1;
    // Follows two unmarked items. Marking item 5 again does not bring the all row back while the
    // far one is still unmarked; marking the far one does.
    TapItem(page, far);
    EXPECT_EQ(page->RowMark(far), 0);
    EXPECT_EQ(page->RowMark(0), 0);
    TapItem(page, 5);
    EXPECT_EQ(page->RowMark(0), 0);
    TapItem(page, 5);
    EXPECT_EQ(page->RowMark(0), 0);
    TapItem(page, far);
    EXPECT_EQ(page->RowMark(0), 1);
    EXPECT_EQ(Marks(page), std::vector<int32_t>(kListed, 1));
    // With all unmarked, marking every item one by one marks all at the last.
    TapItem(page, 0);
    // The all row must stay unmarked through all the earlier taps and turn on with the last one
    // only.
    for (int32_t i = 1; i < page->listedCount(); ++i) {
        EXPECT_EQ(page->RowMark(0), 0) << i;
        TapItem(page, i);
    }
    EXPECT_EQ(page->RowMark(0), 1);
    // Marks alone report nothing and close nothing; that waits for Apply.
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(GetPageCount(), 1);
}

// ---- Applying ---------------------------------------------------------------------------

TEST_F(PoiCategoriesTest, NothingChangedClosesEveryPageWithoutSavingOrRefreshing) {
    // A second page underneath, so that closing every page can be told from closing just this one.
    auto* below = new Page(nullptr, false, true);
    below->Show();
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    // The map's visibility is stale behind the page's back: a refresh would
    // show.
    settings_->SetA().Clear(3);
    const uint32_t saves = settings_->SavesWritten();
    // A mark flipped and flipped back is no change.
    const int32_t cat3 = ItemNamed(page, NameA(3));
    // Two taps bring the mark back to where it was, and the comparison is with the marks at
    // opening, not with whether anything was touched.
    TapItem(page, cat3);
    TapItem(page, cat3);
    Click(page->applyButton());
    Pump();
    EXPECT_EQ(settings_->SavesWritten(), saves);
    // Still 1 although bit 3 is now off in the settings: without a change, Apply does not refresh
    // the map.
    EXPECT_EQ(styles_->GetVisibleEntry(0), 1);
    // The sets are printed with the lowest bit first in each byte. f7 is ff without bit 3, 98
    // groups fill twelve bytes and two bits (03), and six extra categories give 3f.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"categories changed=0 a=f7ffffffffffffffffffff "
                                                   "b=ffffffffffffffffffffffff03 c=3f"}));
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(PoiCategoriesTest, ChangesAreWrittenByNumberSavedAndShownOnTheMap) {
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    const uint32_t saves = settings_->SavesWritten();
    EXPECT_EQ(styles_->GetVisibleEntry(0), 1);
    // Changes in all three sets, including the first and last main category range ends that matter
    // here: 3, which the map shows, and 87, the last bit.
    for (const std::string& name : {NameA(3), NameA(87), NameC(1), NameB(0) + "(" + NameA(17) + ")",
                                    NameB(9) + "(" + NameA(17) + ")"}) {
        const int32_t item = ItemNamed(page, name);
        ASSERT_GE(item, 1) << name;
        TapItem(page, item);
    }
    Click(page->applyButton());
    Pump();
    // Five changes make one save, not five.
    EXPECT_EQ(settings_->SavesWritten(), saves + 1);
    // The names sort against the numbers, so bits written by list position instead of category
    // number would land in the wrong places here.
    for (uint32_t j = 0; j < 88; ++j) EXPECT_EQ(settings_->SetA().Test(j), j != 3 && j != 87) << j;
    for (uint32_t l = 0; l < 6; ++l) EXPECT_EQ(settings_->SetC().Test(l), l != 1) << l;
    for (uint32_t t = 0; t < 98; ++t) EXPECT_EQ(settings_->SetB().Test(t), t != 0 && t != 9) << t;
    EXPECT_EQ(styles_->GetVisibleEntry(0), 0);
    // In a, f7 lacks bit 3 and the last byte 7f lacks bit 87. In b, fe lacks bit 0 and fd lacks
    // bit 9, the second bit of the second byte. In c, 3d lacks bit 1.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"categories changed=1 a=f7ffffffffffffffffff7f "
                                                   "b=fefdffffffffffffffffffff03 c=3d"}));
    EXPECT_EQ(GetPageCount(), 0);

    // What was saved is what a fresh load reads.
    Settings reloaded(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
    ASSERT_TRUE(reloaded.Load());
    EXPECT_FALSE(reloaded.Set(0).Test(3));
    EXPECT_TRUE(reloaded.Set(0).Test(4));
    EXPECT_FALSE(reloaded.Set(1).Test(9));
    EXPECT_FALSE(reloaded.Set(2).Test(1));
}

TEST_F(PoiCategoriesTest, UnlistedCategoriesKeepTheirStoredVisibility) {
    settings_->SetA().Clear(0);  // icon 0, hidden
    ASSERT_TRUE(settings_->SetA().Test(6));  // icon 0, shown
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    // The all row is marked at this point, as hidden category 0 has no item, so one tap unmarks
    // everything listed.
    TapItem(page, 0);  // all off
    Click(page->applyButton());
    Pump();
    EXPECT_FALSE(settings_->SetA().Test(0));
    // Categories 6 and 24 have no icon and so were never offered. They stay shown, although all
    // that was listed went off.
    EXPECT_TRUE(settings_->SetA().Test(6));
    EXPECT_TRUE(settings_->SetA().Test(24));
    EXPECT_FALSE(settings_->SetA().Test(1));
    EXPECT_FALSE(settings_->SetA().Test(62));
    for (uint32_t t = 0; t < 98; ++t) EXPECT_FALSE(settings_->SetB().Test(t)) << t;
}

TEST_F(PoiCategoriesTest, TwoCategoriesOfOneNameKeepTheirOwnMarks) {
    // Both names sort after every other category, so the two items stand next to each other and
    // first + 1 is the second.
    language_.demand[1][1] = "same";
    language_.demand[1][2] = "same";
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    // The second of the two (category 2, listed after category 1).
    const int32_t first = ItemNamed(page, "same");
    ASSERT_GE(first, 1);
    const auto* second = dynamic_cast<const PoiCategoriesPage::Item*>(page->list()->GetItem(first + 1));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(Utf16ToUtf8String(second->textString()), "same");
    // The number is read from the item, since the order of two equal names is left open. Of 1 and
    // 2, the other one is 3 - unmarked.
    const uint32_t unmarked = static_cast<uint32_t>(second->number);
    ASSERT_TRUE(unmarked == 1 || unmarked == 2);
    TapItem(page, first + 1);
    Click(page->applyButton());
    Pump();
    EXPECT_FALSE(settings_->SetA().Test(unmarked));
    EXPECT_TRUE(settings_->SetA().Test(3 - unmarked));
}

// A card names only the categories it has points of: the others are not
// listed, whatever their icon, and keep their marks when the page applies.
TEST_F(PoiCategoriesTest, CategoriesTheCardDoesNotNameAreLeftOut) {
    language_.demand[1][1] = "";   // main category 1 (icon 24)
    language_.demand[2][0] = "";   // extra category 0 (icon 40)
    language_.demand[3][5] = "";   // group 5 (icon 33, a name "(...)" all the same)
    // One unnamed category is hidden and the other two are shown, so the test notices a change in
    // either direction.
    settings_->SetA().Clear(1);
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->listedCount(), kListed - 3);
    for (int32_t i = 1; i < page->listedCount(); ++i) {
        const auto* item = dynamic_cast<const PoiCategoriesPage::Item*>(page->list()->GetItem(i));
        ASSERT_NE(item, nullptr);
        // As row numbers, extra category 0 is 88 and group 5 is 88 + 6 + 5 = 99.
        EXPECT_NE(item->number, 1);
        EXPECT_NE(item->number, 88);
        EXPECT_NE(item->number, 88 + 6 + 5);
    }
    // Every listed category off: the unnamed ones are not touched.
    TapItem(page, 0);
    Click(page->applyButton());
    Pump();
    EXPECT_FALSE(settings_->SetA().Test(1));
    EXPECT_TRUE(settings_->SetC().Test(0));
    EXPECT_TRUE(settings_->SetB().Test(5));
    // A named neighbour did go off, which shows that the tap and Apply took effect.
    EXPECT_FALSE(settings_->SetB().Test(4));
}

TEST_F(PoiCategoriesTest, TruckEditionClosesOnlyThisPage) {
    // With this feature on, Apply leaves the pages below open. TearDown switches it off again.
    gAppRecord.features.truck = 1;
    auto* below = new Page(nullptr, false, true);
    below->Show();
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    TapItem(page, 1);
    Click(page->applyButton());
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_EQ(GetTopPage(), below);
    EXPECT_EQ(LinesStartingWith(Reports(), "categories changed=1").size(), 1u);
}

TEST_F(PoiCategoriesTest, CloseButtonLeavesEverythingAsItWas) {
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    const uint32_t saves = settings_->SavesWritten();
    // Unmarks every item, yet the sets stay untouched because the marks live in the page until
    // Apply.
    TapItem(page, 0);
    Click(page->closeButton());
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(settings_->SavesWritten(), saves);
    EXPECT_TRUE(settings_->SetA().Test(1));
    EXPECT_TRUE(Reports().empty());
}

TEST_F(PoiCategoriesTest, WithoutSettingsOnlyTheAllRow) {
    // Changes a copy of the services and installs it before the page opens; TearDown puts back the
    // ones from before the test.
    RoutePageServices s = GetRoutePageServices();
    s.settings = nullptr;
    SetRoutePageServices(s);
    PoiCategoriesPage* page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->rows().size(), 1u);
    EXPECT_EQ(page->listedCount(), 1);
    TapItem(page, 0);
    Click(page->applyButton());
    Pump();
    // The all row's own mark was flipped, so this counts as a change even with no sets to write. A
    // missing set is printed as a dash.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"categories changed=1 a=- b=- c=-"}));
}

// ---- The display menu -------------------------------------------------------------------

struct MenuLayout {
    // A screen size with the expected title box and button measures. buttonX centres the button:
    // (800 - 400) / 2 = 200, and likewise 120 and 70 on the smaller screens.
    int32_t screenW, screenH;
    int32_t titleX, titleY, titleW, titleH;
    int32_t buttonX, buttonW, buttonH, gap;
};

class MenuLayoutTest : public PoiCategoriesTest, public ::testing::WithParamInterface<MenuLayout> {
protected:
    // Done in the constructor because SetUp uses these sizes to make the screen.
    MenuLayoutTest() {
        screenW_ = GetParam().screenW;
        screenH_ = GetParam().screenH;
    }
};

TEST_P(MenuLayoutTest, TitleButtonsAndBottomButtonByScreen) {
    const MenuLayout& c = GetParam();
    Install();
    auto* menu = new PoiDisplayMenuPage(nullptr);
    menu->Show();
    Pump();
    const TextLabel* title = menu->title();
    EXPECT_EQ(Utf16ToUtf8String(title->text()), "POI display");
    EXPECT_EQ(title->x(), c.titleX);
    EXPECT_EQ(title->y(), c.titleY);
    EXPECT_EQ(title->width(), c.titleW);
    EXPECT_EQ(title->height(), c.titleH);
    const int32_t row = gUiRowHeight(c.screenH);
    // The two buttons are centred in the space above the bottom row, with a fixed 12 taken off
    // even where the gap is 16. At 800x480 that is (480 - 114 - row - 12) / 2, and the second
    // button lies 57 + 16 = 73 lower.
    const int32_t y0 = (c.screenH - 2 * c.buttonH - row - 12) / 2;
    const char* captions[] = {"Categories", "Options"};
    for (int32_t i : {0, 1}) {
        ImageButton* b = menu->button(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Utf16ToUtf8String(b->text()), captions[i]);
        EXPECT_EQ(b->x(), c.buttonX) << i;
        EXPECT_EQ(b->width(), c.buttonW) << i;
        EXPECT_EQ(b->height(), c.buttonH) << i;
        EXPECT_EQ(b->y(), y0 + i * (c.buttonH + c.gap)) << i;
    }
    ImageButton* bottom = menu->bottomButton();
    EXPECT_EQ(Utf16ToUtf8String(bottom->text()), "OK");
    EXPECT_EQ(bottom->x(), 1);
    EXPECT_EQ(bottom->y(), c.screenH - row);
    // The left margin, the bottom button, one pixel and the close button together fill the
    // screen's width exactly.
    EXPECT_EQ(bottom->x() + bottom->width() + 1 + menu->closeButton()->width(), c.screenW);
}

// The three screen sizes, each with its own measures.
INSTANTIATE_TEST_SUITE_P(Screens, MenuLayoutTest,
                         ::testing::Values(MenuLayout{800, 480, 120, 6, 570, 65, 200, 400, 57, 16},
                                           MenuLayout{480, 272, 90, 16, 300, 33, 120, 240, 34, 12},
                                           MenuLayout{320, 240, 90, 6, 140, 33, 70, 180, 34, 12}));

TEST_F(PoiCategoriesTest, MenuWidensToTheWiderCaptionCentred) {
    const std::string wide(40, 'W');
    language_.resident[0][230] = wide;
    Install();
    auto* menu = new PoiDisplayMenuPage(nullptr);
    menu->Show();
    Pump();
    const int32_t w = 40 * CharWidth(24) + 20;
    // Guards the test itself: if the caption fitted the normal width of 400, the checks below
    // would say nothing about widening.
    ASSERT_GT(w, 400);
    // Just one caption is long, but both buttons take the wider width and stay centred.
    for (int32_t i : {0, 1}) {
        EXPECT_EQ(menu->button(i)->width(), w) << i;
        EXPECT_EQ(menu->button(i)->x(), (800 - w) / 2) << i;
    }
}

TEST_F(PoiCategoriesTest, MenuEntriesOpenTheirPagesAndShowTheMenuAgain) {
    int optionsOpened = 0;
    SetPageMakerFor("PoiDisplayOptionPage", [&optionsOpened](const PageRequest& r) -> Page* {
        ++optionsOpened;
        // The maker also checks the name the menu gives as opener, which the missing-page line
        // further down reports as well.
        EXPECT_EQ(r.opener, "PoiDisplayMenuPage");
        return new Page(nullptr, true, true);
    });
    PageRequest request;
    request.target = "PoiDisplayMenuPage";
    Install();
    auto* menu = dynamic_cast<PoiDisplayMenuPage*>(MakePage(request));
    ASSERT_NE(menu, nullptr);
    menu->Show();
    Pump();

    Click(menu->button(0));
    ASSERT_NE(dynamic_cast<PoiCategoriesPage*>(GetTopPage()), nullptr);
    // The menu stays in the stack but hidden, and is the top page again once the entry's page has
    // closed.
    EXPECT_FALSE(menu->IsShown());
    Click(GetTopPage()->closeButton());
    Pump();
    EXPECT_EQ(GetTopPage(), menu);
    EXPECT_TRUE(menu->IsShown());

    Click(menu->button(1));
    EXPECT_EQ(optionsOpened, 1);
    EXPECT_FALSE(menu->IsShown());
    Click(GetTopPage()->closeButton());
    Pump();
    EXPECT_TRUE(menu->IsShown());

    // Without the option page the menu carries on as if it had closed.
    SetPageMakerFor("PoiDisplayOptionPage", {});
    Click(menu->button(1));
    EXPECT_TRUE(menu->IsShown());
    EXPECT_EQ(GetTopPage(), menu);
    EXPECT_EQ(LinesStartingWith(lines_, "missing page=PoiDisplayOptionPage from=PoiDisplayMenuPage").size(), 1u);

    // The bottom button returns to the map.
    Click(menu->bottomButton());
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(PoiCategoriesTest, CategoriesAppliedFromTheMenuReturnToTheMap) {
    Install();
    auto* menu = new PoiDisplayMenuPage(nullptr);
    menu->Show();
    Pump();
    Click(menu->button(0));
    auto* page = dynamic_cast<PoiCategoriesPage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    // Nothing was changed, yet both the categories page and the menu close, and the single report
    // is still written.
    Click(page->applyButton());
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    EXPECT_EQ(Reports().size(), 1u);
}

}  // namespace poi_categories_test
}  // namespace
}  // namespace nav::test
