// The amenity mask's tables and setters, the filter and browser pages on
// the real loop (what reaches the opener on OK and on close, the marks,
// the selected-items view), and the amenities form over the guide card's
// engine (its buttons per guide, the nothing-chosen message, the clear
// button, the flags its search hands to the guide list, the contact
// guide's logo).
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/amenity_pages.h"
#include "nav/screens/destination/button_bar.h"
#include "nav/screens/destination/guide_list_page.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/guide_card.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/recent_searches.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace amenity {

using Words3 = std::array<uint32_t, 3>;

// ---- The tables -------------------------------------------------------------------------

struct ItemCase {
    // The key handed to AmenityMask::Item; category and item count from 0 inside the mode.
    int32_t mode, category, item;
    // Where the amenity lives: the index of the mask word and the bit number in it, bit 31 being
    // the highest.
    uint8_t word, bit;
    // The id of the amenity's name in the text section of its guide.
    uint16_t text;
};

// In modes 2 and 4 the bits run downwards inside a category, so its first and last items pin the
// whole run: mode 2 category 0 starts at word 1 bit 31, and item 10 sits at 31 - 10 = 21. Mode 6
// has no such run (items 0, 1 and 9 of category 0 are bits 21, 27 and 23), so its entries have to
// be compared as listed.
TEST(AmenityMaskTable, ItemsMapToTheirWordBitAndText) {
    const ItemCase cases[] = {
        // mode 2: first and last item of every category
        {2, 0, 0, 1, 31, 51}, {2, 0, 10, 1, 21, 52}, {2, 1, 0, 0, 31, 128}, {2, 1, 2, 0, 29, 96},
        {2, 2, 0, 0, 18, 66}, {2, 2, 9, 0, 9, 149}, {2, 2, 18, 0, 0, 38}, {2, 3, 0, 1, 20, 150},
        {2, 3, 8, 1, 12, 27}, {2, 4, 0, 1, 11, 80}, {2, 4, 8, 1, 3, 13}, {2, 5, 0, 0, 28, 29},
        {2, 5, 9, 0, 19, 0}, {2, 6, 0, 1, 2, 151}, {2, 6, 1, 1, 1, 141}, {2, 7, 0, 2, 31, 17},
        {2, 7, 10, 2, 21, 24}, {2, 8, 0, 2, 20, 58}, {2, 8, 6, 2, 14, 59},
        // mode 4
        {4, 0, 0, 0, 31, 44}, {4, 0, 2, 0, 29, 46}, {4, 1, 0, 0, 28, 9}, {4, 1, 9, 0, 19, 18},
        {4, 2, 0, 1, 31, 19}, {4, 2, 8, 1, 23, 27}, {4, 3, 0, 0, 16, 28}, {4, 3, 3, 0, 13, 31},
        {4, 4, 0, 0, 12, 32}, {4, 4, 4, 0, 8, 36}, {4, 5, 0, 0, 7, 39}, {4, 5, 6, 0, 1, 40},
        {4, 6, 0, 1, 22, 48}, {4, 6, 8, 1, 14, 55},
        // mode 6: listed bits
        {6, 0, 0, 0, 21, 7}, {6, 0, 1, 0, 27, 8}, {6, 0, 9, 0, 23, 16}, {6, 1, 0, 0, 28, 17},
        {6, 1, 4, 0, 26, 32}, {6, 1, 7, 0, 15, 35}, {6, 2, 0, 0, 13, 21}, {6, 2, 7, 0, 4, 39},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " category " + std::to_string(c.category) + " item " +
                     std::to_string(c.item));
        // Item returns a pointer that is null outside the tables, so the assertion has to come
        // before the three reads through it.
        const AmenityItem* i = AmenityMask::Item(c.mode, c.category, c.item);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->word, c.word);
        EXPECT_EQ(i->bit, c.bit);
        EXPECT_EQ(i->text, c.text);
    }
    // Outside the tables.
    for (auto [mode, category, item] : std::vector<std::array<int32_t, 3>>{
             {2, 9, 0}, {2, 0, 11}, {2, -1, 0}, {4, 7, 0}, {4, 1, 10}, {6, 3, 0}, {6, 0, 10}, {3, 0, 0}, {5, 0, 0}}) {
        // The inputs lie just past the edges: mode 2 has categories 0 to 8 and category 0 has
        // items 0 to 10, so category 9, item 11 and category -1 must all give null. Modes 3 and 5
        // have no item table at all.
        EXPECT_EQ(AmenityMask::Item(mode, category, item), nullptr) << mode << " " << category << " " << item;
    }
}

struct ShapeCase {
    int32_t mode;
    // One count per category, in category order; its length is also the expected number of
    // categories.
    std::vector<int32_t> itemsPerCategory;
    // Text ids of the category buttons, parallel to itemsPerCategory.
    std::vector<uint16_t> buttonTexts;
    std::vector<uint32_t> amenityBits;  // per word: the bits that carry an amenity
};

// Collects the bits of all items of a guide and compares the union with the expected words.
// Together with the check for a bit met twice this proves a one-to-one mapping: a missing amenity
// leaves a hole in the union, and a doubled one trips the check even though the union stays the
// same.
TEST(AmenityMaskTable, EveryGuideHasItsCategoriesAndEachBitOneAmenity) {
    const ShapeCase cases[] = {
        {2, {11, 3, 19, 9, 9, 10, 2, 11, 7}, {125, 142, 143, 115, 113, 111, 112, 114, 118},
         {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFC000u}},
        {4, {3, 10, 9, 4, 5, 7, 9}, {2, 3, 4, 5, 6, 7, 8}, {0xFFF9FFFEu, 0xFFFFC000u}},
        {6, {10, 8, 8}, {4, 5, 6}, {0x3FFFFFF0u}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const auto cats = AmenityMask::Categories(c.mode);
        ASSERT_EQ(cats.size(), c.itemsPerCategory.size());
        // One accumulator per mask word, sized by the expectation, so comparing the vectors at the
        // end also compares the word count.
        std::vector<uint32_t> seen(c.amenityBits.size(), 0);
        int32_t total = 0;
        for (size_t k = 0; k < cats.size(); ++k) {
            EXPECT_EQ(cats[k].buttonText, c.buttonTexts[k]);
            EXPECT_EQ(static_cast<int32_t>(cats[k].items.size()), c.itemsPerCategory[k]);
            for (const AmenityItem& i : cats[k].items) {
                // Must stop the test, since the next lines index seen with this word.
                ASSERT_LT(i.word, seen.size());
                EXPECT_EQ(seen[i.word] & (1u << i.bit), 0u) << "bit " << int(i.bit) << " twice";
                seen[i.word] |= 1u << i.bit;
                ++total;
            }
        }
        EXPECT_EQ(seen, c.amenityBits);
        // The totals agree with the bits in amenityBits: mode 2 has 32 + 31 + 18 = 81, mode 4 has
        // 29 + 18 = 47 and mode 6 has 26.
        EXPECT_EQ(total, c.mode == 2 ? 81 : c.mode == 4 ? 47 : 26);
    }
    // These two modes are not built from categories: the filter of mode 3 is a set of icon
    // toggles, and the form of mode 5 carries its own toggle buttons.
    EXPECT_TRUE(AmenityMask::Categories(3).empty());
    EXPECT_TRUE(AmenityMask::Categories(5).empty());
}

// Setting and clearing every amenity moves exactly the amenity bits: the
// bits without one keep whatever they held.
TEST(AmenityMaskSetters, BitsWithoutAnAmenityNeverChange) {
    // Works on two masks from opposite ends: one starts full and has every amenity cleared, the
    // other starts empty and has every amenity set. A bit that no setter owns keeps its starting
    // value in both.
    for (int32_t mode : {2, 4, 6}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        AmenityMask ones;
        // Words gives access to the mask's own words, so writing through the reference fills the
        // mask, including the bits without an amenity.
        for (uint32_t& w : ones.Words(mode)) w = 0xFFFFFFFFu;
        AmenityMask zeros;
        const auto cats = AmenityMask::Categories(mode);
        for (size_t c = 0; c < cats.size(); ++c) {
            for (size_t j = 0; j < cats[c].items.size(); ++j) {
                const auto cat = static_cast<int32_t>(c), item = static_cast<int32_t>(j);
                ASSERT_TRUE(ones.SetGroupBit(mode, cat, item, false));
                ASSERT_TRUE(zeros.SetGroupBit(mode, cat, item, true));
                EXPECT_TRUE(zeros.IsItemSet(mode, cat, item));
                EXPECT_FALSE(ones.IsItemSet(mode, cat, item));
            }
        }
        const auto set = zeros.Words(mode);
        const auto cleared = ones.Words(mode);
        // An amenity bit ends as 1 in set and 0 in cleared, a bit without one as 0 and 1, so the
        // words must be exact complements. For mode 4 word 0, set is 0xFFF9FFFE and cleared is
        // 0x00060001.
        for (size_t w = 0; w < set.size(); ++w) EXPECT_EQ(cleared[w], ~set[w]) << "word " << w;
        EXPECT_EQ(zeros.CountChosen(mode), mode == 2 ? 81 : mode == 4 ? 47 : 26);
        // The mask still holds its bits without an amenity here, so a count of 0 shows that
        // CountChosen looks only at amenities.
        EXPECT_EQ(ones.CountChosen(mode), 0);
        // A setter outside the tables touches nothing.
        const AmenityMask before = zeros;
        // An index outside the tables is reported by the return value; the first call has a bad
        // category, the second a bad item in a valid category.
        EXPECT_FALSE(zeros.SetGroupBit(mode, 99, 0, false));
        EXPECT_FALSE(zeros.SetGroupBit(mode, 0, 99, false));
        EXPECT_EQ(zeros.Words(mode)[0], before.Words(mode)[0]);
    }
}

// The toggles use bits 31 down to 19 without 26, which makes 12 bits, and frames 30 to 42 without
// 35, since 61 - 26 = 35. Collecting the frames in a set shows that no two toggles share one.
TEST(AmenityMaskSetters, StopoverIconsAreFrame61MinusBitAndBit26IsNeverSet) {
    const auto icons = AmenityMask::IconToggles();
    std::set<int> frames;
    for (const AmenityIconToggle& t : icons) {
        EXPECT_EQ(t.frame, 61 - t.bit);
        EXPECT_NE(t.bit, 26);
        EXPECT_NE(t.frame, 35);
        frames.insert(t.frame);
    }
    EXPECT_EQ(frames.size(), 12u);
    std::array<uint8_t, 12> all{};
    all.fill(1);
    // All twelve flags give bits 31 to 19 less bit 26, which is 0xFBF80000.
    EXPECT_EQ(AmenityMask::PackIconFlags(all), 0xFBF80000u);
    // Unpacking a word with bit 26 and the low bits set and packing again
    // drops them.
    EXPECT_EQ(AmenityMask::PackIconFlags(AmenityMask::UnpackIconFlags(0xFFFFFFFFu)), 0xFBF80000u);
    std::array<uint8_t, 12> two{};
    // Indices 0 to 4 take bits 31 to 27. Index 5 skips bit 26 and lands on 25, so neighbouring
    // toggles are not always neighbouring bits.
    two[4] = two[5] = 1;
    EXPECT_EQ(AmenityMask::PackIconFlags(two), (1u << 27) | (1u << 25));
}

// ---- The pages on the loop ----------------------------------------------------------------

// An opener's destroy hook: the page's words when OK closed it.
struct Receiver {
    // Filled only when the page closes by OK; after a cancel it keeps its initial state.
    AmenityMask mask;
    // Lets a test tell that the page really closed, once, before it trusts the mask.
    int closes = 0;
    bool cancelled = false;

    // Passes the page itself as the hook's argument, because the static callback gets only the raw
    // self pointer and one integer. The receiver must outlive the page, as the hook keeps its
    // address, and Watch must run before the click that closes the page.
    template <class P>
    void Watch(P* page) {
        page->AddMessageHook(MSG_DESTROY, this, &Receiver::On<P>, reinterpret_cast<intptr_t>(page));
    }
    // Runs while the page is being destroyed, the last moment its mask can be read; a test must
    // not use its page pointer after that. The template parameter restores the type that Watch
    // turned into an integer, so both must be instantiated for the same class.
    template <class P>
    static int32_t On(void* self, const WndMsg&, intptr_t page) {
        auto* r = static_cast<Receiver*>(self);
        auto* p = reinterpret_cast<P*>(page);
        ++r->closes;
        r->cancelled = p->closedByUser;
        // The same rule an opener follows: words are taken over on OK and ignored when the user
        // closed the page.
        if (!p->closedByUser) p->CopyMask(&r->mask);
        return 0;
    }
};

// Shared ground of the page and form tests: an 800 by 480 screen, texts that spell out their own
// id, and a sink that collects the report lines. The card, the store and the engine stay null
// here; AmenitiesFormTest fills them.
class AmenityPagesTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        en.resident[0][60] = "OK";
        en.resident[0][181] = "No city";
        en.resident[0][234] = "Filter";
        en.resident[0][242] = "Selected";
        // Pads resident block 2 to 20 entries reading "b", which is why the title of the
        // selected-items view is expected to be "b".
        en.resident[2].resize(20, "b");
        // Each text reads "<section>.<index>", so a caption proves both where it came from and
        // which id was used. Text 125 of section 4 shows as "4.125"; the tests meet section 4 for
        // mode 2, 5 for mode 4, 6 for mode 5 and 7 for mode 6.
        for (int s : {4, 5, 6, 7}) {
            en.demand[static_cast<size_t>(s)].resize(160);
            for (size_t i = 0; i < 160; ++i) en.demand[static_cast<size_t>(s)][i] = std::to_string(s) + "." + std::to_string(i);
        }
        InstallStringArc(root_, en);
        // The sink captures this fixture, so the earlier one is kept and put back in TearDown
        // before the fixture goes away.
        previousSink_ = SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    // Takes things down against the direction of use: the pages first, then the engine the forms
    // point to, then the card whose readers the engine was given. Dropping the engine while a form
    // is still open would leave that form with a dangling pointer.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        Pump();
        // The contact image set is global state, so it is unset here to keep it from reaching the
        // next test.
        SetPoiContactImageSet(-1);
        engine_.reset();
        card_.reset();
        ResetPageMakers();
        SetPageReportSink(previousSink_);
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Taps the middle of the widget as a finger would, so hit testing and the button's own
    // handling are part of what is tested. A null widget fails the test but returns only from this
    // helper, and the caller goes on.
    void Click(Widget* w) {
        ASSERT_NE(w, nullptr);
        // Screen coordinates: the offsets of the widget and its parents.
        int32_t x = w->width() / 2, y = w->height() / 2;
        // Positions are relative to the parent, so the walk adds up every level: a button 40 wide
        // at x 10 in a parent at x 100 is tapped at 20 + 10 + 100 = 130.
        for (const Widget* p = w; p != nullptr; p = p->parent()) {
            x += p->x();
            y += p->y();
        }
        Tap(x, y);
    }
    void CloseTop() { Click(GetTopPage()->closeButton()); }
    // Ticks or unticks bar row i by its button, paging the bar there.
    void ClickRow(AmenityBrowserPage* page, int32_t row) {
        // Only the rows of the current bar page have a button, so the bar is scrolled first:
        // ScrollPage(2) goes forward and ScrollPage(1) back. With 4 items per page, row 10 is on
        // page 10 / 4 = 2, at button 10 % 4 = 2.
        ButtonBar* bar = page->bar();
        while (bar->currentPage() < row / bar->itemsPerPage()) bar->ScrollPage(2);
        while (bar->currentPage() > row / bar->itemsPerPage()) bar->ScrollPage(1);
        Click(bar->button(row % bar->itemsPerPage()));
    }
    // One mark per row in row order, 1 for ticked and 0 for not, including rows on bar pages that
    // are not showing.
    static std::vector<int32_t> Marks(const AmenityBrowserPage* page) {
        std::vector<int32_t> out;
        for (int32_t r = 0; r < page->rowCount(); ++r) out.push_back(page->RowMark(r));
        return out;
    }
    std::vector<std::string> AmenityLines() const { return LinesStartingWith(lines_, "amenity "); }

    // An opener through the registry, as the search pages open them.
    Page* OpenByName(const char* target, std::vector<int32_t> args, Words3* out) {
        // Returns null when the registry makes no page, so callers assert on the result. The
        // arguments go in as plain integers: the mode first and the mask words last.
        PageRequest request;
        request.target = target;
        for (size_t i = 0; i < args.size(); ++i) request.args[i] = args[i];
        request.argCount = static_cast<int32_t>(args.size());
        request.opener = "Test";
        // The request carries only the address of the caller's words, which the page writes on OK,
        // so out must stay alive until the page has closed.
        if (out != nullptr) request.data = AmenityWordsOut{out};
        Page* page = MakePage(request);
        if (page != nullptr) page->Show();
        Pump();
        return page;
    }

    TempDir root_;
    std::vector<std::string> lines_;
    PageReportSink previousSink_;
    std::unique_ptr<GuideCard> card_;
    std::unique_ptr<RecentSearches> store_;
    // Declared after the card and the store it uses, so it is also destroyed before them if
    // TearDown has not reset it.
    std::unique_ptr<search::SearchEngine> engine_;
};

// Follows one choice through both levels: the browser hands its mask to the filter on its OK, and
// the filter hands it to the opener on its own. Rows 0 and 10 of category 0 are word 1 bits 31 and
// 21, which together make 0x80200000.
TEST_F(AmenityPagesTest, CampsiteFirstAndLastOfCategoryZeroSetW2Bits31And21AndMarkTheButton) {
    RegisterAmenityPages();
    // A starting value no page would produce here, so an early write to the opener's words would
    // show.
    Words3 out{7, 7, 7};
    auto* filter = dynamic_cast<AmenityFilterPage*>(OpenByName("AmenityFilterPage", {2}, &out));
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->buttonCount(), 9);
    EXPECT_EQ(Utf16ToUtf8String(filter->button(0)->text()), "4.125");
    EXPECT_FALSE(filter->button(0)->selected);

    Click(filter->button(0));
    auto* browser = filter->browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(Utf16ToUtf8String(browser->titleLabel()->text()), "4.125");
    ASSERT_EQ(browser->rowCount(), 11);
    EXPECT_EQ(Marks(browser), std::vector<int32_t>(11, 0));
    ClickRow(browser, 0);
    ClickRow(browser, 10);
    EXPECT_EQ(browser->RowMark(0), 1);
    EXPECT_EQ(browser->RowMark(10), 1);
    Click(browser->bottomButton(1));  // OK
    Pump();
    EXPECT_EQ(filter->browser(), nullptr);
    EXPECT_TRUE(filter->IsShown());
    EXPECT_EQ(filter->mask().mode2, (std::array<uint32_t, 3>{0, 0x80200000u, 0}));
    // A category button is marked once its category holds a choice, so only the first of the nine
    // may be.
    EXPECT_TRUE(filter->button(0)->selected);
    for (int32_t i = 1; i < 9; ++i) EXPECT_FALSE(filter->button(i)->selected) << i;
    // The opener has nothing until the filter's own OK.
    EXPECT_EQ(out, (Words3{7, 7, 7}));

    Click(filter->okButton());
    Pump();
    EXPECT_EQ(out, (Words3{0, 0x80200000u, 0}));
    // Two equal lines, one for the OK of the browser and one for the OK of the filter.
    EXPECT_EQ(AmenityLines(), (std::vector<std::string>{"amenity mode=2 words=0x00000000,0x80200000,0x00000000",
                                                        "amenity mode=2 words=0x00000000,0x80200000,0x00000000"}));
}

// Item 4 breaks the run of its category, whose first item is bit 28: it has bit 26 and text 32,
// hence the caption "7.32". A page that derived bits from the row number would fail here.
TEST_F(AmenityPagesTest, ClubSiteItemFourOfCategoryOneSetsBit26) {
    AmenityMask mask;
    auto* browser = new AmenityBrowserPage(nullptr, false, 6, 1, 0, u"5", 1, mask);
    browser->Show();
    Pump();
    ASSERT_EQ(browser->rowCount(), 8);
    EXPECT_EQ(Utf16ToUtf8String(browser->bar()->GetItem(4)->textString()), "7.32");
    Receiver opener;
    opener.Watch(browser);
    ClickRow(browser, 4);
    Click(browser->bottomButton(1));
    ASSERT_EQ(opener.closes, 1);
    EXPECT_EQ(opener.mask.mode6, 1u << 26);
}

TEST_F(AmenityPagesTest, StopoverTogglesFourAndFiveSetBits27And25) {
    AmenityMask start;
    // Bit 31 belongs to toggle 0, so that button must open already selected; the later click on it
    // has to switch it off.
    start.mode3 = {1u << 31, 0};
    auto* filter = new AmenityFilterPage(nullptr, 3, start);
    filter->Show();
    Pump();
    ASSERT_EQ(filter->buttonCount(), 12);
    EXPECT_TRUE(filter->button(0)->selected);
    // Frames follow 61 - bit: 61 - 27 = 34 for toggle 4 and 61 - 25 = 36 for toggle 5.
    EXPECT_EQ(filter->button(4)->iconFrame, 34);
    EXPECT_EQ(filter->button(5)->iconFrame, 36);
    Click(filter->button(4));
    Click(filter->button(5));
    Click(filter->button(0));
    EXPECT_TRUE(filter->button(4)->selected);
    AmenityMask out;
    // Filled with ones so that the comparison proves CopyMask writes both words and does not merge
    // into what was there.
    out.mode3 = {0xFFFFFFFFu, 0xFFFFFFFFu};
    filter->CopyMask(&out);
    EXPECT_EQ(out.mode3, (std::array<uint32_t, 2>{(1u << 27) | (1u << 25), 0}));
}

// The close button leaves the opener's words; OK copies even when nothing
// changed.
TEST_F(AmenityPagesTest, CloseLeavesTheOpenersWordsAndOkCopiesThemUnchanged) {
    RegisterAmenityPages();
    struct Case {
        // Each case opens the same page twice, first closed by its close button and then by OK,
        // with no change made in between.
        const char* target;
        std::vector<int32_t> args;
        Words3 expectedOnOk;
    } cases[] = {
        {"AmenityFilterPage", {4, 0x10000000, 0x00800000}, {0x10000000, 0x00800000, 0}},
        {"AmenityFilterPage", {6, 0x00000400}, {0x00000400, 0, 0}},
        {"AmenityFilterPage", {3, static_cast<int32_t>(0x80000000u)}, {0x80000000u, 0, 0}},
        {"AmenityBrowserPage", {2, 255, 1, 0, 0, static_cast<int32_t>(0x80000000u)}, {0, 0, 0x80000000u}},
        {"AmenityBrowserPage", {4, 3, 0, 0x00010000}, {0x00010000, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " mode " + std::to_string(c.args[0]));
        // Three different marks, so a write to any word or a swap of two would show.
        Words3 out{0xAA, 0xBB, 0xCC};
        Page* page = OpenByName(c.target, c.args, &out);
        ASSERT_NE(page, nullptr);
        CloseTop();
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_EQ(out, (Words3{0xAA, 0xBB, 0xCC}));
        // Closing without OK writes no report line either.
        EXPECT_TRUE(AmenityLines().empty());

        // Zeroed so that the words a guide does not use compare as 0 whether or not the page
        // writes them.
        out = {0, 0, 0};
        page = OpenByName(c.target, c.args, &out);
        ASSERT_NE(page, nullptr);
        ImageButton* ok = nullptr;
        if (auto* f = dynamic_cast<AmenityFilterPage*>(page)) ok = f->okButton();
        // The selected-items view has its check-all button at index 1, which moves OK to index 2;
        // the view of one category has OK at index 1.
        if (auto* b = dynamic_cast<AmenityBrowserPage*>(page)) ok = b->bottomButton(b->selectedItems() ? 2 : 1);
        Click(ok);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_EQ(out, c.expectedOnOk);
        EXPECT_EQ(AmenityLines().size(), 1u);
        // Starts the next case with an empty log, since each case first expects no amenity line
        // and then exactly one.
        lines_.clear();
    }
}

// Five chosen amenities in two categories of the amenity guide, and a bit
// that carries none.
AmenityMask FiveInTwoCategories() {
    // The items are word 0 bits 28 and 25 and word 1 bits 22, 21 and 14. With the extra bit 17 the
    // words are 0x12020000 and 0x00604000.
    AmenityMask m;
    for (auto [c, i] : std::vector<std::array<int32_t, 2>>{{1, 0}, {1, 3}, {6, 0}, {6, 1}, {6, 8}}) {
        m.SetGroupBit(4, c, i, true);
    }
    // Bit 17 of word 0 belongs to no item of mode 4; the tests use it to see that the pages carry
    // such bits through and neither list nor count them.
    m.mode4[0] |= 1u << 17;
    return m;
}

// The rows come from several categories, so each row remembers its origin as a category and item
// pair; unticking has to go through that pair, as the row number alone says nothing about the bit.
TEST_F(AmenityPagesTest, SelectedItemsListFiveTickedRowsInCategoryOrderAndUncheckingOneClearsThatBit) {
    const AmenityMask mask = FiveInTwoCategories();
    ASSERT_EQ(mask.CountChosen(4), 5);
    auto* browser = new AmenityBrowserPage(nullptr, true, 4, 0, 5, nullptr, 0, mask);
    browser->Show();
    Pump();
    Receiver opener;
    opener.Watch(browser);
    EXPECT_EQ(browser->category(), AmenityBrowserPage::kSelectedItems);
    EXPECT_EQ(Utf16ToUtf8String(browser->titleLabel()->text()), "b");
    ASSERT_EQ(browser->rowCount(), 5);
    EXPECT_EQ(Marks(browser), (std::vector<int32_t>{1, 1, 1, 1, 1}));
    std::vector<std::string> texts;
    std::vector<std::array<int32_t, 2>> origins;
    for (int32_t r = 0; r < 5; ++r) texts.push_back(Utf16ToUtf8String(browser->bar()->GetItem(r)->textString()));
    for (const auto& o : browser->rowOrigins()) origins.push_back({o.category, o.item});
    // Text ids need not be consecutive inside a category: items 0 and 1 of category 6 are 48 and
    // 52.
    EXPECT_EQ(texts, (std::vector<std::string>{"5.9", "5.12", "5.48", "5.52", "5.55"}));
    EXPECT_EQ(origins, (std::vector<std::array<int32_t, 2>>{{1, 0}, {1, 3}, {6, 0}, {6, 1}, {6, 8}}));

    // Row 3 came from category 6 item 1, which is word 1 bit 21, the one bit removed from the
    // expected mask below.
    ClickRow(browser, 3);
    EXPECT_EQ(Marks(browser), (std::vector<int32_t>{1, 1, 1, 0, 1}));
    Click(browser->bottomButton(2));
    ASSERT_EQ(opener.closes, 1);
    AmenityMask expected = mask;
    expected.mode4[1] &= ~(1u << 21);
    EXPECT_EQ(opener.mask.mode4, expected.mode4);
}

// The count the opener passes is only a hint: a count below what the mask
// holds still lists every chosen amenity, one origin per row.
TEST_F(AmenityPagesTest, SelectedItemsRowsFollowTheMaskNotTheCountPassed) {
    const AmenityMask mask = FiveInTwoCategories();
    // Covers none, too few, the exact number, far too many and a negative count; the row list must
    // be the same for all of them.
    for (int32_t count : {0, 2, 5, 400, -3}) {
        SCOPED_TRACE("count " + std::to_string(count));
        auto* browser = new AmenityBrowserPage(nullptr, true, 4, 0, count, nullptr, 0, mask);
        browser->Show();
        Pump();
        Receiver opener;
        opener.Watch(browser);
        EXPECT_EQ(browser->rowCount(), 5);
        EXPECT_EQ(browser->rowOrigins().size(), 5u);
        // Calls the button handler directly instead of tapping; the indices are those of the
        // bottom buttons: 0 unchecks all, 1 checks all and 2 is OK.
        browser->OnSelectedButton(0);  // uncheck all
        browser->OnSelectedButton(2);  // OK
        Pump();
        ASSERT_EQ(opener.closes, 1);
        // Every amenity cleared; the bit without one stays.
        EXPECT_EQ(opener.mask.mode4, (std::array<uint32_t, 2>{1u << 17, 0}));
    }
}

TEST_F(AmenityPagesTest, CheckAllThenOkLeavesTheMaskUnchanged) {
    const AmenityMask mask = FiveInTwoCategories();
    auto* browser = new AmenityBrowserPage(nullptr, true, 4, 0, 5, nullptr, 0, mask);
    browser->Show();
    Pump();
    Receiver opener;
    opener.Watch(browser);
    // Unticks the first and the last row, so that checking all has something to restore at both
    // ends of the list.
    ClickRow(browser, 0);
    ClickRow(browser, 4);
    EXPECT_EQ(Marks(browser), (std::vector<int32_t>{0, 1, 1, 1, 0}));
    Click(browser->bottomButton(1));  // check all
    EXPECT_EQ(Marks(browser), (std::vector<int32_t>{1, 1, 1, 1, 1}));
    Click(browser->bottomButton(2));
    ASSERT_EQ(opener.closes, 1);
    EXPECT_EQ(opener.mask.mode4, mask.mode4);
    // The reported words include the bit without an amenity, 0x00020000 in word 0, so the whole
    // mask is shown to survive the round trip.
    EXPECT_EQ(AmenityLines(), std::vector<std::string>{"amenity mode=4 words=0x12020000,0x00604000"});
}

TEST_F(AmenityPagesTest, ACategoryWithNothingChosenOpensUncheckedAndUncheckAllClearsOnlyItsRows) {
    AmenityMask mask;
    // This choice sits at word 0 bit 31, the same word that holds category 2 in bits 18 to 0, so
    // clearing by whole words would lose it.
    mask.SetGroupBit(2, 1, 0, true);  // another category
    auto* browser = new AmenityBrowserPage(nullptr, false, 2, 2, 0, u"x", 1, mask);
    browser->Show();
    Pump();
    Receiver opener;
    opener.Watch(browser);
    ASSERT_EQ(browser->rowCount(), 19);
    EXPECT_EQ(Marks(browser), std::vector<int32_t>(19, 0));
    ClickRow(browser, 0);
    ClickRow(browser, 18);
    Click(browser->bottomButton(0));  // uncheck all
    EXPECT_EQ(Marks(browser), std::vector<int32_t>(19, 0));
    // Ticks one row after unchecking all, to show that the rows still react. Row 18 is bit 0, so
    // OK must deliver bit 31 from the other category plus bit 0.
    ClickRow(browser, 18);
    Click(browser->bottomButton(1));
    ASSERT_EQ(opener.closes, 1);
    EXPECT_EQ(opener.mask.mode2, (std::array<uint32_t, 3>{(1u << 31) | 1u, 0, 0}));
}

// ---- The amenities form ---------------------------------------------------------------------

class AmenitiesFormTest : public AmenityPagesTest {
protected:
    // Opens the guide card once per test; the engine is left to Open, because it is attached for
    // one guide at a time.
    void SetUp() override {
        AmenityPagesTest::SetUp();
        card_ = std::make_unique<GuideCard>();
        ASSERT_EQ(card_->Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
    }
    // Gives a fresh form of the given guide over a fresh engine. The old pages are closed before
    // the engine is reset, since a form keeps a pointer to it; for the same reason a form returned
    // by an earlier call must not be used after the next one.
    AmenitiesPage* Open(int32_t mode) {
        while (GetPageCount() > 0) PopPage();
        Pump();
        engine_.reset();
        search::AddressReaders readers;
        readers.db = &card_->db();
        readers.places = &card_->region.places;
        readers.names = &card_->region.names;
        readers.areas = &card_->region.areas;
        search::engine_test::MakeTestEngine(&engine_, store_.get(), readers);
        // The engine is attached to the feature type of this guide before the form is built on it.
        card_->Attach(*engine_, GuideFeatureType(mode));
        auto* page = new AmenitiesPage(nullptr, engine_.get(), mode, 0, nullptr, nullptr, 0);
        page->Show();
        Pump();
        return page;
    }
    // A button the form does not have reads "-", which keeps it apart from a button with an empty
    // caption.
    static std::string Caption(const ImageButton* b) { return b != nullptr ? Utf16ToUtf8String(b->text()) : "-"; }
};

// Modes 2, 3 and 6 take the filter caption from the shared texts, while mode 4 uses entries 0 and
// 1 of its own section. Mode 3 has no button for selected items, and mode 5 has toggles in place
// of both.
TEST_F(AmenitiesFormTest, EachGuideShowsItsFilterButtonsOrTheContactToggles) {
    struct Case {
        int32_t mode;
        std::string filter, selected;
        bool toggles;
    } cases[] = {
        {2, "Filter", "Selected", false}, {3, "Filter", "-", false}, {4, "5.0", "5.1", false},
        {5, "-", "-", true},              {6, "Filter", "Selected", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        AmenitiesPage* page = Open(c.mode);
        EXPECT_EQ(Caption(page->filterButton()), c.filter);
        EXPECT_EQ(Caption(page->selectedButton()), c.selected);
        EXPECT_EQ(page->toggleButton(0) != nullptr, c.toggles);
        if (c.toggles) {
            EXPECT_EQ(Caption(page->toggleButton(3)), "6.4");
        }
        // No city chosen in the start region.
        EXPECT_EQ(Caption(page->cityButton()), "No city");
    }
}

TEST_F(AmenitiesFormTest, ShowSelectedWithNothingChosenShowsMessage47ThenThePage) {
    AmenitiesPage* page = Open(2);
    Click(page->selectedButton());
    EXPECT_EQ(TopMessage(), 47);
    EXPECT_FALSE(page->IsShown());
    // Dismisses the message; the form hid itself for it and must come back on its own.
    PopPage();
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_TRUE(page->IsShown());

    // With a choice the selected-items view opens, and its OK reaches the form.
    page->mask().SetGroupBit(2, 7, 0, true);
    // The two choices are word 2 bits 31 and 14. Unticking row 0, which is category 7, leaves only
    // 1 << 14 for the form.
    page->mask().SetGroupBit(2, 8, 6, true);
    Click(page->selectedButton());
    auto* browser = dynamic_cast<AmenityBrowserPage*>(GetTopPage());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->rowCount(), 2);
    ClickRow(browser, 0);
    Click(browser->bottomButton(2));
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_EQ(page->mask().mode2, (std::array<uint32_t, 3>{0, 0, 1u << 14}));
}

// Runs the same click on toggle 1, which is bit 30, twice: the first filter is closed by its close
// button and must leave no trace, the second ends with OK and must deliver the bit.
TEST_F(AmenitiesFormTest, TheFilterClosedByItsCloseButtonLeavesTheFormsMask) {
    AmenitiesPage* page = Open(3);
    Click(page->filterButton());
    auto* filter = dynamic_cast<AmenityFilterPage*>(GetTopPage());
    ASSERT_NE(filter, nullptr);
    Click(filter->button(1));
    CloseTop();
    Pump();
    EXPECT_EQ(page->mask().mode3, (std::array<uint32_t, 2>{0, 0}));
    Click(page->filterButton());
    filter = dynamic_cast<AmenityFilterPage*>(GetTopPage());
    ASSERT_NE(filter, nullptr);
    Click(filter->button(1));
    Click(filter->okButton());
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_EQ(page->mask().mode3, (std::array<uint32_t, 2>{1u << 30, 0}));
}

TEST_F(AmenitiesFormTest, TheClearButtonResetsTheCityWithoutOpeningTheList) {
    AmenitiesPage* page = Open(2);
    const std::u16string name = u"Paris";
    ASSERT_EQ(engine_->SelectCityByName(name.data(), static_cast<int32_t>(name.size())), 0);
    // As after the city list: the engine writes its city into the button.
    page->RefreshArea(2);
    EXPECT_EQ(Caption(page->cityButton()), "Paris");
    // The number of open pages is compared across the click, because a list opened by mistake
    // would show there.
    const int pages = GetPageCount();
    Click(page->clearButton());
    EXPECT_EQ(GetPageCount(), pages);
    EXPECT_EQ(Caption(page->cityButton()), "No city");
    uint8_t kind = 0;
    int32_t id = 0;
    // Checks the engine as well as the caption, as the button could read "No city" while the
    // engine still held the old one.
    EXPECT_EQ(engine_->GetSelectedCity(&kind, &id), -1);
}

// Replaces the maker of the guide list with one that records the request and returns a blank page,
// so the test sees what the form hands over without building the real list. The maker refers to
// the local vector, so no search may run once the test body has ended.
TEST_F(AmenitiesFormTest, SearchOpensTheGuideListWithTheModesWords) {
    struct Opened {
        std::vector<int32_t> args;
        int32_t pickMode = -1;
        search::SearchEngine* engine = nullptr;
    };
    std::vector<Opened> opened;
    SetPageMakerFor("GuideListPage", [&](const PageRequest& request) -> Page* {
        // The pointer form of any_cast gives null when the payload has another type, so a wrong
        // payload fails the engine check below instead of throwing.
        const auto* data = std::any_cast<GuideListRequest>(&request.data);
        Opened o;
        // Copies only the first argCount entries, the ones the request declares as used.
        o.args.assign(request.args.begin(), request.args.begin() + request.argCount);
        if (data != nullptr) {
            o.pickMode = data->mode;
            o.engine = data->engine;
        }
        opened.push_back(o);
        return new Page(nullptr, true, true);
    });

    // Contact guide: toggles 1 and 2 give the flags byte 0x60.
    AmenitiesPage* page = Open(5);
    Click(page->toggleButton(1));
    Click(page->toggleButton(2));
    Click(page->toggleButton(3));
    Click(page->toggleButton(3));
    EXPECT_TRUE(page->toggle(1));
    EXPECT_FALSE(page->toggle(3));
    Click(page->searchButton());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].args, (std::vector<int32_t>{5, 0x60, 0, 0}));
    EXPECT_EQ(opened[0].engine, engine_.get());
    EXPECT_FALSE(page->IsShown());
    // Closes the blank page the maker returned; the form hid itself when that page opened and has
    // to show again.
    CloseTop();
    Pump();
    EXPECT_TRUE(page->IsShown());

    // Campsite guide: its three words.
    page = Open(2);
    page->mask().mode2 = {1, 2, 3};
    Click(page->searchButton());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].args, (std::vector<int32_t>{2, 1, 2, 3}));
}

TEST_F(AmenitiesFormTest, ARegionListClosedByItsCloseButtonLeavesBothRows) {
    AmenitiesPage* page = Open(2);
    const std::string region = Caption(page->regionButton());
    EXPECT_EQ(region, "Texas");
    Click(page->regionButton());
    // The region list is reached only through the keyboard page type, and the form can be compared
    // with it as one, so the cast alone would not prove that a new page opened; the check against
    // the form does.
    auto* list = dynamic_cast<KeyboardPage*>(GetTopPage());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list, page);
    EXPECT_FALSE(page->IsShown());
    // The list's own close button.
    Click(list->closeButton() != nullptr ? static_cast<Widget*>(list->closeButton())
                                         : static_cast<Widget*>(list->resultList->closeButton));
    Pump();
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(Caption(page->regionButton()), region);
    EXPECT_EQ(Caption(page->cityButton()), "No city");
}

// Every button of the pages lies on the screen, clear of the bottom row,
// and no two overlap, on each screen class.
TEST_F(AmenitiesFormTest, ThePagesFitEachScreen) {
    const std::array<int32_t, 2> sizes[] = {{800, 480}, {480, 272}, {320, 240}};
    for (const auto& [w, h] : sizes) {
        while (GetPageCount() > 0) PopPage();
        Pump();
        // Drops the toolkit set up for the previous size and builds it again for this one; the
        // texts and the device root stay as SetUp left them.
        ToolkitFixture::TearDown();
        SetUpScreen(w, h);
        // Takes a shown or a newly made page, gathers the buttons of its type, checks them and
        // pops the page, so the caller must not use the page afterwards.
        const auto check = [&](const std::string& name, Page* page) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + name);
            std::vector<const Widget*> buttons;
            if (auto* f = dynamic_cast<AmenityFilterPage*>(page)) {
                for (int32_t i = 0; i < f->buttonCount(); ++i) buttons.push_back(f->button(i));
                buttons.push_back(f->okButton());
            } else if (auto* b = dynamic_cast<AmenityBrowserPage*>(page)) {
                for (int32_t i = 0; i < 3; ++i) buttons.push_back(b->bottomButton(i));
                buttons.push_back(b->bar());
            } else if (auto* a = dynamic_cast<AmenitiesPage*>(page)) {
                // Which of these buttons exist depends on the guide, so missing ones are skipped;
                // for the filter and the browser a missing button is an error and is caught in the
                // loop below.
                for (const ImageButton* x : {a->regionButton(), a->cityButton(), a->filterButton(),
                                             a->selectedButton(), a->searchButton()}) {
                    if (x != nullptr) buttons.push_back(x);
                }
                for (int32_t i = 0; i < 4; ++i) {
                    if (a->toggleButton(i) != nullptr) buttons.push_back(a->toggleButton(i));
                }
            }
            ASSERT_FALSE(buttons.empty());
            for (size_t i = 0; i < buttons.size(); ++i) {
                const Widget* b = buttons[i];
                ASSERT_NE(b, nullptr);
                EXPECT_GE(b->x(), 0);
                EXPECT_GE(b->y(), 0);
                EXPECT_LE(b->x() + b->width(), w);
                EXPECT_LE(b->y() + b->height(), h);
                // Comparing each button with the earlier ones covers every pair once.
                for (size_t j = 0; j < i; ++j) {
                    const Widget* o = buttons[j];
                    // Two rectangles are apart when one ends at or before the start of the other
                    // on either axis. Touching edges are allowed: a button at x 0 with width 100
                    // is apart from one at x 100.
                    const bool apart = b->x() >= o->x() + o->width() || o->x() >= b->x() + b->width() ||
                                       b->y() >= o->y() + o->height() || o->y() >= b->y() + b->height();
                    EXPECT_TRUE(apart) << "buttons " << j << " and " << i;
                }
            }
            PopPage();
            Pump();
        };
        // Mode 5 is left out because its form has no filter button.
        for (int32_t mode : {2, 3, 4, 6}) {
            check("filter " + std::to_string(mode), new AmenityFilterPage(nullptr, mode, AmenityMask{}));
        }
        // Opens the selected-items view, the one that uses all three bottom buttons, with an empty
        // mask and so without rows.
        check("browser", new AmenityBrowserPage(nullptr, true, 2, 0, 0, nullptr, 0, AmenityMask{}));
        for (int32_t mode : {2, 3, 4, 5, 6}) check("form " + std::to_string(mode), Open(mode));
    }
}

// The contact guide's form shows the guide's logo, frame 1 of the set the
// main menu hands over, with its top-left corner at (30, 27), or (30, 8) on
// the shortest screens; with no set handed over it draws nothing there.
TEST_F(AmenitiesFormTest, TheContactFormDrawsFrameOneOfTheContactSet) {
    struct Case {
        int32_t w, h, y;
    } cases[] = {{800, 480, 27}, {480, 272, 27}, {320, 240, 8}};
    // Frame 0 gets one colour and frame 1 the other, so drawing the wrong frame is told apart from
    // drawing nothing.
    const uint16_t logo = 0xF81F, other = 0x07FF;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        while (GetPageCount() > 0) PopPage();
        Pump();
        ToolkitFixture::TearDown();
        SetUpScreen(c.w, c.h);
        std::vector<ArchiveSet> sets = FixtureSets();
        sets.push_back(ArchiveSet{"CONTACT", {SolidFrame(20, 16, other), SolidFrame(20, 16, logo)}});
        // Releases the old archive first; a plain assignment would build the new one while the old
        // one was still alive.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        // The image set handles are opened again because the archive behind them was replaced.
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        const int32_t set = OpenImageSet("CONTACT");
        ASSERT_GE(set, 0);

        SetPoiContactImageSet(set);
        Open(5)->Invalidate();
        Pump();
        // The frame is 20 by 16, so at (30, 27) it covers x 30 to 49 and y 27 to 42. The two hits
        // are its opposite corners, and the three misses lie one pixel outside its left, top and
        // right edges.
        EXPECT_EQ(At(30, c.y), logo);
        EXPECT_EQ(At(49, c.y + 15), logo);
        EXPECT_NE(At(29, c.y), logo);
        EXPECT_NE(At(30, c.y - 1), logo);
        EXPECT_NE(At(50, c.y + 15), logo);

        // Without the set the corner shows no frame of it.
        SetPoiContactImageSet(-1);
        // A new form is opened, so the pixels checked next come from a form made with no set
        // handed over.
        Open(5)->Invalidate();
        Pump();
        EXPECT_NE(At(30, c.y), logo);
        EXPECT_NE(At(30, c.y), other);
        CloseImageSet(set);
    }
}

// No maker is registered for the guide list in this test, so the search opens nothing. The form
// must stay usable, and the report must name both the page that was wanted and the one that asked
// for it.
TEST_F(AmenitiesFormTest, WithoutAGuideListMakerTheFormComesBack) {
    AmenitiesPage* page = Open(4);
    Click(page->searchButton());
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(LinesStartingWith(lines_, "missing page=GuideListPage from=AmenitiesPage").size(), 1u);
}

}  // namespace amenity
}  // namespace
}  // namespace nav::test
