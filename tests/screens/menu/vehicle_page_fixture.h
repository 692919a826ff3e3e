// The ground the vehicle-profile pages' tests stand on: the settings
// fixture's real store and message loop, a text archive whose every text
// names its section and number, the value-button frames in the "MENU" set,
// and the edition and map region the pages read, put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nav/core/bit_set.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/ui/page.h"
#include "nav/userdata/settings.h"
#include "settings_page_fixture.h"

namespace nav::test {

// Texts of the archive the fixture builds: "T<id>" in the main section
// (GetText), "B<id>" in the third (GetTextB), "C<id>" in the fourth
// (GetTextC), "E<id>" in the vehicle-profile section (GetTextE) and
// "D<id>" in on-demand section 4.
inline std::string VehText(char section, int32_t id) { return section + std::to_string(id); }

// The value-button strip: frames 151..154 (left end, caption body, value
// body, right end) and the name's left cap 288, all kVehButtonHeight high
// and of these widths; a second strip at 161..164 for other looks.
inline constexpr int32_t kVehButtonHeight = 30;
inline constexpr int32_t kVehStripWidths[4] = {6, 4, 10, 6};
inline constexpr int32_t kVehCapWidth = 8;

class VehiclePageFixture : public SettingsPageFixture {
protected:
    void SetUp() override {
        savedEdition_ = gAppRecord.features.editionQumar;
        savedRegion_ = gMapRegion;
        OpenSettings();
        UseTexts({VehicleTexts()});
        Screen(800, 480);
    }
    void TearDown() override {
        PopAllPages();
        DropScreen();
        DropTexts();
        CloseSettings();
        gAppRecord.features.editionQumar = savedEdition_;
        gMapRegion = savedRegion_;
    }

    void LoadScreenImages() override { UseImageSets(VehicleSets()); }

    static cardbuilder::StringArcLanguage VehicleTexts() {
        cardbuilder::StringArcLanguage en = English();
        auto fill = [](std::vector<std::string>& section, char name, int32_t count) {
            section.resize(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) section[static_cast<size_t>(i)] = VehText(name, i);
        };
        fill(en.resident[0], 'T', 300);
        fill(en.resident[2], 'B', 60);
        fill(en.resident[3], 'C', 60);
        fill(en.resident[7], 'E', 40);
        fill(en.demand[4], 'D', 170);
        return en;
    }

    static std::vector<ArchiveSet> VehicleSets() {
        std::vector<ArchiveSet> sets = FixtureSets();
        ArchiveSet& menu = sets[0];
        auto put = [&menu](int32_t frame, int32_t w) {
            if (menu.frames.size() <= static_cast<size_t>(frame)) menu.frames.resize(static_cast<size_t>(frame) + 1);
            menu.frames[static_cast<size_t>(frame)] = SolidFrame(w, kVehButtonHeight, FrameColour(frame));
        };
        for (int32_t base : {151, 161}) {
            for (int32_t i = 0; i < 4; ++i) put(base + i, kVehStripWidths[i]);
        }
        put(288, kVehCapWidth);
        return sets;
    }

    void SetCaravan(bool on) { gAppRecord.features.editionQumar = on ? 1 : 0; }
    void SetRegion(const char* code) {
        gMapRegion.fill('\0');
        std::strncpy(gMapRegion.data(), code, gMapRegion.size() - 1);
    }

    static VehicleProfile NamedProfile(const char* name) {
        VehicleProfile p;
        const std::u16string n = Utf8ToUtf16String(name);
        SetShortName(&p.name, n.data(), static_cast<uint32_t>(n.size()), 0);
        return p;
    }
    // Stores profiles "P1".."Pn" straight into the settings.
    void AddProfiles(int32_t n) {
        for (int32_t i = 1; i <= n; ++i) {
            ASSERT_TRUE(settings_->AddProfile(NamedProfile(("P" + std::to_string(i)).c_str())));
        }
    }

    // Taps a row of a list, scrolled into view first.
    void TapRow(ListBox* list, int32_t row) {
        ASSERT_NE(list, nullptr);
        ASSERT_LT(row, list->GetCount());
        list->SetSelection(row);
        Pump();
        // The row lies wholly on the part of the list shown.
        ASSERT_GE(row, list->firstVisible);
        const int32_t top =
            list->y() + list->headerHeight + list->topMargin + (row - list->firstVisible) * list->rowHeight;
        ASSERT_LE(top + list->rowHeight, list->y() + list->height());
        const int32_t y = top + list->rowHeight / 2;
        Tap(list->x() + 20, y);
    }

    uint8_t savedEdition_ = 0;
    std::array<char, 21> savedRegion_{};
};

}  // namespace nav::test
