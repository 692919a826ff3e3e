// The PIN keypad: what each mode accepts (stored PINs with their four
// characters, the device's master codes), the hint, backspace and the full
// field, the masked display, the close button per mode, the splash through
// the real message loop, the growing wait after a run of wrong codes, and
// the master codes as host.ini gives them.
#include "nav/screens/menu/pin_keypad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_entry.h"
#include "nav/ui/text_label.h"
#include "nav/userdata/settings.h"
#include "pin_splash.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace pintest {

// Each keypad test runs the real page on an 800x480 screen, with texts from a generated archive,
// settings held in memory and a clock moved by hand. The usual path is Open, Type, Ok. After that,
// either the close hook has filled outcome_ (code taken, or page cancelled) or a message box is on
// top whose text tells why the code was refused. Clock, host configuration, settings pointer and
// wrong-code counters are process-wide, so SetUp installs or resets them and TearDown puts them
// back. The last test needs no screen and only parses host configuration into local objects.
constexpr const char* kWrongText = "Wrong PIN";
constexpr const char* kLengthText = "Four digits please";
constexpr const char* kHintNew = "New PIN";
constexpr const char* kHintEnter = "Enter PIN";
constexpr uint16_t kSplashColour = 0x07FF;
constexpr int32_t kSplashW = 60, kSplashH = 40;

// Milliseconds: adding 10000 takes a 30 s wait down to 20 s. It sits at namespace scope because
// the clock is installed as a plain function pointer, which cannot carry state of its own.
int64_t gNow = 0;
int64_t TestNow() { return gNow; }

// What the opener's close hook saw.
struct Outcome {
    int calls = 0;
    bool cancelled = false;
    // No test expects -99, so a hook that never ran, or ran for a cancel, cannot pass for an
    // accepted code.
    int32_t value = -99;
    // The user pointer is the Outcome given to ShowPinKeypad, and extra carries the closing page.
    // Everything needed is copied out during the call, so no test has to touch the page after it
    // has closed. The value is read only when the user did not cancel.
    static int32_t Hook(void* user, const WndMsg&, intptr_t extra) {
        auto* o = static_cast<Outcome*>(user);
        auto* page = reinterpret_cast<PinKeypadPage*>(extra);
        ++o->calls;
        o->cancelled = page->closedByUser;
        if (!page->closedByUser) o->value = page->value();
        return 0;
    }
};

}  // namespace pintest

class PinKeypadTest : public ToolkitFixture {
protected:
    static void SetUpTestSuite() {
        // One string archive for the suite: the texts the keypad reads.
        cardbuilder::StringArcLanguage en;
        // Each section is resized to one more than the highest index set in it, for example 229
        // for text 228. The entries between stay empty strings.
        en.code = "en";
        en.region = "gb";
        en.resident[0].resize(229);
        en.resident[0][60] = "OK";
        en.resident[0][228] = "PIN";
        en.resident[2].resize(46);
        en.resident[2][44] = pintest::kHintNew;
        en.resident[2][45] = pintest::kHintEnter;
        en.resident[3].resize(43);
        en.resident[3][41] = pintest::kLengthText;
        en.resident[3][42] = pintest::kWrongText;
        // Built once and shared, since no test changes the archive. The suite owns the directory
        // through this raw pointer until TearDownTestSuite deletes it.
        root_ = new TempDir();
        root_->WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_->path()));
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
        SetUpScreen(800, 480);
        std::vector<ArchiveSet> sets = FixtureSets();
        // Frame 23 gets a size and colour of its own, so the splash test can find the picture by
        // probing pixels. Frames 1 to 22 are only 2x2 filler.
        sets[1].frames.resize(24);
        for (int f = 1; f < 23; ++f) sets[1].frames[f] = SolidFrame(2, 2, 0x1111);
        sets[1].frames[23] = SolidFrame(pintest::kSplashW, pintest::kSplashH, pintest::kSplashColour);
        // Destroyed before the new one is made: the assignment alone would construct the second
        // ScopedArchive while the first was still alive.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        (new Widget(nullptr, 0, 0, 800, 480, true))->Show();
        Pump();

        previousHost_ = platform::GetHostConfig();
        previousSettings_ = pgSettings;
        pgSettings = &settings_;
        pintest::gNow = 1000000;
        SetPinClockForTesting(&pintest::TestNow);
        ResetPinAttempts();
    }
    // Pages are popped first, while the toolkit, texts and settings they were opened with are
    // still in place. The process-wide values go back last.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
        platform::SetHostConfig(previousHost_);
        pgSettings = previousSettings_;
        SetPinClockForTesting(nullptr);
        ResetPinAttempts();
    }

    // Starts from the current configuration, so only the two codes change. An empty optional means
    // that there is no such code, not that the default applies.
    void Masters(std::optional<int64_t> profile, std::optional<int64_t> startup) {
        platform::HostConfig c = platform::GetHostConfig();
        c.profileMasterCode = profile;
        c.startupMasterCode = startup;
        platform::SetHostConfig(c);
    }

    // Opens the keypad and, in modes 2 and 3, ends the splash with the
    // timer's own message.
    PinKeypadPage* Open(int32_t mode) {
        // The hook keeps the address of outcome_, which must therefore outlive the page. As a
        // fixture member it does, because TearDown pops the pages before the fixture is destroyed.
        ShowPinKeypad(nullptr, mode, MSG_DESTROY, &outcome_, &pintest::Outcome::Hook);
        Pump();
        auto* page = dynamic_cast<PinKeypadPage*>(GetTopPage());
        // Null when something else is on top, so callers assert on the result before using it.
        if (page == nullptr) return nullptr;
        if (mode != 1) {
            PostPinSplashEnd(page);
            Pump();
        }
        return page;
    }

    // Keys as text: digits, 'B' backspace; each through the key's
    // "clicked" event as a tap would send it.
    void Type(PinKeypadPage* page, const std::string& keys) {
        for (char k : keys) {
            // Keys 1 to 9 sit at indexes 0 to 8, 0 at 9 and backspace at 10; '4' gives '4' - '1' =
            // 3. Nothing checks the range, so the text may hold only digits and 'B'.
            const int index = k == 'B' ? 10 : k == '0' ? 9 : k - '1';
            page->buttons[index]->FireEvent("clicked", nullptr);
        }
        Pump();
    }
    void Ok(PinKeypadPage* page) {
        page->mainButton->FireEvent("clicked", nullptr);
        Pump();
    }

    // The open box's text, empty when the top page is no box.
    std::string BoxText() {
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        if (box == nullptr || box->textLabel == nullptr) return {};
        return Utf16ToUtf8String(box->textLabel->text());
    }
    void CloseBox() {
        auto* box = dynamic_cast<MessageBoxPage*>(GetTopPage());
        ASSERT_NE(box, nullptr);
        box->Close(1);
        Pump();
    }
    std::string FieldText(PinKeypadPage* page) {
        // Built from pointer and length, so the result does not depend on a terminator. What comes
        // back is what the field displays: the hint or asterisks, not the digits.
        return Utf16ToUtf8String(std::u16string(page->entryField->GetText(),
                                                static_cast<size_t>(page->entryField->GetLength())));
    }

    static TempDir* root_;
    // The first argument is the store, null here: the PINs live in this object only, and no test
    // in this fixture saves.
    Settings settings_{nullptr, 88, 98, 6, 5241, 0, 1, 10, 0};
    Settings* previousSettings_ = nullptr;
    platform::HostConfig previousHost_;
    pintest::Outcome outcome_;
};

TempDir* PinKeypadTest::root_ = nullptr;

// A code is judged by its characters as well as its number. With 42 stored, "0042" is taken and
// reported as 42, while "42" is refused although the number is the same.
TEST_F(PinKeypadTest, AcceptanceTable) {
    constexpr int32_t kNone = Settings::kNoPin;
    const struct {
        const char* what;
        int32_t mode;
        std::string keys;  // "" presses OK on the hint
        int32_t storedPin;
        std::optional<int64_t> profileMaster, startupMaster;
        bool accepted;
        int32_t value;
        const char* box;  // when refused
    } cases[] = {
        {"new PIN with leading zeros", 1, "0042", kNone, 640917, {}, true, 42, nullptr},
        {"new PIN too short", 1, "123", kNone, 640917, {}, false, 0, pintest::kLengthText},
        {"new PIN too long", 1, "12345", kNone, 640917, {}, false, 0, pintest::kLengthText},
        {"OK on the hint, new PIN", 1, "", kNone, 640917, {}, false, 0, pintest::kLengthText},
        {"stored PIN with its zeros", 3, "0042", 42, 640917, {}, true, 42, nullptr},
        {"same value without the zeros", 3, "42", 42, 640917, {}, false, 0, pintest::kWrongText},
        {"wrong profile PIN", 3, "4321", 1234, 640917, {}, false, 0, pintest::kWrongText},
        {"six-digit profile master", 3, "640917", 1234, 640917, {}, true, 640917, nullptr},
        {"profile master, no PIN stored", 3, "640917", kNone, 640917, {}, true, 640917, nullptr},
        {"configured profile master", 3, "271828", 1234, 271828, {}, true, 271828, nullptr},
        {"old default when reconfigured", 3, "640917", 1234, 271828, {}, false, 0, pintest::kWrongText},
        {"profile master switched off", 3, "640917", 1234, {}, {}, false, 0, pintest::kWrongText},
        {"no PIN stored: 4 digits never open", 3, "0000", kNone, 640917, {}, false, 0, pintest::kWrongText},
        {"OK on the hint, profile", 3, "", 1234, 640917, {}, false, 0, pintest::kWrongText},
        {"backspace on empty", 3, "BB1234", 1234, 640917, {}, true, 1234, nullptr},
        {"backspace mid-way", 3, "1235B4", 1234, 640917, {}, true, 1234, nullptr},
        {"start-up PIN", 2, "1234", 1234, 640917, {}, true, 1234, nullptr},
        {"no start-up master: none opens", 2, "640917", 1234, 640917, {}, false, 0, pintest::kWrongText},
        {"start-up master configured", 2, "135790", 1234, 640917, 135790, true, 135790, nullptr},
        {"profile master is no start-up code", 2, "640917", 1234, 640917, 135790, false, 0,
         pintest::kWrongText},
        {"digits beyond any code", 3, "99999999999640917", 1234, 640917, {}, false, 0, pintest::kWrongText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refusals are counted across pages. Left standing, those of earlier rows could add a wait
        // to the box text, which is compared exactly below.
        ResetPinAttempts();
        Masters(c.profileMaster, c.startupMaster);
        if (c.mode == 2) {
            settings_.SetStartPin(c.storedPin);
        } else {
            settings_.SetProfilePin(c.storedPin);
        }
        outcome_ = {};
        PinKeypadPage* page = Open(c.mode);
        ASSERT_NE(page, nullptr);
        // Before the first key the field itself holds the hint. After a refusal it comes back
        // empty instead, as checked further down.
        EXPECT_EQ(FieldText(page), c.mode == 1 ? pintest::kHintNew : pintest::kHintEnter);
        Type(page, c.keys);
        Ok(page);
        if (c.accepted) {
            EXPECT_EQ(outcome_.calls, 1);
            EXPECT_FALSE(outcome_.cancelled);
            EXPECT_EQ(outcome_.value, c.value);
            EXPECT_EQ(GetPageCount(), 0);
        } else {
            EXPECT_EQ(outcome_.calls, 0);
            EXPECT_EQ(BoxText(), c.box);
            CloseBox();
            // The keypad is back with an empty field.
            ASSERT_EQ(GetTopPage(), page);
            EXPECT_TRUE(page->IsShown());
            EXPECT_EQ(FieldText(page), "");
            while (GetPageCount() > 0) PopPage();
            Pump();
        }
        // The settings object lives through all the rows and each row sets only the PIN of its own
        // mode, so both are cleared here.
        settings_.SetStartPin(kNone);
        settings_.SetProfilePin(kNone);
    }
}

TEST_F(PinKeypadTest, DigitsShowMaskedAndAFullFieldTakesNoMore) {
    PinKeypadPage* page = Open(1);
    ASSERT_NE(page, nullptr);
    Type(page, "9081");
    EXPECT_EQ(FieldText(page), "****");
    // Four digits are already in, so 28 of these 40 sevens fit, 32 characters in all, and the
    // other 12 are dropped.
    Type(page, std::string(40, '7'));
    EXPECT_EQ(page->entryField->GetLength(), PinKeypadPage::kFieldLength);
    EXPECT_EQ(FieldText(page), std::string(PinKeypadPage::kFieldLength, '*'));
    EXPECT_EQ(Utf16ToUtf8String(page->typed()), "9081" + std::string(28, '7'));
    Type(page, "B");
    EXPECT_EQ(page->entryField->GetLength(), PinKeypadPage::kFieldLength - 1);
    Ok(page);
    EXPECT_EQ(BoxText(), pintest::kLengthText);
}

TEST_F(PinKeypadTest, CloseButtonPerMode) {
    for (int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        outcome_ = {};
        // Opened by hand, because Open would end the splash before the button could be checked
        // during it.
        ShowPinKeypad(nullptr, mode, MSG_DESTROY, &outcome_, &pintest::Outcome::Hook);
        Pump();
        auto* page = dynamic_cast<PinKeypadPage*>(GetTopPage());
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->closeButton(), nullptr);
        // During the splash no mode shows it but mode 1, which has none.
        EXPECT_EQ(page->closeButton()->IsShown() != 0, mode == 1);
        // Posted in mode 1 too, where no splash runs; the button must still be showing afterwards.
        PostPinSplashEnd(page);
        Pump();
        EXPECT_EQ(page->closeButton()->IsShown() != 0, mode != 2);
        if (mode == 2) {
            // A wrong code and its box bring no way out either.
            Type(page, "1111");
            Ok(page);
            CloseBox();
            EXPECT_FALSE(page->closeButton()->IsShown());
            EXPECT_EQ(GetTopPage(), page);
            // The page offers no exit in this mode, so the test removes it, or it would still be
            // open in the next round. The next round starts with a fresh outcome_.
            PopPage();
            Pump();
            continue;
        }
        // The close button cancels.
        const ImageButton* close = page->closeButton();
        // A touch at the button's centre on the screen, where Type and Ok fire the event on the
        // button directly.
        Tap(close->x() + close->width() / 2, close->y() + close->height() / 2);
        EXPECT_EQ(outcome_.calls, 1);
        EXPECT_TRUE(outcome_.cancelled);
        EXPECT_EQ(GetPageCount(), 0);
    }
}

// The back key is a way out only where the close button is one, and then
// it is a cancel: the openers must not read it as the right code, not even
// with digits typed.
TEST_F(PinKeypadTest, BackKeyCancelsAndNeverLeavesTheStartUpLock) {
    for (int32_t mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        outcome_ = {};
        PinKeypadPage* page = Open(mode);
        ASSERT_NE(page, nullptr);
        Type(page, "12");
        page->SetFocus();
        Key(kKeyBack, true);
        Key(kKeyBack, false);
        if (mode == 2) {
            EXPECT_EQ(outcome_.calls, 0);
            EXPECT_EQ(GetTopPage(), page);
            PopPage();
            Pump();
            continue;
        }
        EXPECT_EQ(outcome_.calls, 1);
        EXPECT_TRUE(outcome_.cancelled);
        EXPECT_EQ(GetPageCount(), 0);
    }
}

TEST_F(PinKeypadTest, SplashThroughTheMessageLoop) {
    ShowPinKeypad(nullptr, 3, MSG_DESTROY, &outcome_, &pintest::Outcome::Hook);
    Pump();
    auto* page = dynamic_cast<PinKeypadPage*>(GetTopPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->splash());
    EXPECT_GE(page->timerSlot(), 0);
    // The entry field does not exist until the splash has ended, so FieldText must not be called
    // before that.
    EXPECT_EQ(page->entryField, nullptr);
    // Black, with the start picture in the middle.
    Pump();
    EXPECT_EQ(At(5, 5), kBlack565);
    EXPECT_EQ(At(400, 240), pintest::kSplashColour);
    // The picture's top left corner: 400 - 30 = 370 and 240 - 20 = 220. The next check, at x 369,
    // is one pixel outside and must be black.
    EXPECT_EQ(At(400 - pintest::kSplashW / 2, 240 - pintest::kSplashH / 2), pintest::kSplashColour);
    EXPECT_EQ(At(400 - pintest::kSplashW / 2 - 1, 240), kBlack565);

    // The timer thread posts 297; the loop hands it to the page.
    ASSERT_TRUE(WaitUntil([&] {
        // The wait has to run the loop itself: unless the queue is pumped, the posted message is
        // never delivered and the splash does not end.
        if (mgr_->Queue().HasMessages()) Pump();
        return !page->splash();
    }));
    EXPECT_EQ(page->timerSlot(), -1);
    ASSERT_NE(page->entryField, nullptr);
    EXPECT_EQ(FieldText(page), pintest::kHintEnter);
    Pump();
    EXPECT_NE(At(400, 240), pintest::kSplashColour);
}

TEST_F(PinKeypadTest, WaitGrowsAfterFiveWrongCodesInARow) {
    settings_.SetStartPin(1234);
    PinKeypadPage* page = Open(2);
    ASSERT_NE(page, nullptr);
    // Returns the text of the box, or an empty string when none came up, which here means the code
    // was taken. The page is captured by reference, so the lambda follows when page is pointed at
    // a new keypad below.
    auto attempt = [&](const std::string& keys) {
        Type(page, keys);
        Ok(page);
        const std::string box = BoxText();
        if (!box.empty()) CloseBox();
        return box;
    };
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attempt("1111"), pintest::kWrongText);
        EXPECT_EQ(PinAttemptWaitMs(2), 0);
    }
    // The fifth refusal in a row starts the wait, and its box already names the seconds.
    EXPECT_EQ(attempt("1111"), std::string(pintest::kWrongText) + " (30 s)");
    EXPECT_EQ(PinAttemptWaitMs(2), 30000);
    // The profile lock counts on its own.
    EXPECT_EQ(PinAttemptWaitMs(3), 0);

    // During the wait even the right code is not taken.
    pintest::gNow += 10000;
    // 30000 - 10000 leaves 20000 ms. A try during the wait neither restarts nor lengthens it: 20 s
    // later the keypad judges codes again.
    EXPECT_EQ(attempt("1234"), std::string(pintest::kWrongText) + " (20 s)");
    EXPECT_EQ(outcome_.calls, 0);
    EXPECT_FALSE(page->closeButton()->IsShown());

    // After it, one more wrong code doubles the wait.
    pintest::gNow += 20000;
    EXPECT_EQ(attempt("2222"), std::string(pintest::kWrongText) + " (60 s)");
    pintest::gNow += 59999;
    // One millisecond of the 60000 is left, and the box rounds it up to a whole second.
    EXPECT_EQ(attempt("1234"), std::string(pintest::kWrongText) + " (1 s)");
    pintest::gNow += 1;

    // The right code opens and clears the count.
    EXPECT_EQ(attempt("1234"), "");
    EXPECT_EQ(outcome_.calls, 1);
    EXPECT_EQ(outcome_.value, 1234);
    EXPECT_EQ(PinAttemptWaitMs(2), 0);
    page = Open(2);
    ASSERT_NE(page, nullptr);
    // Plain text again, with no seconds: the count restarted at one instead of going on from six.
    EXPECT_EQ(attempt("1111"), pintest::kWrongText);
}

TEST(PinMasterCodes, HostIniKeys) {
    const platform::HostConfig defaults;
    EXPECT_EQ(defaults.profileMasterCode, std::optional<int64_t>(640917));
    EXPECT_FALSE(defaults.startupMasterCode.has_value());

    const struct {
        const char* text;
        bool ok;
        // What the configuration must hold after parsing, refused lines included. A key that is
        // not given, or whose value is refused, keeps its default; an empty value removes the
        // code; leading zeros drop out, so 000123 becomes 123.
        std::optional<int64_t> profile, startup;
    } cases[] = {
        {"startup_master_code=135790\n", true, 640917, 135790},
        {"profile_master_code=271828\nstartup_master_code=000123\n", true, 271828, 123},
        {"profile_master_code=\n", true, {}, {}},
        {"startup_master_code=12ab34\n", false, 640917, {}},
        {"startup_master_code=-135790\n", false, 640917, {}},
        {"profile_master_code=1234567890\n", false, 640917, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::HostConfig config;
        std::string error;
        EXPECT_EQ(platform::ParseHostConfig(c.text, config, &error), c.ok);
        EXPECT_EQ(config.profileMasterCode, c.profile);
        EXPECT_EQ(config.startupMasterCode, c.startup);
        if (!c.ok) {
            // The error names the key, never the value typed.
            const std::string text(c.text);
            // Cuts out what stands between '=' and the final newline. For
            // "startup_master_code=12ab34\n" that is 27 - 19 - 2 = 6 characters. This works
            // because each refused case is a single line.
            const std::string value = text.substr(text.find('=') + 1, text.size() - text.find('=') - 2);
            EXPECT_NE(error.find("master_code"), std::string::npos);
            EXPECT_EQ(error.find(value), std::string::npos) << error;
        }
    }

    platform::HostConfig config;
    std::string error;
    // The same keys work as command line arguments, and a refused value must stay out of the error
    // text there too.
    EXPECT_TRUE(platform::ApplyHostArgs({"--startup_master_code=424242"}, config, &error));
    EXPECT_EQ(config.startupMasterCode, std::optional<int64_t>(424242));
    EXPECT_FALSE(platform::ApplyHostArgs({"--profile_master_code=9x9"}, config, &error));
    EXPECT_EQ(error.find("9x9"), std::string::npos) << error;
}

}  // namespace
}  // namespace nav::test
