// The address forms' tests on the demonstration town: the card built once
// per suite, a string archive whose messages read "message <n>", the route
// page services over a taking engine and a keeping worker, the report
// lines, and the helpers that drive the real step pages (and the street
// worker) the way the driver does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/core/shared_state.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/destination/search_form.h"
#include "nav/screens/destination/step_pages.h"
#include "nav/screens/route/route_services.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "nav/ui/rich_lists.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "page_test_fakes.h"
#include "route_fakes.h"
#include "toolkit_fixture.h"

namespace nav::test {

class AddressFormFixture : public ToolkitFixture {
protected:
    static void SetUpTestSuite() {
        card_ = new OsmTextCardFile();
        std::string error;
        if (!card_->BuildAndOpen(DemoPath(), "de", false, &error)) error_ = new std::string(error);
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
        delete error_;
        error_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(error_, nullptr) << *error_;
        const auto [w, h] = ScreenSize();
        SetUpScreen(w, h);
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        cardbuilder::StringArcLanguage en = TestLanguage("message ");
        en.resident[0][31] = "City";
        en.resident[0][32] = "Postcode";
        en.resident[0][34] = "Street";
        en.resident[0][39] = "Whole region";
        en.resident[2] = {"unnamed road", "Name"};
        InstallStringArc(root_, en);

        RoutePageServices s;
        s.db = &card_->db;
        s.engine = &engine_;
        s.worker = &worker_;
        s.settings = &settings_;
        s.state = &state_;
        SetRoutePageServices(s);
        ResetPageMakers();
        RegisterRoutePayloads(*mgr_);
        SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }

    virtual std::pair<int32_t, int32_t> ScreenSize() const { return {800, 480}; }

    void TearDown() override {
        ToolkitFixture::TearDown();
        SetPageReportSink({});
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    template <typename T>
    T* Top() {
        return dynamic_cast<T*>(GetTopPage());
    }

    // The page a maker built, shown as its opener shows it.
    template <typename T>
    T* Shown(Page* page) {
        EXPECT_NE(page, nullptr);
        if (page == nullptr) return nullptr;
        page->Show();
        Pump();
        return dynamic_cast<T*>(page);
    }

    // Types into the step page on top and chooses a row of its suggestions
    // once they are there; the page closes when the engine settles.
    void TypeAndChoose(const std::u16string& typed, int row) {
        auto* step = Top<SearchStepPage>();
        ASSERT_NE(step, nullptr);
        for (const char16_t c : typed) step->OnKey(c);
        auto* streets = dynamic_cast<StreetListPage*>(step);
        ASSERT_TRUE(WaitUntil([&] {
            Pump();
            return streets == nullptr || (streets->pagesShown() > 0 && !step->engine()->IsStreetWorkerBusy());
        }));
        Pump();
        ASSERT_NE(step->matchList, nullptr);
        ASSERT_GT(step->matchList->GetCount(), row) << Utf16ToUtf8String(typed);
        step->matchList->SetSelection(row);
        step->ChooseRow();
        Pump();
    }

    // Types the postcode on the postcode step on top and confirms it, in
    // whichever form (entry or list) the card gives that step.
    void EnterPostcode(const std::u16string& typed) {
        auto* step = Top<SearchStepPage>();
        ASSERT_NE(step, nullptr);
        for (const char16_t c : typed) step->OnKey(c);
        if (auto* entry = dynamic_cast<PostcodeEntryPage*>(step)) {
            entry->OnOk();
        } else {
            auto* list = dynamic_cast<PostcodeListPage*>(step);
            ASSERT_NE(list, nullptr);
            list->OnOk();
        }
        Pump();
    }

    // Presses a key of the number keyboard on top and its OK; the keys run
    // 1 to 9, then 0.
    void EnterNumberKey(int key) {
        auto* number = Top<SearchKeyboardPage>();
        ASSERT_NE(number, nullptr);
        number->PressDigit(key);
        number->OnOkKey();
        Pump();
    }

    // The city step of any form, through its city list.
    void ChooseCityOn(SearchFormScreen* form, const std::u16string& typed) {
        ASSERT_NE(form, nullptr);
        form->OpenCityList();
        Pump();
        TypeAndChoose(typed, 0);
    }

    std::vector<std::string> Lines(std::string_view prefix) const { return LinesStartingWith(lines_, prefix); }
    std::string LastFormLine() const {
        const std::vector<std::string> form = Lines("form ");
        return form.empty() ? std::string() : form.back();
    }
    // The text of the message box on top, "" when there is none.
    std::string BoxText() {
        auto* box = Top<MessageBoxPage>();
        return box != nullptr && box->textLabel != nullptr ? Utf16ToUtf8String(box->textLabel->text()) : "";
    }
    void CloseBox() {
        auto* box = Top<MessageBoxPage>();
        ASSERT_NE(box, nullptr);
        box->Close(0);
        Pump();
    }

    inline static OsmTextCardFile* card_ = nullptr;
    inline static std::string* error_ = nullptr;
    TempDir root_;
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    SharedState state_;
    TakingEngine engine_;
    KeepingWorker worker_;
    std::vector<std::string> lines_;
};

// A point of the town's middle, on its streets.
inline constexpr double kTownLat = 48.0122;
inline constexpr double kTownLon = 7.9887;

}  // namespace nav::test
