// The five guide detail pages filled from detail records as the guide
// list reads them, on the real window manager at the screen sizes whose
// layouts differ: the lines each fill writes to the two columns, the
// stopover icons, the club site's pick mode and the report line.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/picture_archive_writer.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/shell/platform_profile.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/guide_detail_pages.h"
#include "nav/screens/destination/info_text_view.h"
#include "nav/mapdb/road_texts.h"
#include "nav/screens/map/browse/browse_context.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/text_card.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "page_test_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace guidedetail {

using Strings = std::vector<std::string>;

// Fills a fixed-size text field of a detail record. The UTF-8 input becomes UTF-16 and is cut to
// the array's capacity in code units, so a long text is shortened rather than written past the
// end. Only the first length units are set; what follows them in the array stays as it was, so
// readers must go by length.
template <typename T>
void SetText(T* field, const std::string& text) {
    const std::u16string wide = Utf8ToUtf16String(text).substr(0, field->text.size());
    field->length = static_cast<decltype(field->length)>(wide.size());
    std::copy(wide.begin(), wide.end(), field->text.begin());
}

// Stores w as word i of the request's flag bytes, lowest byte first, so word 1 takes bytes 4 to 7.
// With i = 0 and w = 1u << 23, byte 2 becomes 0x80 and the other three become 0.
void SetWord(GuideDetailRequest* q, size_t i, uint32_t w) {
    for (size_t b = 0; b < 4; ++b) q->fields[i * 4 + b] = static_cast<uint8_t>(w >> (8 * b));
}

// A view's items: "# heading", "" for a blank, the text otherwise.
Strings Lines(const InfoTextView* view) {
    Strings out;
    for (const auto& item : view->items()) {
        switch (item.kind) {
            case InfoTextView::LineKind::kHeading: out.push_back("# " + Utf16ToUtf8String(item.text)); break;
            // A blank item and a text item with an empty text both come out as "", so the expected
            // lists cannot tell the two apart.
            case InfoTextView::LineKind::kBlank: out.emplace_back(); break;
            default: out.push_back(Utf16ToUtf8String(item.text)); break;
        }
    }
    return out;
}

// Screen size in pixels, the parameter of the card tests.
struct Size {
    int32_t w, h;
};

// Shared fixture: a private device root, a string archive whose texts name their own position, and
// a sink that collects the page reports. Tests build a record with Request, alter it, then open it
// with Open, which fills the page's views from it.
class GuideDetailTest : public ToolkitFixture {
protected:
    // Derived fixtures override this to call SetUpAt with their own size. The size has to be fixed
    // before a page is opened, since the layouts under test depend on it.
    void SetUp() override { SetUpAt(800, 480); }
    void SetUpAt(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        // The fixture's sets and a "YOSK" set of 20 x 20 icons.
        std::vector<ArchiveSet> sets = FixtureSets();
        ArchiveSet yosk{"YOSK", {}};
        for (int f = 0; f < 30; ++f) yosk.frames.push_back(SolidFrame(20, 20, FrameColour(f)));
        sets.push_back(yosk);
        // The old archive is released first because make_unique would otherwise build the new
        // object while the old one is still alive, and the old destructor would then run after the
        // new constructor.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        // The two global image sets are opened only once the new archive is in place.
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");

        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        // These two resident texts supply the answers in lines such as "d4.162: yes" on the
        // stopover page and "d7.30: no" on the club site page.
        en.resident[0][118] = "yes";
        en.resident[0][119] = "no";
        en.resident[2].resize(30);
        en.resident[2][23] = "Services";
        // Each text in sections 4 to 7 spells out its section and index, so an expected "d4.156"
        // means text 156 of section 4. The campsite and stopover pages draw on section 4, the
        // amenity page on 5, the contact page on 6 and the club site page on 7. A wrong index in a
        // page's fill therefore shows up directly in the failed comparison.
        for (int section = 4; section <= 7; ++section) {
            en.demand[static_cast<size_t>(section)].resize(200);
            for (int i = 0; i < 200; ++i)
                en.demand[static_cast<size_t>(section)][static_cast<size_t>(i)] =
                    "d" + std::to_string(section) + "." + std::to_string(i);
        }
        InstallStringArc(root_, en);
        // The sink captures this fixture, so TearDown must put the previous one back before the
        // object goes away.
        previousSink_ = SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        // Runs after the last page is popped, while the page makers, the report sink and the text
        // table are still in place.
        Pump();
        ResetPageMakers();
        SetPageReportSink(previousSink_);
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    // Builds a request with an empty detail record, so a test sets only what it is about. The
    // record type must match the kind: kinds 2 and 3 take the types of the same number, but kind 4
    // takes Type5Detail, 5 takes Type6Detail and any other kind takes Type7Detail.
    GuideDetailRequest Request(int32_t kind) {
        GuideDetailRequest q;
        q.kind = kind;
        q.title = u"Entry";
        q.link = LinkRef{3, 4, 0x0012};
        q.point = MapPoint{1000, 2000};
        switch (kind) {
            case 2: q.detail = search::Type2Detail{}; break;
            case 3: q.detail = search::Type3Detail{}; break;
            case 4: q.detail = search::Type5Detail{}; break;
            case 5: q.detail = search::Type6Detail{}; break;
            default: q.detail = search::Type7Detail{}; break;
        }
        return q;
    }

    // Makes the page for the request's kind, shows it and runs the pending work, so its views are
    // filled on return. The result is null if the page made is not a P.
    template <typename P>
    P* Open(const GuideDetailRequest& q) {
        GuideDetailPage* page = MakeGuideDetailPage(q);
        page->Show();
        Pump();
        return dynamic_cast<P*>(page);
    }

    TempDir root_;
    // Report lines in order of arrival; back() is the one from the latest report.
    std::vector<std::string> lines_;
    PageReportSink previousSink_;
};

// ---- Campsite ----

TEST_F(GuideDetailTest, CampsiteDatesAndPricesWithTenAndNineCharacterDates) {
    // The right column's expected opening lines for one closing date; the later groups are left to
    // the next test.
    struct Case {
        const char* date2;
        Strings right;
    };
    // The date line takes day and month from the ten-character form: "2026-04-01" and "2026-10-31"
    // give "01-04/31-10". With "2026-10-3", one character short, the whole date line drops out,
    // even though the first date is complete, and the price line stays.
    const Case cases[] = {
        {"2026-10-31", {"# d4.156:", "d4.100: 01-04/31-10", "d4.159: \u20AC 12/ \u20AC 20", ""}},
        {"2026-10-3", {"# d4.156:", "d4.159: \u20AC 12/ \u20AC 20", ""}},
    };
    for (const Case& c : cases) {
        GuideDetailRequest q = Request(2);
        auto& d = std::get<search::Type2Detail>(q.detail);
        SetText(&d.more[0], "12");
        SetText(&d.more[1], "20");
        SetText(&d.more[4], "2026-04-01");
        SetText(&d.more[5], c.date2);
        auto* page = Open<CampsiteDetailPage>(q);
        ASSERT_NE(page, nullptr);
        Strings right = Lines(page->rightView);
        // Cuts the column to the length of the expected opening so that the groups after the
        // prices do not take part in the comparison.
        right.resize(c.right.size());
        EXPECT_EQ(right, c.right) << c.date2;
        PopPage();
        Pump();
    }
}

TEST_F(GuideDetailTest, CampsiteLeftColumnAndTheOtherRightGroups) {
    GuideDetailRequest q = Request(2);
    auto& d = std::get<search::Type2Detail>(q.detail);
    SetText(&d.texts[2], "0123");
    SetText(&d.texts[4], "Line one");
    SetText(&d.more[3], "2.5");
    SetText(&d.more[7], "4");
    SetText(&d.more[2], "300");
    d.word12 = 80;
    d.word14 = 12;
    // Bit 23 of the first word stands for Visa, the one card expected below.
    SetWord(&q, 0, 1u << 23);
    auto* page = Open<CampsiteDetailPage>(q);
    // The first left line is the address line, as the title case test shows; it is empty here, and
    // the phone and free text lines follow it.
    EXPECT_EQ(Lines(page->leftView), (Strings{"", "Tel: 0123", "Line one"}));
    const Strings right = Lines(page->rightView);
    // Skips the three lines of the dates and prices group, which come first even with no date or
    // price set. The twelve lines left, plus these three, make the right=15 of the report line
    // below.
    const Strings tail(right.begin() + 3, right.end());
    EXPECT_EQ(tail, (Strings{"# d4.157:", "Visa", "", "# d4.158:", "d4.160: 2.5 ha", "d4.99: 80", "d4.98: 12", "",
                             "# d4.143:", "d4.75 4 km", "d4.95: 300m", ""}));
    // Without a picture archive the picture button stays disabled.
    EXPECT_FALSE(page->buttons[0]->enabled());
    ASSERT_FALSE(lines_.empty());
    // rfind with start position 0 can match only at the beginning, so this tests the prefix. The
    // coordinates after "lat=" are not compared.
    EXPECT_EQ(lines_.back().rfind("detail kind=2 title=\"Entry\" lat=", 0), 0u) << lines_.back();
    EXPECT_NE(lines_.back().find(" link=3,4,0x0012 left=3 right=15 picture=0"), std::string::npos) << lines_.back();
}

// The address is shown in title case whatever the program's name-case
// switch says, and the switch, which other threads read, never changes.
TEST_F(GuideDetailTest, CampsiteAddressInTitleCaseLeavesTheNameCaseSwitchAlone) {
    TextCard card;
    // Adds a link with its name in capitals, so a title case result can come only from a
    // conversion. The request's link 0,0,0 below refers to it.
    AddNamedLinkInPlace(card, u"HAUPTSTRASSE", 0);
    ASSERT_EQ(card.Open(), 0);
    RoutePageServices services;
    services.db = &card.db();
    SetRoutePageServices(services);
    // Both settings must give the same address. Reading the switch again after the page was filled
    // shows that the fill left it as it found it.
    for (bool keep : {true, false}) {
        SetKeepNameCase(keep);
        GuideDetailRequest q = Request(2);
        q.link = LinkRef{0, 0, 0};
        auto* page = Open<CampsiteDetailPage>(q);
        const Strings left = Lines(page->leftView);
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(left[0], "Hauptstrasse") << keep;
        EXPECT_EQ(KeepNameCase(), keep);
        PopPage();
        Pump();
    }
    SetKeepNameCase(true);
    // The services hold a pointer to this test's card database, so they are cleared before the
    // card goes out of scope.
    SetRoutePageServices(RoutePageServices{});
}

// The cards at the heights whose lines differ.
class CampsiteCardsTest : public GuideDetailTest, public ::testing::WithParamInterface<Size> {
protected:
    void SetUp() override { SetUpAt(GetParam().w, GetParam().h); }
    // Opens a campsite page with w1 as its first flag word and returns just the card lines: those
    // after the d4.157 heading up to the next blank. Without that heading the result is empty.
    Strings Cards(uint32_t w1) {
        GuideDetailRequest q = Request(2);
        SetWord(&q, 0, w1);
        auto* page = Open<CampsiteDetailPage>(q);
        const Strings right = Lines(page->rightView);
        Strings cards;
        bool in = false;
        for (const std::string& line : right) {
            if (line == "# d4.157:") {
                in = true;
                continue;
            }
            if (in && line.empty()) break;
            if (in) cards.push_back(line);
        }
        PopPage();
        Pump();
        return cards;
    }
};

TEST_P(CampsiteCardsTest, CardsShareLinesByTheScreenHeight) {
    // Four bits from 21 to 24, one for each card name; bits 22 and 23 are Dinercity and Visa, as
    // the single-bit checks below show.
    const uint32_t all = 0xFu << 21;
    // The 234-pixel screen puts three names on the first line and one on the second; the 272-pixel
    // screen splits them two and two.
    if (GetParam().h == 234) {
        EXPECT_EQ(Cards(all), (Strings{"Mastercard, Visa, Dinercity", "American Express"}));
    } else {
        EXPECT_EQ(Cards(all), (Strings{"Mastercard, Visa", "Dinercity, American Express"}));
    }
    EXPECT_EQ(Cards(1u << 22), (Strings{"Dinercity"}));
    EXPECT_EQ(Cards(1u << 23), (Strings{"Visa"}));
    EXPECT_EQ(Cards(1u << 20), Strings{});  // no card bit: no heading either
}

INSTANTIATE_TEST_SUITE_P(Heights, CampsiteCardsTest, ::testing::Values(Size{480, 272}, Size{400, 234}));

// The save and position buttons open their pages through the registry.
TEST_F(GuideDetailTest, SaveAndPositionOpenTheirPagesAndSaveReturnsToTheDetailPage) {
    std::vector<BrowsePageRequest> asked;
    std::vector<std::string> targets;
    for (const char* target : {"PositionPage", "PoiPositionPage"}) {
        // The maker keeps references to the two local vectors but copies target, which changes
        // with each turn of the loop. It records the request and answers with a plain page, so the
        // test sees what was asked without the real map pages.
        SetPageMakerFor(target, [&asked, &targets, target](const PageRequest& request) -> Page* {
            const auto* b = std::any_cast<BrowsePageRequest>(&request.data);
            if (b == nullptr) return nullptr;
            asked.push_back(*b);
            targets.emplace_back(target);
            return new Page(nullptr, true, true);
        });
    }
    GuideDetailRequest q = Request(2);
    q.roadSide = 2;
    auto* page = Open<CampsiteDetailPage>(q);
    const int depth = GetPageCount();
    // Taps the middle of a button, so the press goes through the window's hit testing like a real
    // touch.
    auto press = [this](ImageButton* b) { Tap(b->x() + b->width() / 2, b->y() + b->height() / 2); };

    press(page->buttons[2]);
    ASSERT_EQ(targets, Strings{"PositionPage"});
    EXPECT_EQ(asked[0].kind, BrowsePageKind::kPosition);
    EXPECT_EQ(asked[0].point.x, 1000);
    EXPECT_EQ(asked[0].link.word, 0x0012);
    EXPECT_EQ(asked[0].title, "Entry");
    EXPECT_EQ(asked[0].side, 2);
    EXPECT_FALSE(page->IsShown());
    // Closing the position page must bring the detail page back; Pump lets the window manager
    // finish the change before the check.
    GetTopPage()->Destroy();
    Pump();
    EXPECT_TRUE(page->IsShown());

    press(page->buttons[1]);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1], "PoiPositionPage");
    EXPECT_EQ(asked[1].pickKind, 3);
    // The page notes the page count at the press. The result callback uses it to know how far to
    // unwind.
    EXPECT_EQ(page->savedDepth, depth);
    ASSERT_NE(asked[1].resultCallback, nullptr);
    // Constructing a Page already puts it on the stack: the detail page is at depth, the opened
    // page at depth + 1 and this one at depth + 2.
    new Page(nullptr, true, true);  // a page the memo page opened
    ASSERT_EQ(GetPageCount(), depth + 2);
    // Reports a selection as the memo page would. Both pages above the detail page must go, taking
    // the count from depth + 2 back to depth with the detail page on top.
    asked[1].resultCallback(asked[1].resultUser, kFavSelectedEvent, nullptr, asked[1].resultExtra);
    Pump();
    EXPECT_EQ(GetPageCount(), depth);
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(GuideDetailTest, CampsitePictureShowsAndShowsAgainAfterItClosed) {
    std::string error;
    ASSERT_TRUE(cardbuilder::WriteCampsitePictureArchive({{"k1", cardbuilder::DemoPicture::kLake}},
                                                         root_.path() / "app" / "qumarimg.arc", &error))
        << error;
    const std::string saved = gAppRecord.paths.campImgArc;
    // A device path; under the root set in SetUpAt it names the archive just written to
    // app/qumarimg.arc.
    gAppRecord.paths.campImgArc = "\\app\\qumarimg.arc";
    GuideDetailRequest q = Request(2);
    // The picture key in the record must match the "k1" entry of the archive for the picture
    // button to be enabled.
    SetText(&std::get<search::Type2Detail>(q.detail).more[6], "k1");
    auto* page = Open<CampsiteDetailPage>(q);
    // Restored as soon as the page is open, before any assertion can leave the test, so later
    // tests see the old path.
    gAppRecord.paths.campImgArc = saved;
    ASSERT_TRUE(page->buttons[0]->enabled());
    EXPECT_NE(lines_.back().find(" picture=1"), std::string::npos) << lines_.back();
    ImageButton* picture = page->buttons[0];
    const int32_t px = picture->x() + picture->width() / 2, py = picture->y() + picture->height() / 2;
    std::vector<uint16_t> centre;
    // The first tap opens the picture and the second, at its centre, closes it. Going round twice
    // shows that closing leaves the button usable, and the equal centre pixels show that the same
    // picture is drawn again.
    for (int showing = 0; showing < 2; ++showing) {
        Tap(px, py);
        EXPECT_EQ(At(20, 240), kBlack565) << showing;  // the black beside the picture
        centre.push_back(At(400, 240));
        Tap(400, 240);
        EXPECT_TRUE(page->IsShown()) << showing;
    }
    EXPECT_NE(centre[0], kBlack565);
    EXPECT_EQ(centre[1], centre[0]);
}

// ---- Stopover ----

TEST_F(GuideDetailTest, StopoverCodedLineCountLineAndFlagList) {
    // Indexed by the two-bit value in bits 14 and 15 of the second word: 0 and 1 pick texts of
    // section 4, 2 and 3 the resident yes and no.
    const char* coded[] = {"d4.162: d4.163", "d4.162: d4.164", "d4.162: yes", "d4.162: no"};
    for (uint32_t value = 0; value < 4; ++value) {
        GuideDetailRequest q = Request(3);
        auto& d = std::get<search::Type3Detail>(q.detail);
        SetText(&d.texts[3], "Street");
        SetText(&d.texts[6], "Six");
        // Bits 4-13: 1023 places; bits 24 and 16: the first and last names.
        SetWord(&q, 1, value << 14 | 1023u << 4 | 1u << 24 | 1u << 16);
        auto* page = Open<StopoverDetailPage>(q);
        EXPECT_EQ(Lines(page->leftView), (Strings{"Street", "", "d4.161: Six", "", coded[value], "", "d4.167: P1023"}))
            << value;
        EXPECT_EQ(Lines(page->rightView), (Strings{"", "d4.171: d4.172/d4.180"}));
        PopPage();
        Pump();
    }
}

TEST_F(GuideDetailTest, StopoverIconFlagsFollowTheWordBits) {
    GuideDetailRequest q = Request(3);
    // Bits 31 and 19 of the first word set flags 0 and 12, and bits 7 and 0 set 13 and 20. In the
    // second word, bits 31 and 25 set 21 and 27, while bit 24 sets no icon, since it belongs to
    // the flag list. Seven bits therefore give six flags.
    SetWord(&q, 0, 1u << 31 | 1u << 19 | 1u << 7 | 1u << 0);
    SetWord(&q, 1, 1u << 31 | 1u << 25 | 1u << 24);
    auto* page = Open<StopoverDetailPage>(q);
    std::vector<int> set;
    for (int k = 0; k < StopoverDetailPage::kIconCount; ++k)
        if (page->iconFlags[static_cast<size_t>(k)] != 0) set.push_back(k);
    EXPECT_EQ(set, (std::vector<int>{0, 12, 13, 20, 21, 27}));
}

class StopoverIconsTest : public GuideDetailTest {
protected:
    void SetUp() override { SetUpAt(320, 240); }
};

TEST_F(StopoverIconsTest, AllTwentyEightIconsStopAboveTheRightColumn) {
    GuideDetailRequest q = Request(3);
    SetWord(&q, 0, 0xFFFFFFFFu);
    SetWord(&q, 1, 0xFFFFFFFFu);
    // Open is not used here because the icon set must be replaced between making the page and
    // showing it.
    GuideDetailPage* made = MakeGuideDetailPage(q);
    auto* page = dynamic_cast<StopoverDetailPage*>(made);
    ASSERT_NE(page, nullptr);
    page->iconSet = OpenImageSet("YOSK");
    page->Show();
    Pump();
    EXPECT_EQ(page->iconTop, 115);
    // Five 20-pixel icons 10 apart a row from x 160 on a 320-wide page;
    // rows at 50 and 80; the third (110 to 130) would cross 115 - 10.
    std::vector<int32_t> frames;
    // Two rows of five give ten icons. Icon k is drawn as frame k + 2, so icons 0 to 9 appear as
    // frames 2 to 11.
    for (int32_t f = 2; f < 12; ++f) frames.push_back(f);
    EXPECT_EQ(page->drawnIcons(), frames);
}

// ---- Amenity ----

TEST_F(GuideDetailTest, AmenityGroupsAppearOnlyWithTheirTexts) {
    GuideDetailRequest q = Request(4);
    auto* empty = Open<AmenityDetailPage>(q);
    EXPECT_EQ(Lines(empty->leftView), Strings{});
    EXPECT_EQ(Lines(empty->rightView), Strings{});
    // The right view keeps 21 icon slots even with no text, and -1 marks a slot without an icon.
    EXPECT_EQ(empty->rightView->icons(), std::vector<int32_t>(21, -1));
    PopPage();
    Pump();

    auto& d = std::get<search::Type5Detail>(q.detail);
    // The sample words count from one, so "Six" is texts[5] and "Nineteen" is texts[18]. The road
    // is texts[2] yet is shown before the town in texts[0].
    d.texts[2] = u"Road 3";
    d.texts[0] = u"Town";
    d.texts[5] = u"Six";
    d.texts[18] = u"Nineteen";
    d.texts[12] = u"Thirteen";
    d.texts[19] = u"Note";
    SetWord(&q, 0, 1u << 30 | 1u << 28 | 1u << 19);
    // Bit 12 is the one set bit that the right column's icons do not use. The left column's last
    // heading, d5.59, has no text set for it and comes with icon 3.
    SetWord(&q, 1, 1u << 31 | 1u << 23 | 1u << 12);
    auto* page = Open<AmenityDetailPage>(q);
    EXPECT_EQ(Lines(page->leftView), (Strings{"Road 3", "Town", "# d5.58:", "d5.64:Six", "# d5.59:"}));
    EXPECT_EQ(page->leftView->icons(), (std::vector<int32_t>{-1, 3, -1}));
    EXPECT_EQ(Lines(page->rightView),
              (Strings{"# d5.4:", "d5.7:Nineteen", "# d5.60:", "d5.49:Thirteen", "# d5.61:", "Note"}));
    // W1 and W2 are words 0 and 1 of SetWord. Slots 0, 9, 10 and 18 show frame slot + 5, so slot 9
    // gives 14; slot 19 stands apart with frame 0.
    std::vector<int32_t> icons(21, -1);
    icons[0] = 5;    // W1 bit 28
    icons[9] = 14;   // W1 bit 19
    icons[10] = 15;  // W2 bit 31
    icons[18] = 23;  // W2 bit 23
    icons[19] = 0;   // W1 bit 30
    EXPECT_EQ(page->rightView->icons(), icons);
}

// ---- Contact ----

TEST_F(GuideDetailTest, ContactFlagLinesByTheHighBits) {
    struct Case {
        uint8_t flags;
        Strings right;
    };
    // Only the upper four bits matter: 0xA0 has bits 7 and 5, giving d6.1 and d6.3, and 0x1F has
    // bit 4, giving d6.4. With 0x0F no service is set, so the heading and its blanks vanish and
    // the fax line comes first.
    const Case cases[] = {
        {0xA0, {"# Services:", "d6.1", "d6.3", "", "", "Fax: 99"}},
        {0x1F, {"# Services:", "d6.4", "", "", "Fax: 99"}},
        {0x0F, {"Fax: 99"}},
    };
    for (const Case& c : cases) {
        GuideDetailRequest q = Request(5);
        SetText(&std::get<search::Type6Detail>(q.detail).texts[10], "99");
        q.fields[0] = c.flags;
        auto* page = Open<ContactDetailPage>(q);
        EXPECT_EQ(Lines(page->rightView), c.right) << int{c.flags};
        PopPage();
        Pump();
    }
}

// ---- Club site ----

TEST_F(GuideDetailTest, ClubSiteGroupSixWithOnlyBitFour) {
    GuideDetailRequest q = Request(6);
    SetWord(&q, 0, 1u << 4);
    auto* page = Open<GuideSetDetailPage>(q);
    EXPECT_EQ(Lines(page->rightView), (Strings{"# d7.6:", "d7.39", ""}));
    // The yes/no line appears even with its flag clear, and then reads "no".
    EXPECT_EQ(Lines(page->leftView), (Strings{"", "d7.30: no"}));
    // Four buttons outside pick mode, against two in it.
    EXPECT_EQ(page->buttons.size(), 4u);
}

struct PickReceiver {
    int picks = 0;
    PositionPoint point;
    // user is the receiver given in the binding. The point is copied out, so the test does not
    // depend on the payload after the call returns.
    static void On(void* user, const char*, void* payload, intptr_t) {
        auto* self = static_cast<PickReceiver*>(user);
        ++self->picks;
        self->point = *static_cast<PositionPoint*>(payload);
    }
};

TEST_F(GuideDetailTest, ClubSiteInPickModeSelectsInsteadOfDescribing) {
    // MakePage finds pages by name, so the detail pages must be registered first; TearDown resets
    // the makers.
    RegisterGuideDetailPages();
    PickReceiver receiver;
    GuideDetailRequest q = Request(6);
    q.mode = kGuidePickMode;
    q.pick = ResultBinding{&receiver, &PickReceiver::On, 0};
    PageRequest open;
    open.target = GuideDetailPageName(6);
    // The request is copied into the page request here, so the mode and the binding must already
    // be set.
    open.data = q;
    auto* page = dynamic_cast<GuideSetDetailPage*>(MakePage(open));
    ASSERT_NE(page, nullptr);
    page->Show();
    Pump();
    ASSERT_EQ(page->buttons.size(), 2u);
    const int pages = GetPageCount();
    // In pick mode the second button selects; otherwise the same position opens the description,
    // as the next test shows.
    ImageButton* select = page->buttons[1];
    Tap(select->x() + select->width() / 2, select->y() + select->height() / 2);
    EXPECT_EQ(receiver.picks, 1);
    EXPECT_EQ(receiver.point.x, 1000);
    EXPECT_EQ(receiver.point.y, 2000);
    EXPECT_EQ(GetPageCount(), pages);  // no description page
    EXPECT_FALSE(page->IsShown());
}

TEST_F(GuideDetailTest, ClubSiteDescriptionButtonOpensTheTexts) {
    GuideDetailRequest q = Request(6);
    auto& d = std::get<search::Type7Detail>(q.detail);
    SetText(&d.text20, "Short");
    // The break tag comes out as a carriage return inside a single item, not as two lines.
    SetText(&d.text19, "Long<br />text");
    auto* page = Open<GuideSetDetailPage>(q);
    const int pages = GetPageCount();
    ImageButton* describe = page->buttons[1];
    Tap(describe->x() + describe->width() / 2, describe->y() + describe->height() / 2);
    ASSERT_EQ(GetPageCount(), pages + 1);
    auto* description = dynamic_cast<PoiDescriptionPage*>(GetTopPage());
    ASSERT_NE(description, nullptr);
    // text20 is shown first under d7.40, then text19 under d7.41.
    EXPECT_EQ(Lines(description->view), (Strings{"# d7.40", "Short", "", "", "# d7.41", "Long\rtext"}));
}

}  // namespace guidedetail
}  // namespace
}  // namespace nav::test
