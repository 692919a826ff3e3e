// The tuner status page refreshing on the user-interface thread while a
// tuner's reader thread feeds stations into the decoder, which grows and
// reorders its tables meanwhile. Run under the thread sanitizer this finds
// any read of the tables outside the decoder's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/system_clock.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/menu/tmc_status_page.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/traffic/tuner_factory.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

constexpr uint32_t kTtT0 = 1'700'000'000;
constexpr int kTtCountry = 13;
constexpr int kTtLtn = 17;
constexpr int kTtStations = 150;

int64_t TtFakeNow() { return int64_t{kTtT0 + 1000} * 1000; }

class TtTuner final : public RDSMgr {
public:
    TtTuner() {
        const uint8_t pairs[] = {kTtCountry, kTtLtn};
        BindTmcManager(nullptr, 1, pairs);
    }
    int SeekUp() override { return 1; }
    int SeekDown() override { return 1; }
    int SetFrequency(int) override { return 1; }
};

// Station i: PIs out of order so that insertions move the records; every
// other one in a table the program does not read.
uint16_t TtPi(int i) { return static_cast<uint16_t>(0xD000 + (i * 37) % 4096); }
uint16_t TtFrequency(int i) { return static_cast<uint16_t>(876 + i); }
int TtLtn(int i) { return i % 2 == 0 ? kTtLtn : kTtLtn + 1; }

void TtFeed(TtTuner& t, int i) {
    const uint32_t now = kTtT0 + static_cast<uint32_t>(i);
    const uint16_t pi = TtPi(i);
    t.OnTuned(now, TtFrequency(i));
    t.AddQualitySample(static_cast<uint8_t>(i % 16), now);
    t.OnRdsGroup(now, pi, 0x3010, static_cast<uint16_t>((TtLtn(i) << 6) | 0x20), kRdsTmcAid, 0, 0, 0, 0);
    t.OnRdsGroup(now, pi, 0x3010, static_cast<uint16_t>(0x4000 | (3 << 6)), kRdsTmcAid, 0, 0, 0, 0);
    t.OnRdsGroup(now, pi, 0x8014, 0x5354, static_cast<uint16_t>(0x4E00 | ('0' + i % 10)), 0, 0, 0, 0);  // "STN<d>"
    t.OnRdsGroup(now, pi, 0x8015, 0x4142, 0x4344, 0, 0, 0, 0);                                        // "ABCD"
    t.OnRdsGroup(now, pi, 0x8008, static_cast<uint16_t>(i), 0x1111, 0, 0, 0, 0);
}

std::string TtRowText(int i) {
    const int f = TtFrequency(i);
    return std::to_string(f / 10) + "." + std::to_string(f % 10) + "MHz    STN" + std::to_string(i % 10) + "ABCD";
}

// The page needs no settings store: only the device root, the texts and
// the screen of the settings pages' fixture.
class TmcStatusThreadsTest : public SettingsPageFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        Screen(800, 480);
        cardbuilder::StringArcLanguage en = English();
        en.resident[0].resize(61);
        en.resident[0][60] = "Apply";
        UseTexts({en});
        ResetClockService();
        SetHostClockSource(&TtFakeNow);
        gPlatformCode = 0;
        pgRDSMgr = &tuner_;
    }
    void TearDown() override {
        PopAllPages();
        ToolkitFixture::TearDown();
        pgRDSMgr = nullptr;
        SetHostClockSource(nullptr);
        ResetClockService();
        DropTexts();
        platform::DeviceFs::ClearRoot();
    }

    TtTuner tuner_;
};

TEST_F(TmcStatusThreadsTest, RefreshWhileTheReaderFeedsStations) {
    auto* page = new TmcStatusPage(nullptr);
    page->Show();
    Pump();

    // The reader starts feeding once the page is refreshing, so the two meet
    // even when a loaded machine would let the reader finish first.
    std::atomic<bool> refreshing{false};
    std::atomic<bool> done{false};
    std::thread reader([this, &refreshing, &done] {
        while (!refreshing.load()) std::this_thread::yield();
        for (int i = 0; i < kTtStations; ++i) TtFeed(tuner_, i);
        done = true;
    });
    int refreshes = 0;
    do {
        refreshing = true;
        page->Refresh();
        Pump();  // the page's own timer messages as well
        ++refreshes;
    } while (!done.load());
    reader.join();
    page->Refresh();
    EXPECT_GT(refreshes, 0);

    // Every accepted station exactly once, with its whole name, and each
    // row's copy matching its text.
    const RichList* list = page->stationList();
    ASSERT_EQ(list->GetCount(), kTtStations / 2);
    ASSERT_EQ(page->shownStations().size(), static_cast<size_t>(kTtStations / 2));
    std::set<std::string> wanted;
    for (int i = 0; i < kTtStations; i += 2) wanted.insert(TtRowText(i));
    std::set<std::string> rows;
    for (int32_t r = 0; r < list->GetCount(); ++r) {
        const std::string text = Utf16ToUtf8String(list->GetItem(r)->textString());
        rows.insert(text);
        const RdsStationRec& copy = page->shownStations()[static_cast<size_t>(r)];
        EXPECT_EQ(text.substr(0, text.find("MHz")),
                  std::to_string(copy.frequency / 10) + "." + std::to_string(copy.frequency % 10));
    }
    EXPECT_EQ(rows, wanted);
    EXPECT_EQ(Utf16ToUtf8String(page->packetLabel()->text()), "# of TMC packet : " + std::to_string(tuner_.userGroupCount()));
}

}  // namespace
}  // namespace nav::test
