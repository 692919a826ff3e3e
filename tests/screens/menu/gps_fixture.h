// The GPS pages' fixture: a fake receiver per reader mode and the pages
// opened on it.
#pragma once

#include "nav/screens/menu/gps_detail.h"
#include "nav/screens/menu/gps_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/positioning/gps_receiver.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/shell/app_globals.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "nav/test/wait.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

constexpr uint16_t kSkyColour = 0x2104;
constexpr uint16_t kUsedColour = 0xFFE0;
constexpr uint16_t kInViewColour = 0x07FF;
constexpr int32_t kSkySize = 200;  // R = 100 - 22

// A receiver without a reader: the test stores fixes and blocks, and the
// pages' workers wait for them here.
class FakeGpsReceiver final : public GpsReceiver {
public:
    explicit FakeGpsReceiver(int mode) : GpsReceiver(false, Config(mode)) { Stop(); }

    void Deliver(const GpsFix& fix) {
        StoreFix(fix, false);
        {
            std::lock_guard<std::mutex> hold(m_);
            ++sequence_;
        }
        cv_.notify_all();
    }

    int WaitFix(int, GpsFix* fix, uint32_t* sequence, uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> hold(m_);
        ++calls_;
        ++active_;
        longest_ = std::max(longest_, timeoutMs);
        const bool news = cv_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                                       [&] { return sequence_ != *sequence; });
        --active_;
        if (!news) return 0;
        *sequence = sequence_;
        hold.unlock();
        GetFix(0, fix);
        return 1;
    }

    int calls() {
        std::lock_guard<std::mutex> hold(m_);
        return calls_;
    }
    int active() {
        std::lock_guard<std::mutex> hold(m_);
        return active_;
    }
    uint32_t longest() {
        std::lock_guard<std::mutex> hold(m_);
        return longest_;
    }

private:
    static GpsReceiverConfig Config(int mode) {
        GpsReceiverConfig c;
        c.source = mode;
        c.portName = "GPSNONE:";
        c.readTimeoutMs = 50;
        return c;
    }

    std::mutex m_;
    std::condition_variable cv_;
    uint32_t sequence_ = 0;
    int calls_ = 0;
    int active_ = 0;
    uint32_t longest_ = 0;
};

std::string Utf8(const std::u16string& s) { return Utf16ToUtf8String(s); }

class GpsPagesTest : public ToolkitFixture {
protected:
    void SetUp() override { ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path())); }
    void TearDown() override {
        if (registry_ != nullptr) {
            while (GetPageCount() > 0) PopPage();
            ToolkitFixture::TearDown();
            FreeTextTable();
            SetStringArchivePath("");
        }
        pgSettings = previousSettings_;
        platform::DeviceFs::ClearRoot();
    }

    // The screen with the fixture's "MENU" and a "GPSINFO" of a 200 x 200
    // sky and 5 x 5 symbols; the page texts, with a comma as the decimal
    // separator.
    void Screen(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        std::vector<ArchiveSet> sets = FixtureSets();
        sets.push_back({"GPSINFO",
                        {SolidFrame(kSkySize, kSkySize, kSkyColour), SolidFrame(5, 5, kUsedColour),
                         SolidFrame(5, 5, kInViewColour)}});
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");

        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        en.separator = ",";
        en.resident[0].resize(160);
        en.resident[0][103] = "Cold";
        en.resident[0][114] = "km/h";
        en.resident[0][115] = "mph";
        en.resident[0][148] = "Alt";
        en.resident[0][149] = "Date";
        en.resident[0][150] = "Time";
        en.resident[0][151] = "Speed";
        en.resident[0][152] = "Quality";
        en.resident[0][153] = "HDOP";
        en.resident[0][154] = "Lon";
        en.resident[0][155] = "Lat";
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);

        settings_.SetDefaults();
        previousSettings_ = pgSettings;
        pgSettings = &settings_;
    }

    GpsPageSource Source(FakeGpsReceiver* receiver) {
        GpsPageSource s;
        s.receiver = receiver;
        s.coldStart = [this] { ++coldStarts_; };
        s.waitMs = 100;  // a close waits at most this long
        return s;
    }

    GpsStatusPage* OpenStatus(FakeGpsReceiver* receiver) {
        auto* page = new GpsStatusPage(nullptr, Source(receiver));
        page->Show();
        Pump();
        return page;
    }

    // Delivers the fix and waits until the page has shown it.
    void ShowFix(GpsStatusPage* page, FakeGpsReceiver* receiver, const GpsFix& fix) {
        const std::string before = Utf8(page->line(GpsStatusPage::kDate)->text());
        receiver->Deliver(fix);
        ASSERT_TRUE(WaitUntil([&] {
            Pump();
            return Utf8(page->line(GpsStatusPage::kDate)->text()) != before;
        }));
    }

    static GpsFix Fix(bool valid, int satellites) {
        GpsFix f;
        f.valid = valid ? 1 : 0;
        f.satellitesUsed = satellites;
        f.year = 2026;
        f.month = 3;
        f.day = 7;
        f.hour = 4;
        f.minute = 5;
        f.second = 6;
        return f;
    }

    // Lets fixes reach the open page while its worker runs, closes the
    // page and checks that the worker ended with the wait it was in.
    template <typename Shown>
    void CloseWhileWaiting(FakeGpsReceiver* receiver, Page* page, Shown shown) {
        for (int i = 1; i <= 5; ++i) {
            GpsFix fix;
            fix.valid = 1;
            fix.satellitesUsed = i;
            fix.year = 2000 + i;
            receiver->Deliver(fix);
            ASSERT_TRUE(WaitUntil([&] { return shown(i); })) << "fix " << i;
        }
        ASSERT_TRUE(WaitUntil([&] { return receiver->active() == 1; })) << "the worker waits";
        const int calls = receiver->calls();
        EXPECT_LE(receiver->longest(), 1000u) << "every wait is bounded";
        page->Destroy();
        // The destroy message runs OnDestroy, which joins the worker.
        Pump();
        EXPECT_EQ(receiver->active(), 0);
        // The wait the close found, or at most the one that began as it came.
        EXPECT_LE(receiver->calls(), calls + 1);
        const int after = receiver->calls();
        receiver->Deliver(Fix(true, 9));
        EXPECT_EQ(receiver->calls(), after) << "nobody waits any more";
        EXPECT_EQ(GetPageCount(), 0);
    }

    // Receivers outlive the pages that the tear-down closes.
    FakeGpsReceiver& Receiver(int mode) {
        receivers_.push_back(std::make_unique<FakeGpsReceiver>(mode));
        return *receivers_.back();
    }

    std::vector<std::unique_ptr<FakeGpsReceiver>> receivers_;
    TempDir root_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    Settings* previousSettings_ = nullptr;
    int coldStarts_ = 0;
};

// ---- status lines ------------------------------------------------------------------

}  // namespace
}  // namespace nav::test
