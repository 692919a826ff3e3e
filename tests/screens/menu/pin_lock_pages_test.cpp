// The start-up and vehicle-profile PIN lock pages through taps on the real
// pages, the real keypad they open and the message loop, over a real
// settings store: the bytes and the PINs are read back from the store by
// fresh settings, the saves counted; the MP3 switch against the main menu
// built next; the layout on the three screens.
#include "nav/screens/menu/pin_lock_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/screens/menu/main_menu.h"
#include "nav/screens/menu/pin_keypad.h"
#include "nav/shell/platform_profile.h"
#include "nav/ui/image_button.h"
#include "nav/ui/text_button.h"
#include "nav/userdata/settings.h"
#include "settings_page_fixture.h"

namespace nav::test {
namespace {

constexpr int32_t kPnMainTexts[] = {60, 118, 119, 205, 224, 225, 226, 227, 228};

enum class PnPage { kStartup, kProfile };

const char* PnName(PnPage p) { return p == PnPage::kStartup ? "start-up" : "profile"; }

class PinLockPagesTest : public SettingsPageFixture {
protected:
    void SetUp() override {
        OpenSettings();
        cardbuilder::StringArcLanguage en = NumberedEnglish(300, kPnMainTexts);
        const int b = cardbuilder::ResidentSectionIndex("B");
        const int c = cardbuilder::ResidentSectionIndex("C");
        ASSERT_GE(b, 0);
        ASSERT_GE(c, 0);
        en.resident[static_cast<size_t>(b)].resize(46);
        en.resident[static_cast<size_t>(b)][44] = "New PIN";
        en.resident[static_cast<size_t>(c)].resize(43);
        en.resident[static_cast<size_t>(c)][41] = "Four digits";
        UseTexts({en});
        previousFeatures_ = gAppRecord.features;
        gAppRecord.features.musicPlayer = 0;
        Screen(800, 480);
    }
    void TearDown() override {
        PopAllPages();
        Pump();
        ToolkitFixture::TearDown();
        gAppRecord.features = previousFeatures_;
        DropTexts();
        CloseSettings();
    }

    static size_t LockByte(PnPage p) { return p == PnPage::kStartup ? Settings::kStartLock : Settings::kProfileLock; }

    // The lock and its PIN as the program keeps them, the other lock off
    // without a PIN, saved to the store.
    void Store(PnPage p, uint8_t on, int32_t pin) {
        settings_->SetStartLockOn(0);
        settings_->SetProfileLockOn(0);
        ASSERT_TRUE(settings_->SetStartPin(Settings::kNoPin));
        ASSERT_TRUE(settings_->SetProfilePin(Settings::kNoPin));
        if (p == PnPage::kStartup) {
            settings_->SetStartLockOn(on);
            ASSERT_TRUE(settings_->SetStartPin(pin));
        } else {
            settings_->SetProfileLockOn(on);
            ASSERT_TRUE(settings_->SetProfilePin(pin));
        }
        ASSERT_TRUE(settings_->Save());
    }

    // Settings loaded afresh from the store.
    std::unique_ptr<Settings> Reread() {
        auto s = std::make_unique<Settings>(store_.get(), 88, 98, 6, 5241, 0, 1, 10, 0);
        EXPECT_TRUE(s->Load());
        return s;
    }
    static bool PinIs(const Settings& s, PnPage p, int32_t pin) {
        return p == PnPage::kStartup ? s.CheckStartPin(pin) : s.CheckProfilePin(pin);
    }

    PinLockPage* OpenPage(PnPage p) {
        PinLockPage* page = p == PnPage::kStartup ? static_cast<PinLockPage*>(Open<StartupPinPage>())
                                                  : static_cast<PinLockPage*>(Open<ProfilePinPage>());
        EXPECT_FALSE(busyOn_);
        return page;
    }

    // The PIN button's keypad, open in front of the hidden page.
    PinKeypadPage* OpenKeypad(PinLockPage* page) {
        TapCentre(page->secondButton);
        Pump();
        auto* pad = dynamic_cast<PinKeypadPage*>(GetTopPage());
        EXPECT_NE(pad, nullptr);
        if (pad == nullptr) return nullptr;
        EXPECT_EQ(pad->mode(), 1);
        EXPECT_EQ(page->keypad(), pad);
        EXPECT_FALSE(page->IsShown());
        return pad;
    }
    // Digits tapped on the keypad's keys.
    void TypeDigits(PinKeypadPage* pad, const std::string& digits) {
        for (char d : digits) TapCentre(pad->buttons[d == '0' ? 9 : d - '1']);
    }
    // A new PIN through the keypad: typed and confirmed.
    void EnterPin(PinLockPage* page, const std::string& digits) {
        PinKeypadPage* pad = OpenKeypad(page);
        ASSERT_NE(pad, nullptr);
        TypeDigits(pad, digits);
        TapCentre(pad->mainButton);
        Pump();
        EXPECT_EQ(GetTopPage(), page);
        EXPECT_TRUE(page->IsShown());
    }

    static std::u16string Caption(const ImageButton* b) { return b->text(); }

    FeatureBytes previousFeatures_{};
};

// ---- Switching a lock on ------------------------------------------------------------------

// A lock stored off and chosen on: apply does nothing until a PIN was typed
// on the keypad, whose caption then goes from 227 to 226; the PIN keeps its
// leading zero's value and the lock goes on.
TEST_F(PinLockPagesTest, LockStoredOffNeedsATypedPinBeforeApply) {
    for (PnPage p : {PnPage::kStartup, PnPage::kProfile}) {
        SCOPED_TRACE(PnName(p));
        Store(p, 0, Settings::kNoPin);
        const uint32_t savesBefore = Saves();
        PinLockPage* page = OpenPage(p);
        EXPECT_EQ(Caption(page->secondButton), NumberedText(227));
        EXPECT_FALSE(page->secondButton->enabled());
        EXPECT_TRUE(page->mainButton->enabled());
        EXPECT_TRUE(page->rows().radios[1]->selected);

        TapCentre(page->rows().radios[0]);
        EXPECT_EQ(page->lock(), 1);
        EXPECT_TRUE(page->rows().radios[0]->selected);
        EXPECT_TRUE(page->secondButton->enabled());
        EXPECT_FALSE(page->mainButton->enabled());
        EXPECT_EQ(Caption(page->secondButton), NumberedText(227));

        // Refused: the page stays and nothing is stored.
        TapCentre(page->mainButton);
        page->Apply();
        Pump();
        EXPECT_EQ(GetPageCount(), 2);
        EXPECT_EQ(Saves(), savesBefore);

        EnterPin(page, "0427");
        EXPECT_TRUE(page->pinTyped());
        EXPECT_EQ(Caption(page->secondButton), NumberedText(226));
        EXPECT_TRUE(page->mainButton->enabled());
        // Off and on again keeps the typed PIN.
        TapCentre(page->rows().captions[1]);
        EXPECT_TRUE(page->mainButton->enabled());
        EXPECT_FALSE(page->secondButton->enabled());
        TapCentre(page->rows().captions[0]);
        EXPECT_TRUE(page->mainButton->enabled());

        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_FALSE(busyOn_);
        EXPECT_EQ(Saves() - savesBefore, 1u);
        const auto stored = Reread();
        EXPECT_EQ(stored->Main(LockByte(p)), 1);
        EXPECT_TRUE(PinIs(*stored, p, 427));
        PopAllPages();
        Pump();
    }
}

// ---- What apply stores ----------------------------------------------------------------

// The stored lock and PIN, the rows tapped and a PIN typed in order, apply
// or close: the lock byte and the PIN in the store after, and the saves.
TEST_F(PinLockPagesTest, ApplyStoresWhatChangedAndAlwaysClosesEveryPage) {
    const struct {
        const char* name;
        uint8_t storedOn;
        int32_t storedPin;
        int32_t rowBefore;  // tapped before the PIN (-1 none)
        const char* typed;  // "" none
        int32_t rowAfter;   // tapped after the PIN (-1 none)
        bool apply;
        uint8_t lockAfter;
        int32_t pinAfter;
        uint32_t saves;
    } cases[] = {
        {"nothing changed, off", 0, Settings::kNoPin, -1, "", -1, true, 0, Settings::kNoPin, 0},
        {"nothing changed, on", 1, 1234, -1, "", -1, true, 1, 1234, 0},
        {"on chosen again", 1, 1234, 0, "", -1, true, 1, 1234, 0},
        {"the same PIN typed", 1, 1234, -1, "1234", -1, true, 1, 1234, 0},
        {"off keeps the PIN", 1, 1234, 1, "", -1, true, 0, 1234, 1},
        {"a new PIN", 1, 1234, -1, "5678", -1, true, 1, 5678, 1},
        {"a new PIN, then off", 1, 1234, -1, "5678", 1, true, 0, 1234, 1},
        {"on over an old PIN", 0, 1234, 0, "9999", -1, true, 1, 9999, 1},
        {"on with the old PIN again", 0, 1234, 0, "1234", -1, true, 1, 1234, 1},
        {"off, then closed", 1, 1234, 1, "", -1, false, 1, 1234, 0},
        {"a new PIN, then closed", 1, 1234, -1, "5678", -1, false, 1, 1234, 0},
    };
    for (PnPage p : {PnPage::kStartup, PnPage::kProfile}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << PnName(p) << ": " << c.name);
            Store(p, c.storedOn, c.storedPin);
            const uint32_t savesBefore = Saves();
            PinLockPage* page = OpenPage(p);
            EXPECT_EQ(Caption(page->secondButton), NumberedText(c.storedOn ? 226 : 227));
            EXPECT_EQ(Caption(page->mainButton), NumberedText(60));
            EXPECT_EQ(page->rows().radios[0]->selected, c.storedOn == 1);
            if (c.rowBefore >= 0) TapCentre(page->rows().captions[c.rowBefore]);
            if (*c.typed != '\0') EnterPin(page, c.typed);
            if (c.rowAfter >= 0) TapCentre(page->rows().radios[c.rowAfter]);
            TapCentre(c.apply ? page->mainButton : page->closeButton());
            Pump();
            EXPECT_EQ(GetPageCount(), c.apply ? 0 : 1);
            EXPECT_FALSE(busyOn_);
            EXPECT_EQ(Saves() - savesBefore, c.saves);
            const auto stored = Reread();
            EXPECT_EQ(stored->Main(LockByte(p)), c.lockAfter);
            if (c.pinAfter == Settings::kNoPin) {
                EXPECT_FALSE(p == PnPage::kStartup ? stored->HasStartPin() : stored->HasProfilePin());
            } else {
                EXPECT_TRUE(PinIs(*stored, p, c.pinAfter));
            }
            // The other lock is never touched.
            const PnPage other = p == PnPage::kStartup ? PnPage::kProfile : PnPage::kStartup;
            EXPECT_EQ(stored->Main(LockByte(other)), 0);
            EXPECT_FALSE(p == PnPage::kStartup ? stored->HasProfilePin() : stored->HasStartPin());
            PopAllPages();
            Pump();
        }
    }
}

// ---- Cancelling the keypad ------------------------------------------------------------------

// The keypad closed with its close button, after some digits or all four:
// the page comes back as it was and apply stores no PIN.
TEST_F(PinLockPagesTest, CancelledKeypadLeavesThePageAsItWas) {
    const struct {
        uint8_t storedOn;
        const char* typed;
    } cases[] = {{0, "12"}, {0, "4321"}, {1, "4321"}, {1, ""}};
    for (PnPage p : {PnPage::kStartup, PnPage::kProfile}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << PnName(p) << " stored " << int(c.storedOn) << " digits typed "
                                            << std::string(c.typed).size());
            Store(p, c.storedOn, c.storedOn ? 1234 : Settings::kNoPin);
            const uint32_t savesBefore = Saves();
            PinLockPage* page = OpenPage(p);
            if (c.storedOn == 0) TapCentre(page->rows().captions[0]);
            const bool applyBefore = page->mainButton->enabled();
            const std::u16string captionBefore = Caption(page->secondButton);
            PinKeypadPage* pad = OpenKeypad(page);
            ASSERT_NE(pad, nullptr);
            TypeDigits(pad, c.typed);
            TapCentre(pad->closeButton());
            Pump();
            EXPECT_EQ(GetTopPage(), page);
            EXPECT_TRUE(page->IsShown());
            EXPECT_EQ(page->keypad(), nullptr);
            EXPECT_FALSE(page->pinTyped());
            EXPECT_EQ(page->lock(), 1);
            EXPECT_EQ(page->mainButton->enabled(), applyBefore);
            EXPECT_EQ(Caption(page->secondButton), captionBefore);
            EXPECT_TRUE(page->secondButton->enabled());
            TapCentre(page->mainButton);
            Pump();
            EXPECT_EQ(GetPageCount(), c.storedOn ? 0 : 2);
            EXPECT_EQ(Saves(), savesBefore);
            EXPECT_FALSE(PinIs(*Reread(), p, 4321));
            PopAllPages();
            Pump();
        }
    }
}

// The page going while its keypad is open: the keypad's close reaches no
// page that is gone.
TEST_F(PinLockPagesTest, PageDestroyedUnderAnOpenKeypad) {
    Store(PnPage::kProfile, 1, 1234);
    PinLockPage* page = OpenPage(PnPage::kProfile);
    PinKeypadPage* pad = OpenKeypad(page);
    ASSERT_NE(pad, nullptr);
    page->Destroy();
    Pump();
    TypeDigits(pad, "5678");
    TapCentre(pad->mainButton);
    Pump();
    EXPECT_EQ(GetPageCount(), 1);
    EXPECT_TRUE(Reread()->CheckProfilePin(1234));
}

// ---- The MP3 switch -----------------------------------------------------------------------

bool PnMenuHasMp3(const Settings& settings) {
    for (const MenuEntry& e : BuildMenuEntries(CurrentMenuProfile(nullptr, &settings))) {
        if (e.tab == 1 && e.opens == "Mp3PlayerPage") return true;
    }
    return false;
}

// Without the music player: one section, and apply leaves byte 49 as it
// was while it stores the lock.
TEST_F(PinLockPagesTest, WithoutTheMusicPlayerOneSectionAndByte49Untouched) {
    for (uint8_t locked : {0, 1}) {
        SCOPED_TRACE(int(locked));
        settings_->SetMusicLockOn(static_cast<uint8_t>(1 - locked));
        Store(PnPage::kProfile, 1, 1234);
        auto* page = static_cast<ProfilePinPage*>(OpenPage(PnPage::kProfile));
        EXPECT_FALSE(page->hasMp3Section());
        EXPECT_EQ(page->buttons[0]->text(), NumberedText(225));
        EXPECT_EQ(page->buttons[1], nullptr);
        EXPECT_FALSE(page->buttons[0]->selected);
        TapCentre(page->rows().captions[1]);
        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        const auto stored = Reread();
        EXPECT_EQ(stored->Main(Settings::kProfileLock), 0);
        EXPECT_EQ(stored->Main(Settings::kMusicLock), locked);
        PopAllPages();
        Pump();
    }
}

// With the music player: two sections; the switch shows and stores the
// player's availability (byte 49 inverted), the lock's buttons stay as the
// lock left them, and the main menu built next follows.
TEST_F(PinLockPagesTest, Mp3SwitchStoresByte49AndTheMenuFollows) {
    gAppRecord.features.musicPlayer = 1;
    for (uint8_t locked : {0, 1}) {
        SCOPED_TRACE(int(locked));
        settings_->SetMusicLockOn(static_cast<uint8_t>(1 - locked));
        Store(PnPage::kProfile, 0, Settings::kNoPin);
        EXPECT_EQ(PnMenuHasMp3(*settings_), locked == 0);
        const uint32_t savesBefore = Saves();
        auto* page = static_cast<ProfilePinPage*>(OpenPage(PnPage::kProfile));
        ASSERT_TRUE(page->hasMp3Section());
        EXPECT_EQ(page->buttons[0]->text(), NumberedText(225));
        ASSERT_NE(page->buttons[1], nullptr);
        EXPECT_EQ(page->buttons[1]->text(), NumberedText(205));
        EXPECT_TRUE(page->buttons[0]->selected);
        EXPECT_FALSE(page->buttons[1]->selected);

        // The lock chosen on without a PIN: apply stays refused in the
        // MP3 section too.
        TapCentre(page->rows().captions[0]);
        EXPECT_FALSE(page->mainButton->enabled());

        TapCentre(page->buttons[1]);
        EXPECT_EQ(page->section(), 1);
        EXPECT_FALSE(page->buttons[0]->selected);
        EXPECT_TRUE(page->buttons[1]->selected);
        EXPECT_EQ(page->rows().radios[0]->selected, locked == 0);
        TapCentre(page->rows().captions[locked == 0 ? 1 : 0]);
        EXPECT_EQ(page->mp3Allowed(), locked);
        EXPECT_EQ(page->rows().radios[0]->selected, locked == 1);
        EXPECT_FALSE(page->mainButton->enabled());
        EXPECT_TRUE(page->secondButton->enabled());

        // Back to the lock: the rows show it again; off frees apply.
        TapCentre(page->buttons[0]);
        EXPECT_EQ(page->section(), 0);
        EXPECT_TRUE(page->rows().radios[0]->selected);
        TapCentre(page->rows().captions[1]);
        EXPECT_EQ(page->mp3Allowed(), locked);
        EXPECT_TRUE(page->mainButton->enabled());

        TapCentre(page->mainButton);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
        EXPECT_EQ(Saves() - savesBefore, 1u);
        const auto stored = Reread();
        EXPECT_EQ(stored->Main(Settings::kMusicLock), 1 - locked);
        EXPECT_EQ(stored->Main(Settings::kProfileLock), 0);
        EXPECT_EQ(PnMenuHasMp3(*stored), locked == 1);
        PopAllPages();
        Pump();
    }
}

// ---- Layout -------------------------------------------------------------------------------

TEST_F(PinLockPagesTest, RowsAndBottomButtonsPerScreen) {
    const struct {
        int32_t w, h, x, y0, step, textW, textH;
    } cases[] = {
        {800, 480, 301, 93, 85, 300, 40},
        {480, 272, 185, 55, 50, 200, 20},
        {320, 240, 115, 40, 50, 200, 20},
    };
    for (const auto& c : cases) {
        for (PnPage p : {PnPage::kStartup, PnPage::kProfile}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << PnName(p));
            Screen(c.w, c.h);
            PinLockPage* page = OpenPage(p);
            ASSERT_NE(page->closeButton(), nullptr);
            EXPECT_EQ(page->buttons[0]->text(), NumberedText(p == PnPage::kStartup ? 224 : 225));
            ExpectOnOffRowsAt(page->rows(), {c.x, c.y0, c.step, c.textW, c.textH}, NumberedText);
            // PIN left, apply right, the close button's width (the
            // fixture's frame 13: 30) free on the right.
            const int32_t rowH = gUiRowHeight(c.h);
            const int32_t bw = (c.w - 30 - 3) / 2;
            const ImageButton* pin = page->secondButton;
            const ImageButton* apply = page->mainButton;
            EXPECT_EQ(pin->x(), 1);
            EXPECT_EQ(apply->x(), bw + 2);
            for (const ImageButton* b : {pin, apply}) {
                EXPECT_EQ(b->y(), c.h - rowH);
                EXPECT_EQ(b->width(), bw);
                EXPECT_EQ(b->height(), rowH);
            }
            EXPECT_EQ(pin->text(), NumberedText(227));
            EXPECT_EQ(apply->text(), NumberedText(60));
            PopAllPages();
            Pump();
        }
    }
}

}  // namespace
}  // namespace nav::test
