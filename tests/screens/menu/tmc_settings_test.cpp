// The traffic filter page (the "all" row's rules, apply storing every
// category flag and saving once) and the tuner status page over a fake
// tuner and a fake clock (station rows, manual tuning stored on close,
// the module layout, no driver at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/system_clock.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/gps_tmc_library.h"
#include "nav/screens/menu/tmc_filter_page.h"
#include "nav/screens/menu/tmc_status_page.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/traffic/tuner_factory.h"
#include "nav/ui/image_button.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

// Base time in whole seconds. Hearing times passed to the decoder are given relative to it, while
// the fake clock below holds milliseconds.
constexpr uint32_t kTsT0 = 1'700'000'000;
// 13 is 0xD, the top four bits of the programme codes used below (0xD101 to 0xD107), which is
// where RDS carries the country. A station with another top digit would not match the pair bound
// in the fake tuner's constructor.
constexpr int kTsCountry = 13;
constexpr int kTsLtn = 17;

// The clock hook is installed as a plain function pointer, so the time it reports has to live at
// namespace scope. The tests move it by hand and it never advances by itself.
std::atomic<int64_t> gTsNowMs{int64_t{kTsT0} * 1000};
int64_t TsFakeNow() { return gTsNowMs.load(); }

// A tuner without hardware: the test feeds the decoder as a reader thread
// would and records what the page commands.
class TsFakeTuner final : public RDSMgr {
public:
    // Binds a single country and table pair, (13, 17), and no message manager. That pair is what
    // makes a station with table 17 acceptable and the one sent with table 20 not.
    TsFakeTuner() {
        const uint8_t pairs[] = {kTsCountry, kTsLtn};
        BindTmcManager(nullptr, 1, pairs);
    }
    // The commands here only record themselves and report 1. They do not change the tuned
    // frequency or feed the decoder, so a test must call OnTuned, Station or Manual itself to move
    // the tuner.
    int SeekUp() override {
        calls.push_back("seek up");
        return 1;
    }
    int SeekDown() override {
        calls.push_back("seek down");
        return 1;
    }
    int SetFrequency(int f) override {
        calls.push_back("tune " + std::to_string(f));
        return 1;
    }

    // A TMC station heard on a frequency: system information at `heard`
    // and the provider name's halves that are given (empty: not heard).
    void Station(uint32_t heard, uint16_t pi, uint16_t frequency, const std::string& first,
                 const std::string& second, int ltn = kTsLtn) {
        OnTuned(heard, frequency);
        // Group 3A announces that TMC uses group 8A: 0x3 is the group type and the low five bits,
        // 0x10, name 8A. The table number sits from bit 6 up, so table 17 gives 0x440, and with
        // 0x20 the word is 0x460.
        OnRdsGroup(heard, pi, 0x3010, static_cast<uint16_t>((ltn << 6) | 0x20), kRdsTmcAid, 0, 0, 0, 0);
        // The second variant of the system information, marked by 01 in the top two bits: 0x4000
        // with 5 shifted by 6 gives 0x4140.
        OnRdsGroup(heard, pi, 0x3010, static_cast<uint16_t>(0x4000 | (5 << 6)), kRdsTmcAid, 0, 0, 0, 0);
        // An empty half sends no group at all, so the decoder sees a name that is still incomplete
        // rather than a blank one.
        if (!first.empty()) Name(heard, pi, frequency, 4, first);
        if (!second.empty()) Name(heard, pi, frequency, 5, second);
    }
    // One half of the provider name (variant 4 the first, 5 the second).
    void Name(uint32_t heard, uint16_t pi, uint16_t frequency, int variant, const std::string& four) {
        // Tunes again because tests also call this on its own, after other stations have moved the
        // tuner. The tuner is left on this frequency afterwards.
        OnTuned(heard, frequency);
        const auto w = [&four](size_t i) {
            // Packs two characters into one block, the first in the high byte: "TR" becomes
            // 0x5452. The casts to uint8_t keep a negative char from spreading its sign into the
            // high byte. `four` must hold four characters, since the second block reads indexes 2
            // and 3.
            return static_cast<uint16_t>((static_cast<uint8_t>(four[i]) << 8) | static_cast<uint8_t>(four[i + 1]));
        };
        // Type 8, version A, with the variant in the low bits: 0x8014 carries the first half and
        // 0x8015 the second.
        OnRdsGroup(heard, pi, static_cast<uint16_t>(0x8000 | 0x10 | variant), w(0), w(2), 0, 0, 0, 0);
    }
    void Manual(uint32_t now, uint16_t frequency) {
        // Switches automatic control off before reporting the frequency, which also undoes a
        // SetActive(true) left by an earlier case of the same test.
        SetActive(false);
        OnTuned(now, frequency);
    }

    std::vector<std::string> calls;
};

// Stands in for the receiver library on the platforms where the page reads a module instead of
// pgRDSMgr. Tests steer it through `frequency` and `station`; the health value is fixed at 3,
// which the page shows as "[3]".
class TsFakeModule final : public platform::GpsTmcLibrary {
public:
    int InitV4(WindowSink, int, int, int) override { return 0; }
    void DefineValidLtns(const uint16_t*, int) override {}
    int ReadTmcData(int64_t, uint8_t*, uint64_t) override { return 0; }
    int GetTunerFrequency(int* f) override {
        *f = frequency;
        // A negative frequency means that none is known: the result is then 0, although the value
        // has still been written to the caller's variable.
        return frequency >= 0 ? 1 : 0;
    }
    int GetRdsHealth() override { return 3; }
    int GetRdsStation(uint16_t* word, char16_t* name) override {
        *word = 0;
        // Copies the whole name plus a terminator without knowing the size of the buffer, so
        // `station` must stay short enough for the caller's array.
        for (size_t i = 0; i < station.size(); ++i) name[i] = station[i];
        name[station.size()] = 0;
        return station.empty() ? 0 : 1;
    }
    void Uninit() override {}

    // Starts out as "no frequency"; otherwise tenths of a MHz, so 1042 is shown as 104.2MHz.
    int frequency = -1;
    std::u16string station;
};

class TmcSettingsTest : public SettingsPageFixture {
protected:
    void SetUp() override {
        OpenSettings();
        settings_->SetDefaults();
        Screen(800, 480);

        cardbuilder::StringArcLanguage en = English();
        // The tables are enlarged first so that the indexes written below exist; 206 is the
        // highest one used in this table.
        en.resident[0].resize(210);
        en.resident[0][39] = "All";
        en.resident[0][60] = "Apply";
        en.resident[0][202] = "Traffic";
        en.resident[0][206] = "Tuner";
        en.resident[2].resize(43);
        // Each name contains its own text index, so the expected rows show which text a row took:
        // "Category 36" can only come from index 36.
        for (int i = 36; i <= 42; ++i) en.resident[2][static_cast<size_t>(i)] = "Category " + std::to_string(i);
        UseTexts({en});

        ResetClockService();
        // 100 seconds past the base time, so a station heard at kTsT0 is 100 seconds old when a
        // page opens, and one heard at kTsT0 - 4000 is 4100 seconds old.
        gTsNowMs = int64_t{kTsT0 + 100} * 1000;
        SetHostClockSource(&TsFakeNow);
        gPlatformCode = 0;
        // The global points at a member of this fixture, so TearDown must clear it before the
        // fixture object goes away.
        pgRDSMgr = &tuner_;
    }
    void TearDown() override {
        // Pages go first, while the tuner, texts and settings they may use are still in place.
        PopAllPages();
        ToolkitFixture::TearDown();
        pgRDSMgr = nullptr;
        // The module test registers an object on its own stack, so the registration must not carry
        // over into the next test.
        platform::SetGpsTmcLibrary(nullptr);
        gPlatformCode = 0;
        SetHostClockSource(nullptr);
        ResetClockService();
        DropTexts();
        CloseSettings();
    }

    // Widens before multiplying: 1,700,000,000 seconds times 1000 does not fit in 32 bits.
    void SetNow(uint32_t seconds) { gTsNowMs = int64_t{seconds} * 1000; }

    // A missing item reads as "?", so a comparison fails with a readable difference instead of a
    // crash.
    static std::string Text(const TextItem* item) { return item != nullptr ? Utf16ToUtf8String(item->textString()) : "?"; }
    static std::string Text(const StaticText* label) { return Utf16ToUtf8String(label->text()); }
    static std::vector<std::string> Rows(const ListBox* list) {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < list->GetCount(); ++i) rows.push_back(Text(list->GetItem(i)));
        return rows;
    }
    // Taps at the middle across but at most 10 pixels below the top edge: a widget 60 high is hit
    // at 10, one 12 high at 6.
    void TapIn(const Widget* w) { Tap(w->x() + w->width() / 2, w->y() + std::min(w->height() / 2, 10)); }
    // Sends a message to the widget's window and pumps until it is handled. The status tests use
    // it to deliver the timer message themselves, so no refresh depends on real time passing.
    void Post(const Widget* w, uint32_t type) {
        WndMsg m;
        m.type = type;
        m.windowId = w->windowId();
        mgr_->PostMessage(m);
        Pump();
    }

    TmcFilterPage* OpenFilter() {
        auto* page = new TmcFilterPage(nullptr);
        page->Show();
        Pump();
        return page;
    }
    TmcStatusPage* OpenStatus() {
        auto* page = new TmcStatusPage(nullptr);
        page->Show();
        Pump();
        return page;
    }
    // Closes the status page by its bottom button; the saves that made.
    uint32_t SavesOfClose(TmcStatusPage* page) {
        // The count is taken before the tap and again after the pump, so saves made during the
        // close and those made while handling queued messages are both included.
        const uint32_t before = Saves();
        TapIn(page->bottomButton());
        EXPECT_EQ(GetPageCount(), 0);
        Pump();
        return Saves() - before;
    }
    // The flags as the settings hold them, "1" hiding.
    std::string Flags() const {
        std::string s;
        // Setter and getter run in opposite senses: SetCategoryFlag(i, 0) hides a category, and
        // CategoryFlag(i) then reads 1. Hiding only category 4 therefore gives "00001000". The
        // string is ordered by flag index, not by row.
        for (int i = 0; i < Settings::kFilterCount; ++i) s += static_cast<char>('0' + settings_->CategoryFlag(i));
        return s;
    }
    static std::string Checks(const TmcFilterPage* page) {
        std::string s;
        // Ordered by row, with "1" for a checked row. Row 3 belongs to flag 1 and row 0 to flag 7,
        // so this string cannot be compared position by position with Flags().
        for (int i = 0; i < TmcFilterPage::kEntryCount; ++i) s += static_cast<char>('0' + page->RowChecked(i));
        return s;
    }
    // Row i of the check list, tapped.
    void TapRow(const TmcFilterPage* page, int row) {
        const IconList* list = page->list();
        // Aims at the middle of the row: row 3 lies three and a half row heights below the header
        // and top margin. No scroll offset is added, so the row must be visible with the list at
        // its top.
        Tap(list->x() + 100, list->y() + list->headerHeight + list->topMargin + list->rowHeight * row +
                                 list->rowHeight / 2);
    }

    TsFakeTuner tuner_;
};

// ---- the filter page -------------------------------------------------------------

TEST_F(TmcSettingsTest, FilterRowsComeFromTheFlags) {
    settings_->SetCategoryFlag(1, 0);  // category 1 hidden: row 3
    settings_->SetCategoryFlag(7, 0);  // the "all" row's own flag
    TmcFilterPage* page = OpenFilter();
    // Flag 7 clears row 0 and flag 1 clears row 3; the other six rows stay checked.
    EXPECT_EQ(Checks(page), "01101111");
    EXPECT_EQ(Text(page->title()), "Traffic");
    const std::vector<std::string> rows = Rows(page->list());
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], "All");
    EXPECT_EQ(rows[1], "Category 36");
    EXPECT_EQ(rows[7], "Category 42");
    // Keys, flag indexes and icons in row order. Row 3, for example, has key 1, flag 1 and icon
    // 142, while the "all" row stores its state in flag 7 and has no icon (-1).
    const int keys[] = {TmcFilterPage::kAllKey, 4, 6, 1, 2, 3, 5, 0};
    const int flags[] = {7, 4, 6, 1, 2, 3, 5, 0};
    const int icons[] = {-1, 145, 147, 142, 143, 144, 150, 150};
    for (int i = 0; i < TmcFilterPage::kEntryCount; ++i) {
        EXPECT_EQ(page->entry(i).key, keys[i]) << i;
        EXPECT_EQ(page->entry(i).flagIndex, flags[i]) << i;
        // A missing row yields -2, which cannot be mistaken for the -1 expected of the "all" row.
        EXPECT_EQ(page->list()->GetItem(i) != nullptr ? static_cast<const ListItem*>(page->list()->GetItem(i))->further[1]
                                                       : -2,
                  icons[i])
            << i;
    }
}

TEST_F(TmcSettingsTest, FilterAllRowRules) {
    struct Case {
        const char* name;
        // Numbered differently from `taps`: hidden flag 1 is row 3, flag 2 is row 4 and flag 7 is
        // row 0. With {1, 2, 7} hidden, toggling row 3 checks it, but row 4 is still off, so row 0
        // stays off too: "01110111".
        std::vector<int> hidden;  // flag indexes set before the page opens
        std::vector<int> taps;    // rows toggled in order
        const char* checks;       // rows 0..7 afterwards
    } cases[] = {
        {"uncheck one unchecks all", {}, {3}, "01101111"},
        {"all off, then on", {}, {0, 0}, "11111111"},
        {"all off unchecks every row", {}, {0}, "00000000"},
        {"one row back on leaves all off", {}, {0, 5}, "00000100"},
        {"all on checks the unchecked rows", {1, 7}, {0}, "11111111"},
        {"the last row back checks all", {1, 7}, {3}, "11111111"},
        {"all's own flag decides its toggle", {1}, {0}, "00000000"},
        {"re-checking with another row off", {1, 2, 7}, {3}, "01110111"},
        {"out of range does nothing", {}, {-1, 8}, "11111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings object is shared by the cases, so each one starts again with nothing
        // hidden. With only flag 1 hidden, the "all" row still opens checked, and toggling it
        // therefore clears the whole list.
        for (int i = 0; i < Settings::kFilterCount; ++i) settings_->SetCategoryFlag(i, 1);
        for (int h : c.hidden) settings_->SetCategoryFlag(h, 0);
        TmcFilterPage* page = OpenFilter();
        // Calls the page directly rather than tapping, which lets a case pass the rows -1 and 8
        // that lie outside the list.
        for (int t : c.taps) page->ToggleRow(t);
        EXPECT_EQ(Checks(page), c.checks);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

TEST_F(TmcSettingsTest, FilterRowTapTogglesThroughTheList) {
    TmcFilterPage* page = OpenFilter();
    // Clearing row 3 clears the "all" row with it, so the next tap on row 0 checks everything and
    // the one after that clears everything.
    TapRow(page, 3);
    EXPECT_EQ(Checks(page), "01101111");
    TapRow(page, 0);
    EXPECT_EQ(Checks(page), "11111111");
    TapRow(page, 0);
    EXPECT_EQ(Checks(page), "00000000");
}

TEST_F(TmcSettingsTest, FilterApplyWritesEveryFlagAndSavesOnce) {
    TmcFilterPage* page = OpenFilter();
    // Changed behind the page's back: the page writes its own view of
    // every entry, so this is undone.
    settings_->SetCategoryFlag(4, 0);
    // Read after the outside change, so that only what Apply writes is counted.
    const uint32_t saves = settings_->SavesWritten();
    page->ToggleRow(3);
    TapIn(page->applyButton());
    EXPECT_EQ(settings_->SavesWritten(), saves + 1);
    // Row 3 hides flag 1 and takes the "all" flag 7 along. Flag 4 is back to 0 because Apply wrote
    // the page's state over the outside change.
    EXPECT_EQ(Flags(), "01000001");
    EXPECT_EQ(GetPageCount(), 0);
    Pump();

    // The saved block holds the flags.
    Settings reread(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
    // A second settings object on the same store sees only what was really saved, not the values
    // held in memory by settings_.
    ASSERT_TRUE(reread.Load());
    std::string stored;
    for (int i = 0; i < Settings::kFilterCount; ++i) stored += static_cast<char>('0' + reread.CategoryFlag(i));
    EXPECT_EQ(stored, "01000001");
}

TEST_F(TmcSettingsTest, FilterApplyWithoutChangeSavesNothing) {
    TmcFilterPage* page = OpenFilter();
    settings_->SetCategoryFlag(4, 0);
    const uint32_t saves = settings_->SavesWritten();
    page->ToggleRow(3);
    page->ToggleRow(3);  // back, and the "all" row with it
    EXPECT_EQ(Checks(page), "11111111");
    TapIn(page->applyButton());
    EXPECT_EQ(settings_->SavesWritten(), saves);
    // The two toggles cancel out, so Apply writes no flags at all and the outside change to flag 4
    // survives, unlike in the test above.
    EXPECT_EQ(Flags(), "00001000");
    EXPECT_EQ(GetPageCount(), 0);
}

TEST_F(TmcSettingsTest, FilterOpensTheStatusPageAndComesBack) {
    TmcFilterPage* page = OpenFilter();
    TapIn(page->statusButton());
    TmcStatusPage* status = page->statusPage();
    ASSERT_NE(status, nullptr);
    // The filter page is hidden, not closed, while the status page is on top; it drops its pointer
    // to that page and shows itself again once the page is destroyed and the messages are pumped.
    EXPECT_FALSE(page->IsShown());
    EXPECT_EQ(GetTopPage(), status);
    status->Destroy();
    Pump();
    EXPECT_EQ(page->statusPage(), nullptr);
    EXPECT_TRUE(page->IsShown());

    // The status page's own button closes both pages.
    TapIn(page->statusButton());
    ASSERT_NE(page->statusPage(), nullptr);
    TapIn(page->statusPage()->bottomButton());
    EXPECT_EQ(GetPageCount(), 0);
    Pump();
}

// ---- the status page -------------------------------------------------------------

TEST_F(TmcSettingsTest, StatusRowsShowCurrentAcceptedStations) {
    tuner_.Station(kTsT0, 0xD101, 953, "TRAF", "FIC1");
    tuner_.Station(kTsT0, 0xD102, 1011, "ABCD", "");         // half a name
    tuner_.Station(kTsT0, 0xD103, 900, "OTHE", "RLTN", 20);  // a table we do not read
    tuner_.Station(kTsT0 - 4000, 0xD104, 880, "OLDS", "TATN"); // heard too long ago
    // The Station calls left the tuner on 88.0, so it is put back on 95.3 for the frequency label
    // checked below.
    tuner_.Manual(kTsT0, 953);
    TmcStatusPage* page = OpenStatus();
    EXPECT_TRUE(page->timerRunning());
    EXPECT_FALSE(page->moduleLayout());
    Post(page, kTmcStatusTimerMessage);
    EXPECT_EQ(Rows(page->stationList()), (std::vector<std::string>{"95.3MHz    TRAFFIC1", "101.1MHz    ????"}));
    EXPECT_EQ(Text(page->frequencyLabel()), "95.3MHz");
    EXPECT_EQ(Text(page->packetLabel()), "# of TMC packet : 0");

    // The rest of the name arrives: the row is replaced in place.
    tuner_.Name(kTsT0 + 10, 0xD102, 1011, 5, "EFGH");
    // Not yet when only the first half is heard in a row of its own.
    tuner_.Station(kTsT0 + 10, 0xD105, 1050, "WXYZ", "");
    Post(page, kTmcStatusTimerMessage);
    EXPECT_EQ(Rows(page->stationList()),
              (std::vector<std::string>{"95.3MHz    TRAFFIC1", "101.1MHz    ABCDEFGH", "105.0MHz    ????"}));

    // An hour later the shown rows stay, a station of that age is not added.
    SetNow(kTsT0 + 3700);
    // Now 3700 seconds old, so it gets no row, while the station heard at kTsT0 + 3690 is only 10
    // seconds old and does. The age matters only for adding: TRAFFIC1 was last heard just as long
    // ago and keeps its row.
    tuner_.Station(kTsT0, 0xD106, 970, "LATE", "ONE1");
    tuner_.Station(kTsT0 + 3690, 0xD107, 990, "NEWS", "TATN");
    Post(page, kTmcStatusTimerMessage);
    EXPECT_EQ(Rows(page->stationList()), (std::vector<std::string>{"95.3MHz    TRAFFIC1", "101.1MHz    ABCDEFGH",
                                                                   "105.0MHz    ????", "99.0MHz    NEWSTATN"}));

    // A row chosen tunes to its station; the busy tuner shows no frequency.
    page->stationList()->SetSelection(1);
    // The selection is set and the list's event is then fired by hand, so the page's handler runs
    // without a tap having to hit the row.
    page->stationList()->FireEvent("item_selected", page->stationList());
    // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
    ASSERT_FALSE(tuner_.calls.empty());
    EXPECT_EQ(tuner_.calls.back(), "tune 1011");
    tuner_.SetBusy(true);
    Post(page, kTmcStatusTimerMessage);
    EXPECT_EQ(Text(page->frequencyLabel()), "-----");
}

TEST_F(TmcSettingsTest, StatusButtonsCommandTheTuner) {
    tuner_.Manual(kTsT0, 953);
    TmcStatusPage* page = OpenStatus();
    EXPECT_FALSE(page->afCheck()->selected);
    TapIn(page->topButton(TmcStatusPage::kSeekDown));
    TapIn(page->topButton(TmcStatusPage::kStepDown));
    TapIn(page->topButton(TmcStatusPage::kStepUp));
    TapIn(page->topButton(TmcStatusPage::kSeekUp));
    // Both steps start from 953, giving 952 and 954, because the fake records the first command
    // without moving the tuner.
    EXPECT_EQ(tuner_.calls, (std::vector<std::string>{"seek down", "tune 952", "tune 954", "seek up"}));

    // The button and the check box switch the same control: the button turns it on, the check box
    // turns it off, and both widgets must follow the tuner's state each time.
    TapIn(page->afButton());
    EXPECT_EQ(tuner_.state(), kRdsSearching);
    EXPECT_TRUE(page->afCheck()->selected);
    EXPECT_TRUE(page->afButton()->selected);
    TapIn(page->afCheck());
    EXPECT_EQ(tuner_.state(), kRdsManual);
    EXPECT_FALSE(page->afCheck()->selected);
    EXPECT_FALSE(page->afButton()->selected);
}

TEST_F(TmcSettingsTest, StatusCloseStoresManualTuning) {
    struct Case {
        const char* name;
        // Manual mode is the opposite of `active`, so an active tuner is stored as manual 0. In
        // that case the stored frequency stays at 900 even though the tuner is on 95.3, and a save
        // happens only if the manual flag itself changes.
        bool active, busy;
        uint8_t storedManual;
        uint16_t storedFrequency;
        bool saved;
        uint8_t manual;
        uint16_t frequency;
    } cases[] = {
        {"control off at 95.3", false, false, 0, 900, true, 1, 953},
        {"seek running in manual mode", false, true, 1, 953, true, 1, 1011},
        {"manual frequency changed", false, false, 1, 900, true, 1, 953},
        {"already stored", false, false, 1, 953, false, 1, 953},
        {"control turned on keeps the frequency", true, false, 1, 900, true, 0, 900},
        {"control on as stored", true, false, 0, 900, false, 0, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done before SavesOfClose takes its first count, so preparing the stored values cannot be
        // mistaken for a save by the page.
        settings_->SetTuner(c.storedManual, c.storedFrequency);
        // Resets control and frequency left by the previous case; control is then turned on again
        // only where the case asks for it.
        tuner_.Manual(kTsT0, 953);
        if (c.active) tuner_.SetActive(true);
        tuner_.SetBusy(c.busy);
        TmcStatusPage* page = OpenStatus();
        EXPECT_EQ(page->afCheck()->selected, c.active);
        EXPECT_EQ(SavesOfClose(page), c.saved ? 1u : 0u);
        EXPECT_EQ(settings_->TunerManual(), c.manual);
        EXPECT_EQ(settings_->TunerFrequency(), c.frequency);
    }
}

TEST_F(TmcSettingsTest, StatusModuleLayoutOnModulePlatforms) {
    TsFakeModule module;
    platform::SetGpsTmcLibrary(&module);
    tuner_.Manual(kTsT0, 953);  // not read on these platforms
    for (int32_t platform : {9, 11, 12}) {
        SCOPED_TRACE(platform);
        gPlatformCode = platform;
        // The module outlives the loop, so each platform must start again without a frequency or
        // station.
        module.frequency = -1;
        module.station.clear();
        TmcStatusPage* page = OpenStatus();
        EXPECT_TRUE(page->moduleLayout());
        // These widgets are not created in the module layout and their accessors return null, so
        // code that uses them has to check first. The frequency label takes the full 800 pixels of
        // the screen.
        EXPECT_EQ(page->afCheck(), nullptr);
        EXPECT_EQ(page->topButton(0), nullptr);
        EXPECT_EQ(page->packetLabel(), nullptr);
        EXPECT_EQ(page->frequencyLabel()->width(), 800);
        Post(page, kTmcStatusTimerMessage);
        EXPECT_EQ(Text(page->frequencyLabel()), "-----");
        // Without a station name the row holds only the health value.
        EXPECT_EQ(Rows(page->stationList()), std::vector<std::string>{"[3]"});

        module.frequency = 1042;
        module.station = u"RADIO ONE LONG";
        Post(page, kTmcStatusTimerMessage);
        EXPECT_EQ(Text(page->frequencyLabel()), "104.2MHz");
        // The 14-character name is cut after "RADIO ONE" and the health value follows it.
        EXPECT_EQ(Rows(page->stationList()), std::vector<std::string>{"RADIO ONE [3]"});

        EXPECT_EQ(SavesOfClose(page), 0u);
    }
    // The tuner is in manual mode at 95.3, which the ordinary layout would store as manual 1 on
    // close. The module layout leaves the setting alone.
    EXPECT_EQ(settings_->TunerManual(), 0);
}

TEST_F(TmcSettingsTest, StatusWithoutDriver) {
    // SetUp registered the fake tuner; removing it before the page opens makes the page find no
    // driver.
    pgRDSMgr = nullptr;
    settings_->SetTuner(0, 900);
    TmcStatusPage* page = OpenStatus();
    Post(page, kTmcStatusTimerMessage);
    EXPECT_EQ(Text(page->frequencyLabel()), "-----");
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(page->topButton(i)->enabled()) << i;
    EXPECT_FALSE(page->afCheck()->enabled());
    EXPECT_FALSE(page->afButton()->enabled());
    // Taps on disabled buttons must do nothing, since there is no driver behind them to receive a
    // command.
    TapIn(page->topButton(TmcStatusPage::kSeekUp));
    TapIn(page->afButton());
    EXPECT_EQ(page->stationList()->GetCount(), 0);

    // Closing without a driver keeps the stored pair, manual 0 and 90.0, instead of writing an
    // empty tuner state over it.
    EXPECT_EQ(SavesOfClose(page), 0u);
    EXPECT_EQ(settings_->TunerManual(), 0);
    EXPECT_EQ(settings_->TunerFrequency(), 900);
    EXPECT_TRUE(tuner_.calls.empty());
}

}  // namespace
}  // namespace nav::test
