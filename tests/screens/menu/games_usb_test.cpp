// The games page and the USB mode page against the host stand-in: games
// started through the platform's launchers (spawn lines in the host event
// log), and the USB mode switch driver's registry key and named event.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/host_device.h"
#include "nav/platform/host_stand_in.h"
#include "nav/platform/named_event.h"
#include "nav/screens/menu/games_page.h"
#include "nav/screens/menu/menu_pages.h"
#include "nav/screens/menu/usb_mode_page.h"
#include "nav/shell/host_services.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_button.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {

// ---- the named event ---------------------------------------------------------------

class NamedEventTest : public ::testing::Test {
protected:
    // The host settings are put back to their defaults, so that nothing set by an earlier test in
    // the same process carries over.
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        platform::SetHostConfig({});
    }
    void TearDown() override { platform::DeviceFs::ClearRoot(); }
    TempDir root_;
};

TEST_F(NamedEventTest, SetIsLoggedAndBadNamesAreRefused) {
    platform::NamedEvent event = platform::OpenNamedEvent("UsbSwitch_Evt");
    ASSERT_TRUE(event.IsOpen());
    EXPECT_TRUE(event.Set());
    // The handle passes to the new object: the old one reports closed, while the new one can still
    // set the event and adds the second log line.
    platform::NamedEvent moved = std::move(event);
    EXPECT_FALSE(event.IsOpen());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_TRUE(moved.Set());
    moved.Close();
    // Setting a closed event returns false and must log nothing, which is why exactly two lines
    // are expected below.
    EXPECT_FALSE(moved.Set());
    EXPECT_EQ(platform::ReadHostEvents(),
              std::vector<std::string>({"event UsbSwitch_Evt set", "event UsbSwitch_Evt set"}));

    // A name with a line break would forge a second log line.
    for (const std::string& bad : {std::string(), std::string("a\nevent b set"), std::string("x\r"),
                                   std::string(261, 'n')}) {
        // The length names the case, because the names themselves may hold line breaks. The four
        // lengths 0, 13, 2 and 261 all differ.
        SCOPED_TRACE(bad.size());
        platform::NamedEvent e = platform::OpenNamedEvent(bad);
        EXPECT_FALSE(e.IsOpen());
        EXPECT_FALSE(e.Set());
    }
    // The count is still two, so none of the refused names reached the log.
    EXPECT_EQ(platform::ReadHostEvents().size(), 2u);
}

// One config object passes through three stages: the built-in default, then the ini text, then the
// command line, each replacing the value before it. The key is kept as written, with or without
// its leading backslash.
TEST(UsbModeKeyConfig, HostIniNamesTheDriverKey) {
    platform::HostConfig config;
    EXPECT_EQ(config.usbModeKey, "Drivers\\USBModeSwitch");
    std::string error;
    ASSERT_TRUE(platform::ParseHostConfig("usb_mode_key=\\Drivers\\Other\n", config, &error)) << error;
    EXPECT_EQ(config.usbModeKey, "\\Drivers\\Other");
    ASSERT_TRUE(platform::ApplyHostArgs({"--usb_mode_key=Drivers\\Third"}, config, &error)) << error;
    EXPECT_EQ(config.usbModeKey, "Drivers\\Third");
}

// ---- the pages ----------------------------------------------------------------------

// A device root with host.ini, the card's texts and the screen.
class GamesUsbTest : public ToolkitFixture {
protected:
    // The root is set before the archive is written and its path given, as that path is resolved
    // on the device. The full-screen widget is shown and pumped before a test opens its own pages.
    void SetUp() override {
        gAppRecord.Reset();
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        SetUpScreen(800, 480);
        (new Widget(nullptr, 0, 0, 800, 480, true))->Show();
        Pump();

        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // Index 284 is the highest used, hence 285 entries. The loop fills 267 to 272 with "Game
        // 0" to "Game 5", so a row's text tells which game it stands for.
        en.resident[0].resize(285);
        en.resident[0][60] = "Apply";
        en.resident[0][266] = "Games";
        for (int i = 0; i < 6; ++i) en.resident[0][267 + i] = "Game " + std::to_string(i);
        en.resident[0][284] = "USB";
        root_.WriteFile("app/string.arc", cardbuilder::BuildStringArc({en}));
        SetStringArchivePath("\\app\\string.arc");
        SetUiLanguage(0);
    }
    // Pages are popped while the screen, the texts and the root are still there. Started programs
    // are reaped before the root goes, and the process-wide settings (page makers, host config,
    // platform code) are put back for the next test.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::ReapHostPrograms(true);
        ResetMenuPageMakers();
        platform::SetHostConfig({});
        gAppRecord.Reset();
        gPlatformCode = 0;
        platform::DeviceFs::ClearRoot();
    }

    // The ini is written into the current root and read back with no command-line arguments, so
    // the root must be set before this is called.
    void LoadHost(const std::string& ini) {
        root_.WriteFile("host.ini", ini);
        std::string error;
        ASSERT_TRUE(platform::LoadHostConfig({}, &error)) << error;
    }

    // The record is reset before the code is stored, and the code goes into both the global and
    // the record before the profile is loaded. The host callbacks are attached last, after the
    // reset.
    void SetPlatform(int32_t code) {
        gAppRecord.Reset();
        gPlatformCode = code;
        gAppRecord.platformCode = code;
        LoadPlatformProfile();
        AttachHostCallbacks();
    }

    // Removing a log that does not exist is not an error, so this may be called before anything
    // was logged.
    void ClearEvents() { std::filesystem::remove(root_.path() / "host_events.log"); }

    // The widget's own position is taken as a screen position. A child placed relative to its
    // parent needs the parent's offset added, as for the list's close button in the games test.
    void TapCentre(const Widget* w) { Tap(w->x() + w->width() / 2, w->y() + w->height() / 2); }

    // The raw bytes are returned, so comparisons also cover the order of the values, their quoting
    // and the line ends. A missing file gives an empty string.
    std::string Registry() const {
        std::ifstream in(root_.path() / "registry.txt", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    TempDir root_;
};

// A base page under the page being tested, so "every page" is more than one.
Page* OpenBasePage() {
    auto* base = new Page(nullptr, false, true);
    base->Show();
    return base;
}

TEST_F(GamesUsbTest, GameRowsAndTheGameEachStartsPerPlatform) {
    // Programs count from 1 and row texts from 0: "Game 0" belongs to game1 and \Games\g1.exe. The
    // token set here must appear at the end of each spawn line.
    std::string ini = "launch_token=TOKEN-1\n";
    for (int n = 1; n <= 6; ++n) {
        const std::string path = "Games/g" + std::to_string(n) + ".exe";
        root_.WriteFile(path, "#!/bin/sh\nexit 0\n");
        // The scripts must be executable to be started, and they exit at once, so reaping them
        // does not hold up the test.
        chmod((root_.path() / path).c_str(), 0700);
        ini += "program.game" + std::to_string(n) + "=\\Games\\g" + std::to_string(n) + ".exe\n";
    }
    LoadHost(ini);
    RegisterMenuPages();

    // On platforms 7 and 12 the list leaves out "Game 3", so the fourth row is "Game 4" and starts
    // g5.exe. On 6 and 11 nothing is left out and the same row starts g4.exe. This catches a page
    // that takes the row number for the game number.
    const struct {
        int32_t platform;
        std::vector<std::string> rows;
        const char* fourthStarts;  // the program the fourth row starts
    } cases[] = {
        {7, {"Game 0", "Game 1", "Game 2", "Game 4"}, "\\Games\\g5.exe"},
        {12, {"Game 0", "Game 1", "Game 2", "Game 4"}, "\\Games\\g5.exe"},
        {6, {"Game 0", "Game 1", "Game 2", "Game 3", "Game 4", "Game 5"}, "\\Games\\g4.exe"},
        {11, {"Game 0", "Game 1", "Game 2", "Game 3", "Game 4", "Game 5"}, "\\Games\\g4.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        SetPlatform(c.platform);
        // The log is emptied for each platform, so the exact lines and counts below belong to this
        // case alone.
        ClearEvents();
        Page* base = OpenBasePage();
        // The page is made by name through the registered makers, and the cast proves that the
        // name leads to the right class.
        auto* page = dynamic_cast<GamesPage*>(MakeMenuPage({"GamesPage", {}, 0, base}));
        ASSERT_NE(page, nullptr);
        page->Show();
        Pump();
        EXPECT_EQ(page->closeButton(), nullptr);
        ASSERT_EQ(page->list->GetCount(), static_cast<int32_t>(c.rows.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(page->list->GetItem(static_cast<int32_t>(i))->textString(),
                      Utf8ToControlText(c.rows[i].c_str()));
        }

        // Row 3 is selected and the list's event fired by hand, which takes the same path as a
        // choice in the list without depending on row positions.
        page->list->SetSelection(3);
        page->list->FireEvent("item_selected", page->list);
        Pump();
        // The started program is reaped before the log is read, and the page must still be on top
        // afterwards: starting a game does not close it.
        EXPECT_EQ(platform::ReapHostPrograms(true), 0u);
        EXPECT_EQ(platform::ReadHostEvents(),
                  std::vector<std::string>({std::string("spawn ") + c.fourthStarts + " TOKEN-1"}));
        EXPECT_TRUE(page->IsShown());
        EXPECT_EQ(GetTopPage(), page);

        // The first row is the first game everywhere; a negative row nothing.
        page->OnItemSelected(0);
        // Row 0 adds one line to the one already logged and row -1 adds none, so the total is two
        // and the last line names g1.exe.
        page->OnItemSelected(-1);
        EXPECT_EQ(platform::ReapHostPrograms(true), 0u);
        EXPECT_EQ(platform::ReadHostEvents().size(), 2u);
        EXPECT_EQ(platform::ReadHostEvents().back(), "spawn \\Games\\g1.exe TOKEN-1");

        // The list's close button destroys the page alone.
        const ImageButton* close = page->list->closeButton;
        ASSERT_NE(close, nullptr);
        // The button's position is relative to the list, so the list's origin is added to get the
        // point on the screen.
        Tap(page->list->x() + close->x() + close->width() / 2, page->list->y() + close->y() + close->height() / 2);
        Pump();
        EXPECT_EQ(GetPageCount(), 1);
        EXPECT_EQ(GetTopPage(), base);
        while (GetPageCount() > 0) PopPage();
        Pump();
    }
}

// An executable game4.exe lies in the Windows folder and the ini names no game programs. Platform
// 2 still lists six rows, but choosing the fourth must leave the log empty and the page shown.
TEST_F(GamesUsbTest, WithoutGameLaunchersTheRowsDoNothing) {
    root_.WriteFile("Windows/game4.exe", "#!/bin/sh\nexit 0\n");
    chmod((root_.path() / "Windows/game4.exe").c_str(), 0700);
    LoadHost("launch_token=T\n");
    SetPlatform(2);
    ClearEvents();
    auto* page = new GamesPage(nullptr);
    page->Show();
    Pump();
    EXPECT_EQ(page->list->GetCount(), 6);
    page->OnItemSelected(3);
    Pump();
    EXPECT_TRUE(page->IsShown());
    EXPECT_TRUE(platform::ReadHostEvents().empty());
}

// ---- USB mode -------------------------------------------------------------------------

constexpr const char* kUsbKeyHeader = "[HKLM\\Drivers\\TestSwitch]\n";

// The mode is inserted as given, so the caller supplies the quotes for a string or the dword:
// prefix for a number. The order of the lines matters, because tests compare the whole registry
// text with this result.
std::string UsbKey(const std::string& mode, bool withRebootValues) {
    std::string text = kUsbKeyHeader;
    text += "UsbMode=" + mode + "\n";
    text += "SystemEvent=\"UsbSwitch_Evt\"\n";
    if (withRebootValues) text += "AutoReboot=dword:00000001\nRebootDelay=dword:00000bb8\n";
    return text;
}

class UsbModeTest : public GamesUsbTest {
protected:
    // The base set-up comes first because it creates the root that host.ini is written to. The key
    // is given without its hive, while the registry text names it under HKLM.
    void SetUp() override {
        GamesUsbTest::SetUp();
        LoadHost("usb_mode_key=\\Drivers\\TestSwitch\n");
    }
    // The registry is written before the page exists, so the page finds this state when it reads
    // the key. The log is cleared so that later checks see just what this page did.
    UsbModePage* Open(const std::string& registry) {
        root_.WriteFile("registry.txt", registry);
        ClearEvents();
        auto* page = new UsbModePage(nullptr);
        page->Show();
        Pump();
        return page;
    }
    // The result is null when the top page is not a message box.
    const MessageBoxPage* Box() const { return dynamic_cast<const MessageBoxPage*>(GetTopPage()); }
    // The check button and the caption of a row must agree. If they differ, the expectation
    // records a failure and the check button's state is returned.
    static bool Marked(UsbModePage* page, int32_t row) {
        EXPECT_EQ(page->checkButton(row)->selected, page->textButton(row)->selected);
        return page->checkButton(row)->selected;
    }
};

// A caption starts 25 pixels right of its check button, 20 for the button and 5 for the gap. At
// 320 wide that is 115 + 25 = 140, and 320 - 4 - 140 leaves the 176 expected; the wider screens
// have room for the full 300 and 200.
TEST_F(UsbModeTest, LayoutPerScreen) {
    const struct {
        int32_t w, h, x, y0, step, textW, textH;
    } cases[] = {
        {800, 480, 301, 93, 85, 300, 40},
        {480, 272, 185, 55, 50, 200, 20},
        // The caption stops 4 pixels short of the screen's edge.
        {320, 240, 115, 40, 50, 176, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        while (GetPageCount() > 0) PopPage();
        // The toolkit's own tear-down is called directly to change the screen size. This class's
        // TearDown would also drop the texts and the device root, which the next size still needs.
        ToolkitFixture::TearDown();
        SetUpScreen(c.w, c.h);
        auto* page = Open(UsbKey("\"Host\"", true));
        for (int32_t row = 0; row < 2; ++row) {
            const ImageButton* check = page->checkButton(row);
            const TextButton* text = page->textButton(row);
            EXPECT_EQ(check->x(), c.x);
            EXPECT_EQ(check->y(), c.y0 + row * c.step);
            EXPECT_EQ(check->width(), 20);  // the fixture's frame 51
            EXPECT_EQ(check->selectedMarkFrame, 52);
            EXPECT_EQ(text->x(), c.x + 20 + 5);
            EXPECT_EQ(text->y(), c.y0 + row * c.step + 5);
            EXPECT_EQ(text->width(), c.textW);
            EXPECT_EQ(text->height(), c.textH);
        }
        ASSERT_NE(page->mainButton, nullptr);
        ASSERT_NE(page->closeButton(), nullptr);
        EXPECT_EQ(page->buttons[0]->text(), u"USB");
        EXPECT_EQ(page->mainButton->text(), u"Apply");
    }
}

// The stored mode, the row tapped before applying (-1 none), and what the
// driver's key holds afterwards.
TEST_F(UsbModeTest, StoredModesMarksAndApply) {
    // Something is written when the choice differs from what is stored: "Host" with row 0 tapped
    // again leaves the key alone, "Host" with row 1 tapped writes "MassStorage". The match is
    // case-sensitive, so "host" counts as another string and marks no row.
    const struct {
        const char* stored;
        bool hostMarked, massMarked;
        int32_t tapRow;
        const char* written;  // null: nothing written, every page closed
    } cases[] = {
        {"\"Host\"", true, false, -1, nullptr},
        {"\"Host\"", true, false, 0, nullptr},
        {"\"MassStorage\"", false, true, -1, nullptr},
        {"\"Host\"", true, false, 1, "\"MassStorage\""},
        {"\"MassStorage\"", false, true, 0, "\"Host\""},
        // Another string marks neither row; applying writes mass storage
        // unless the first row was chosen.
        {"\"Gadget\"", false, false, -1, "\"MassStorage\""},
        {"\"Gadget\"", false, false, 1, "\"MassStorage\""},
        {"\"Gadget\"", false, false, 0, "\"Host\""},
        {"\"host\"", false, false, -1, "\"MassStorage\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " tap " << c.tapRow);
        while (GetPageCount() > 0) PopPage();
        Pump();
        // The flag outlives a single case, so it is cleared here; otherwise a busy state left by
        // the case before would satisfy the check at the end.
        busyOn_ = false;
        Page* base = OpenBasePage();
        const std::string before = UsbKey(c.stored, true);
        UsbModePage* page = Open(before);
        ASSERT_EQ(page->errorShown(), -1);
        EXPECT_EQ(Marked(page, 0), c.hostMarked);
        EXPECT_EQ(Marked(page, 1), c.massMarked);
        if (c.tapRow >= 0) {
            // The check button of one row, the caption of the other way round.
            TapCentre(c.tapRow == 0 ? static_cast<Widget*>(page->checkButton(0)) : page->textButton(1));
            // The two rows exclude each other: marking one must clear the other, even when neither
            // was marked before.
            EXPECT_EQ(Marked(page, c.tapRow), true);
            EXPECT_EQ(Marked(page, 1 - c.tapRow), false);
        }
        TapCentre(page->mainButton);
        Pump();
        // With nothing to change the registry stays byte for byte the same, no event is set, and
        // the base page is closed along with this one.
        if (c.written == nullptr) {
            EXPECT_EQ(Registry(), before);
            EXPECT_TRUE(platform::ReadHostEvents().empty());
            EXPECT_EQ(GetPageCount(), 0);
            continue;
        }
        // Only the mode may differ from the text the page started with; the two reboot values keep
        // their content and their place.
        EXPECT_EQ(Registry(), UsbKey(c.written, true));
        EXPECT_EQ(platform::ReadHostEvents(), std::vector<std::string>({"event UsbSwitch_Evt set"}));
        // The driver restarts the device: the page stays, busy.
        EXPECT_EQ(GetTopPage(), page);
        EXPECT_EQ(GetPageBelowTop(), base);
        EXPECT_TRUE(busyOn_);
    }
}

// The first part has neither reboot value. After applying, the whole text is compared, so a value
// added with some default would show up as a difference.
TEST_F(UsbModeTest, RebootValuesTheDriverLacksAreNotWritten) {
    UsbModePage* page = Open(UsbKey("\"Host\"", false));
    ASSERT_EQ(page->errorShown(), -1);
    TapCentre(page->checkButton(1));
    TapCentre(page->mainButton);
    Pump();
    EXPECT_EQ(Registry(), UsbKey("\"MassStorage\"", false));
    EXPECT_EQ(platform::ReadHostEvents(), std::vector<std::string>({"event UsbSwitch_Evt set"}));

    // Only one of them: that one goes back, the other stays absent.
    while (GetPageCount() > 0) PopPage();
    Pump();
    // The delay of 7 differs from the one UsbKey writes, so finding it again shows that the stored
    // value was kept and not replaced by a fixed one.
    const std::string onlyDelay = UsbKey("\"MassStorage\"", false) + "RebootDelay=dword:00000007\n";
    page = Open(onlyDelay);
    TapCentre(page->checkButton(0));
    TapCentre(page->mainButton);
    Pump();
    EXPECT_EQ(Registry(), UsbKey("\"Host\"", false) + "RebootDelay=dword:00000007\n");
}

// Each fault shows its box over the hidden page; closing the box closes
// the page and leaves the pages under it.
TEST_F(UsbModeTest, FaultsShowTheirBoxAndCloseThePage) {
    const std::string longMode = "\"" + std::string(80, 'M') + "\"";  // 162 bytes with its zero
    // The cases follow the page's steps: finding the key gives error 0, reading the mode 1,
    // reading the event's name 2, opening the event 3 and writing 4. An empty SystemEvent passes
    // the third step, since the value exists, and fails the fourth, since an empty event name is
    // refused.
    const struct {
        std::string registry;
        bool failWrites;
        int32_t error;
        const char* text;
    } cases[] = {
        {"[HKLM\\Drivers\\Elsewhere]\nUsbMode=\"Host\"\n", false, 0, "Unable USB mode switch"},
        {std::string(kUsbKeyHeader) + "SystemEvent=\"E\"\n", false, 1, "Unsupported USB mode"},
        {UsbKey("dword:00000000", true), false, 1, "Unsupported USB mode"},
        {UsbKey(longMode, true), false, 1, "Unsupported USB mode"},
        {std::string(kUsbKeyHeader) + "UsbMode=\"Host\"\n", false, 2, "Unable get SystemEvent"},
        {std::string(kUsbKeyHeader) + "UsbMode=\"Host\"\nSystemEvent=\"\"\n", false, 3,
         "Create USB mode change Event Fail"},
        {UsbKey("\"Host\"", true), true, 4, "USB mode change Fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::string(" ") + std::to_string(c.error));
        while (GetPageCount() > 0) PopPage();
        Pump();
        // The blocking directory of a write-failure case is removed before the page opens, so the
        // cases do not depend on their order.
        std::filesystem::remove_all(root_.path() / "registry.txt.tmp");
        Page* base = OpenBasePage();
        UsbModePage* page = Open(c.registry);
        if (c.failWrites) {
            // The registry's replacement file cannot be made: every write fails.
            std::filesystem::create_directory(root_.path() / "registry.txt.tmp");
            // The page must open without an error first. The fault then comes from applying the
            // change and not from reading the key.
            ASSERT_EQ(page->errorShown(), -1);
            TapCentre(page->checkButton(1));
            TapCentre(page->mainButton);
            Pump();
            EXPECT_EQ(Registry(), c.registry);
            // No event was logged, so the driver is not signalled when the mode could not be
            // stored.
            EXPECT_TRUE(platform::ReadHostEvents().empty());
        }
        // This part serves both kinds of case: faults found while opening and the one raised by
        // applying.
        EXPECT_EQ(page->errorShown(), c.error);
        const MessageBoxPage* box = Box();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->textLabel, nullptr);
        EXPECT_EQ(box->textLabel->text(), Utf8ToControlText(c.text));
        EXPECT_FALSE(page->IsShown());
        ASSERT_NE(box->buttons[0], nullptr);
        // The box has a single button, so closing it is the one answer on offer.
        EXPECT_EQ(box->buttons[1], nullptr);
        TapCentre(box->buttons[0]);
        Pump();
        // One tap removes two pages, the box and the hidden page below it, and leaves the base
        // page on top.
        EXPECT_EQ(GetPageCount(), 1);
        EXPECT_EQ(GetTopPage(), base);
    }
    std::filesystem::remove_all(root_.path() / "registry.txt.tmp");
}

// The page is made by its menu name with no page under it. Before any tap the current mode and the
// mode read from the registry must be the same.
TEST_F(UsbModeTest, TheMenuOpensThePage) {
    RegisterMenuPages();
    root_.WriteFile("registry.txt", UsbKey("\"MassStorage\"", true));
    Page* page = MakeMenuPage({"UsbModePage", {}, 0, nullptr});
    auto* usb = dynamic_cast<UsbModePage*>(page);
    ASSERT_NE(usb, nullptr);
    usb->Show();
    Pump();
    EXPECT_EQ(usb->currentMode(), UsbModePage::kModeMassStorage);
    EXPECT_EQ(usb->readMode(), UsbModePage::kModeMassStorage);
}

}  // namespace
}  // namespace nav::test
