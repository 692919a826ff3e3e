// The ground the settings and traffic pages' tests stand on: a device root,
// the program's settings over a real store whose bytes and saves are read
// back, the card's texts, and a screen that can change size within a test
// with the message loop driving taps on the real pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "../../core/userdata/store_fixture.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/screens/menu/onoff_page.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/page.h"
#include "nav/ui/text_button.h"
#include "nav/userdata/settings.h"
#include "nav/userdata/user_data_store.h"
#include "toolkit_fixture.h"

namespace nav::test {

// What a page shows for a text of SettingsPageFixture::NumberedEnglish.
inline std::u16string NumberedText(int32_t id) {
    const std::string s = "T" + std::to_string(id);
    return std::u16string(s.begin(), s.end());
}

// Where the on/off pages' two radio rows stand at a screen size.
struct OnOffRowsPlace {
    int32_t x, y0, step, textW, textH;
};

// The rows at their place, the fixture's frame 51 being 20 wide, captioned
// with texts 118 and 119 as `text` shows them.
template <typename TextOf>
void ExpectOnOffRowsAt(const OnOffRows& rows, const OnOffRowsPlace& at, TextOf text) {
    for (int32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const ImageButton* radio = rows.radios[row];
        const TextButton* caption = rows.captions[row];
        ASSERT_NE(radio, nullptr);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(radio->x(), at.x);
        EXPECT_EQ(radio->y(), at.y0 + row * at.step);
        EXPECT_EQ(radio->width(), 20);
        EXPECT_EQ(radio->frames[0], 51);
        EXPECT_EQ(radio->selectedMarkFrame, 52);
        EXPECT_EQ(caption->x(), at.x + 20 + 5);
        EXPECT_EQ(caption->y(), at.y0 + row * at.step + 5);
        EXPECT_EQ(caption->width(), at.textW);
        EXPECT_EQ(caption->height(), at.textH);
        EXPECT_EQ(caption->text(), text(118 + row));
        EXPECT_EQ(caption->captionColours[ImageButton::kFocused], kBlack565);
        EXPECT_EQ(caption->selectedCaptionColour, kWhite565);
    }
}

class SettingsPageFixture : public ToolkitFixture {
protected:
    // Fresh save files (as start-up makes them) under a new device root and
    // the program's settings over them.
    void OpenSettings() {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(root_.path() / "save");
        for (const char* f : {"ext", "bext"}) {
            std::ofstream(root_.path() / "save" / f, std::ios::binary) << std::string(2 * kRecordBytes, '\xFF');
        }
        store_ = std::make_unique<UserDataStore>();
        ASSERT_TRUE(store_->Open(kExtPath, kBextPath));
        settings_ = std::make_unique<Settings>(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        previousSettings_ = pgSettings;
        pgSettings = settings_.get();
    }
    // Gives the program its settings back and leaves the device root.
    void CloseSettings() {
        pgSettings = previousSettings_;
        settings_.reset();
        store_.reset();
        platform::DeviceFs::ClearRoot();
    }

    // An English (en-gb) language without texts yet.
    static cardbuilder::StringArcLanguage English() {
        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        return en;
    }
    // English texts "T<id>" for these ids in a first section of `size`
    // entries.
    static cardbuilder::StringArcLanguage NumberedEnglish(size_t size, std::span<const int32_t> ids) {
        cardbuilder::StringArcLanguage en = English();
        en.resident[0].resize(size);
        for (int32_t id : ids) en.resident[0][static_cast<size_t>(id)] = "T" + std::to_string(id);
        return en;
    }
    // The card's string archive with these languages, the first one shown.
    void UseTexts(const std::vector<cardbuilder::StringArcLanguage>& languages) {
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc(languages));
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }
    static void DropTexts() {
        FreeTextTable();
        SetStringArchivePath("");
    }

    static void PopAllPages() {
        while (GetPageCount() > 0) PopPage();
    }

    // A screen of w x h with a backdrop, in place of the one shown (whose
    // pages go), so that one test can walk through several sizes.
    void Screen(int32_t w, int32_t h) {
        if (mgr_ != nullptr) {
            PopAllPages();
            DropScreen();
        }
        SetUpScreen(w, h);
        LoadScreenImages();
        (new Widget(nullptr, 0, 0, w, h, true))->Show();
        Pump();
    }
    // What goes with a screen before the next replaces it.
    virtual void DropScreen() { ToolkitFixture::TearDown(); }
    // The image sets a new screen needs beyond the fixture's own.
    virtual void LoadScreenImages() {}
    // Puts these sets in place of the fixture's archive, "MENU" and
    // "COMMON" reopened from them.
    void UseImageSets(const std::vector<ArchiveSet>& sets) {
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
    }

    // A page under the one tested, so that "every page" is more than one.
    template <typename P>
    P* Open() {
        (new Page(nullptr, false, true))->Show();
        auto* page = new P(nullptr);
        page->Show();
        Pump();
        EXPECT_EQ(GetPageCount(), 2);
        return page;
    }

    void TapCentre(const Widget* w) {
        ASSERT_NE(w, nullptr);
        Tap(w->x() + w->width() / 2, w->y() + w->height() / 2);
    }

    uint32_t Saves() const { return settings_->SavesWritten(); }
    uint8_t Byte(size_t b) const { return settings_->Main(b); }

    TempDir root_;
    std::unique_ptr<UserDataStore> store_;
    std::unique_ptr<Settings> settings_;
    Settings* previousSettings_ = nullptr;
};

}  // namespace nav::test
