// The about page: the two five-tap sequences (captions and values counted
// apart, a mismatching tap resetting the count), the reset running only
// after its question is answered and deleting only inside the device root,
// the file check opened from its question, the edition suffixes of the
// version, the registry text of platform 5, and the layout by screen and
// platform.
#include "nav/screens/menu/about_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/warn_db_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/platform/registry.h"
#include "nav/screens/menu/file_check.h"
#include "nav/shell/app_globals.h"
#include "nav/shell/platform_profile.h"
#include "nav/text/text_table.h"
#include "nav/traffic/camera_warner.h"
#include "nav/ui/image_button.h"
#include "nav/ui/message_box.h"
#include "nav/ui/text_label.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace abouttest {

// Size of the menu frame 16 in these tests. On the large screen a frame this wide starting at x =
// 30 ends at 150, before the values at 173, and a height of 36 stays below the row steps of 64 and
// 42, so taps on neighbours stay apart.
constexpr int32_t kRowW = 120;
constexpr int32_t kRowH = 36;

// Saves and restores the platform code around a test.
struct PlatformScope {
    // The member is initialised before the constructor's body runs, so it still gets the old code.
    // The scope has to be opened before the page is built, because the page's layout and texts
    // depend on the platform.
    int32_t saved = gPlatformCode;
    explicit PlatformScope(int32_t code) { gPlatformCode = code; }
    ~PlatformScope() { gPlatformCode = saved; }
};

}  // namespace abouttest

// SetUp prepares just the device root. A test that needs a window calls Screen and then Open,
// while the registry checks can run before any screen exists.
class AboutPageTest : public ToolkitFixture {
protected:
    void SetUp() override {
        gAppRecord.Reset();
        // Device paths and the registry file now resolve inside this test's own temporary
        // directory.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
    }
    void TearDown() override {
        // The registry is there once Screen has run. A test that ended before that has no pages or
        // texts to put away.
        if (registry_ != nullptr) {
            while (GetPageCount() > 0) PopPage();
            ToolkitFixture::TearDown();
            // The texts go after the pages and the toolkit, so nothing on screen is left that
            // could still show them.
            FreeTextTable();
            SetStringArchivePath("");
        }
        gAppRecord.Reset();
        platform::DeviceFs::ClearRoot();
    }

    void Screen(int32_t w, int32_t h) {
        SetUpScreen(w, h);
        std::vector<ArchiveSet> sets = FixtureSets();
        sets[0].frames[16] = SolidFrame(abouttest::kRowW, abouttest::kRowH, FrameColour(16));
        // Released first, so that the old archive's clean-up doesn't run after the new one has
        // been set up.
        archive_.reset();
        archive_ = std::make_unique<ScopedArchive>(sets);
        gMenuImageSet = OpenImageSet("MENU");
        gCommonImageSet = OpenImageSet("COMMON");
        (new Widget(nullptr, 0, 0, w, h, true))->Show();
        Pump();

        cardbuilder::StringArcLanguage en;
        en.code = "en";
        en.region = "gb";
        // The list is sized to one more than the highest index written below, 202, and the entries
        // in between stay empty. The same goes for the 32 entries of the other list, whose last
        // index is 31.
        en.resident[0].resize(203);
        en.resident[0][45] = "Map";
        en.resident[0][60] = "OK";
        en.resident[0][61] = "Cancel";
        en.resident[0][99] = "Device";
        en.resident[0][100] = "Version";
        en.resident[0][160] = "Cameras";
        en.resident[0][163] = "Camera data without version";
        en.resident[0][169] = "No camera data";
        en.resident[0][202] = "Distributor";
        en.resident[3].resize(32);
        en.resident[3][28] = "Check the data files?";
        en.resident[3][31] = "Reset the GPS and user data?";
        root_.WriteFile("texts/string.arc", cardbuilder::BuildStringArc({en}));
        // The device path with backslashes names the file just written under the root. The file
        // and the path both have to be in place before the language is chosen on the next line.
        SetStringArchivePath("\\texts\\string.arc");
        SetUiLanguage(0);
    }

    AboutPage* Open() {
        // The page is not deleted by the test. It goes through Destroy or PopPage, or with the
        // clean-up in TearDown.
        auto* page = new AboutPage(nullptr);
        page->Show();
        Pump();
        return page;
    }

    // Answers the open question with its first (yes) or second button.
    void Answer(AboutPage* page, bool yes) {
        ASSERT_NE(page->question(), nullptr);
        // Button 0 is yes and button 1 is no. The Pump afterwards lets the answer take effect
        // before the test looks at the page.
        page->question()->Close(yes ? 0 : 1);
        Pump();
    }

    // The tap goes through real screen coordinates, so it reaches the caption only while the page
    // is shown and nothing covers it.
    void TapCaption(AboutPage* page, int32_t row) {
        const ImageButton* b = page->caption(row);
        Tap(b->x() + b->width() / 2, b->y() + b->height() / 2);
    }
    void TapValue(AboutPage* page, int32_t row) {
        const TextLabel* v = page->value(row);
        Tap(v->x() + 20, v->y() + v->height() / 2);
    }

    TempDir root_;
};

TEST_F(AboutPageTest, TapSequencesCountApart) {
    Screen(800, 480);
    // Each tap has its expected count for both sequences. Captions must go 0, 1, 2, 1, 2 and
    // values 2, 1, 0, 1, 0, and the fifth right tap asks and puts the count back to 0. In the
    // second case the third tap hits row 0 instead of 2: the count drops to 0, that tap isn't
    // taken as a new start, and the rows 1 and 2 after it can't start one either.
    const struct Case {
        const char* name;
        std::vector<std::pair<char, int32_t>> taps;  // 'c' caption row, 'v' value row
        std::vector<int32_t> resetCounts;             // after each tap
        std::vector<int32_t> checkCounts;
        int resetQuestionAt;  // tap index that asks, -1 none
        int checkQuestionAt;
    } cases[] = {
        {"reset sequence, then a sixth tap starts a count of 1",
         {{'c', 0}, {'c', 1}, {'c', 2}, {'c', 1}, {'c', 2}, {'c', 0}},
         {1, 2, 3, 4, 0, 1}, {0, 0, 0, 0, 0, 0}, 4, -1},
        {"a mismatching third tap resets and starts nothing",
         {{'c', 0}, {'c', 1}, {'c', 0}, {'c', 1}, {'c', 2}, {'c', 1}, {'c', 2}},
         {1, 2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, -1, -1},
        {"value sequence",
         {{'v', 2}, {'v', 1}, {'v', 0}, {'v', 1}, {'v', 0}},
         {0, 0, 0, 0, 0}, {1, 2, 3, 4, 0}, -1, 4},
        {"interleaved caption and value taps each complete",
         {{'c', 0}, {'v', 2}, {'c', 1}, {'v', 1}, {'c', 2}, {'v', 0}, {'c', 1}, {'v', 1}, {'c', 2}},
         {1, 1, 2, 2, 3, 3, 4, 4, 0}, {0, 1, 1, 2, 2, 3, 3, 4, 4}, 8, -1},
        {"a value tap on a caption row is not a caption tap",
         {{'c', 0}, {'v', 1}, {'c', 2}},
         {1, 1, 0}, {0, 0, 0}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new page, so both counts start at 0.
        AboutPage* page = Open();
        for (size_t i = 0; i < c.taps.size(); ++i) {
            SCOPED_TRACE(i);
            const bool hadQuestion = page->question() != nullptr;
            if (c.taps[i].first == 'c') {
                TapCaption(page, c.taps[i].second);
            } else {
                TapValue(page, c.taps[i].second);
            }
            EXPECT_EQ(page->resetCount(), c.resetCounts[i]);
            EXPECT_EQ(page->checkCount(), c.checkCounts[i]);
            // True for the one tap that brought the question up, and not for later taps.
            const bool asked = !hadQuestion && page->question() != nullptr;
            EXPECT_EQ(asked, static_cast<int>(i) == c.resetQuestionAt || static_cast<int>(i) == c.checkQuestionAt);
            if (asked) {
                // The question stands over the hidden page; the next taps of
                // the table go to the page's handlers directly.
                EXPECT_FALSE(page->IsShown());
                // Answering no brings the page back, so the remaining taps of the case have
                // something to hit, and no reset may have run by the end.
                Answer(page, false);
                EXPECT_TRUE(page->IsShown());
            }
        }
        EXPECT_EQ(page->resetsRun(), 0);
        while (GetPageCount() > 0) PopPage();
        // Lets the closed page go completely before the next case opens another.
        Pump();
    }
}

// The reset wipes settings and user data: it runs only on "yes", and its
// deletions stay inside the device root.
TEST_F(AboutPageTest, ResetRunsOnlyAfterTheQuestion) {
    abouttest::PlatformScope platform5(5);
    Screen(800, 480);
    // A second directory next to the device root. The link made below leads from inside the root
    // to the file in here, so a deletion that followed the link would destroy it.
    TempDir outside;
    const std::filesystem::path victim = outside.WriteFile("gpspara1.bin", "keep me");
    root_.WriteFile("ResidentFlash/gpspara0.bin", "a");
    root_.WriteFile("ResidentFlash/save/pos", "p");
    root_.WriteFile("Windows/gpspara3.bin", "w");
    std::filesystem::create_symlink(victim, root_ / "ResidentFlash" / "gpspara1.bin");
    // These three must be gone after a yes. The link is left out of the list, because what matters
    // there is its target, which is checked separately.
    const std::vector<std::filesystem::path> inside = {root_ / "ResidentFlash/gpspara0.bin",
                                                       root_ / "ResidentFlash/save/pos",
                                                       root_ / "Windows/gpspara3.bin"};

    AboutPage* page = Open();
    auto sequence = [&] {
        for (int32_t row : {0, 1, 2, 1, 2}) TapCaption(page, row);
    };
    sequence();
    ASSERT_NE(page->question(), nullptr);
    // The question alone must not delete anything, and neither may a no, so the files are checked
    // after each step.
    for (const auto& f : inside) EXPECT_TRUE(std::filesystem::exists(f)) << f;
    Answer(page, false);
    EXPECT_EQ(page->resetsRun(), 0);
    for (const auto& f : inside) EXPECT_TRUE(std::filesystem::exists(f)) << f;

    // The fifth tap put the count back to 0, so the same page accepts the whole sequence a second
    // time.
    sequence();
    Answer(page, true);
    EXPECT_EQ(page->resetsRun(), 1);
    for (const auto& f : inside) EXPECT_FALSE(std::filesystem::exists(f)) << f;
    EXPECT_TRUE(std::filesystem::exists(victim));
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(AboutPageTest, FileCheckQuestionOpensTheCheckAndComesBack) {
    Screen(800, 480);
    AboutPage* page = Open();
    // The sequence on the values, which asks for the file check instead of the reset.
    for (int32_t row : {2, 1, 0, 1, 0}) TapValue(page, row);
    Answer(page, true);
    // The check may already have put its result box over itself.
    FileCheckPage* check = nullptr;
    // The whole page stack is searched, since the check is not on top once its result box has
    // opened.
    for (int i = 0; i < GetPageCount() && check == nullptr; ++i) check = dynamic_cast<FileCheckPage*>(GetPageAt(i));
    ASSERT_NE(check, nullptr);
    EXPECT_FALSE(page->IsShown());
    // The record names no files here: the check fails at once.
    ASSERT_TRUE(WaitUntil([&] {
        // The result box appears through the message loop, so each try has to pump before it
        // looks.
        Pump();
        return check->resultBox() != nullptr;
    }));
    check->resultBox()->Close(0);
    Pump();
    // Closing the result box ends the check as well, and the about page is on top again without
    // any further step.
    EXPECT_EQ(GetTopPage(), page);
    EXPECT_TRUE(page->IsShown());
}

// The page goes while its question stands (everything closed at once):
// answering the box afterwards must not reach the page.
TEST_F(AboutPageTest, QuestionOutlivingThePage) {
    Screen(800, 480);
    AboutPage* page = Open();
    for (int32_t row : {0, 1, 2, 1, 2}) TapCaption(page, row);
    // The box is fetched while the page still exists, because it can't be asked for through the
    // page after Destroy.
    MessageBoxPage* box = page->question();
    ASSERT_NE(box, nullptr);
    page->Destroy();
    Pump();
    ASSERT_EQ(GetTopPage(), box);
    // This is the yes, the answer that would start the reset. With the page gone it may only close
    // the box, so no page is left at the end.
    box->Close(0);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
}

TEST(AboutVersion, EditionSuffixes) {
    const struct {
        int32_t platform;
        // The flags have an order. Without truck the other three have no effect. With it, caravan
        // replaces the word TRUCK and hides the other two, qumar also replaces it and hides
        // zevrik, and zevrik alone is added after TRUCK.
        uint8_t truck, caravan, qumar, zevrik;
        const char* text;
    } cases[] = {
        {2, 0, 1, 1, 1, "2.0.2.25 CE"},
        {2, 1, 0, 0, 0, "2.0.2.25 TRUCK CE"},
        {2, 1, 1, 1, 1, "2.0.2.25 CARAVAN CE"},
        {2, 1, 0, 1, 1, "2.0.2.25 Qumar CE"},
        {2, 1, 0, 0, 1, "2.0.2.25 TRUCK Zevrik CE"},
        {3, 0, 0, 0, 0, "2.0.2.25 OXU CE"},
        {8, 1, 0, 0, 1, "2.0.2.25 OXU TRUCK Zevrik CE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        abouttest::PlatformScope scope(c.platform);
        // Clears the bytes of the previous case, so each row of the table starts from the same
        // record.
        gAppRecord.Reset();
        // The features are set by their byte position in the record, so the table's four columns
        // go to 434, 439, 435 and 438 in that order.
        gAppRecord.SetFeatureByte(434, c.truck);
        gAppRecord.SetFeatureByte(439, c.caravan);
        gAppRecord.SetFeatureByte(435, c.qumar);
        gAppRecord.SetFeatureByte(438, c.zevrik);
        EXPECT_EQ(AboutVersionText(), c.text);
    }
    gAppRecord.Reset();
}

TEST_F(AboutPageTest, RegistryVersionTextOfPlatform5) {
    using platform::RegRoot;
    const struct {
        const char* name;
        const char* nation;  // null: value absent
        const char* ver;
        // Kept in 64 bits so that -1 can mean a missing value while 0xFFFFFFFF is still a valid
        // one. The text shows the upper and the lower 16 bits as two numbers: 0x00030007 gives 3.7
        // and 0x10000 gives 1.0.
        int64_t boot;        // -1: absent
        const char* text;
    } cases[] = {
        {"all values", "DE", "1.2", 0x00030007, "DE_1.2-3.7"},
        {"nothing there", nullptr, nullptr, -1, " _ -0.0"},
        {"nine nation units fit, ten do not", "ABCDEFGHI", "v", 1, "ABCDEFGHI_v-0.1"},
        {"a nation too long", "ABCDEFGHIJ", "v", 0x10000, " _v-1.0"},
        {"nineteen ver units fit", "X", "0123456789012345678", 0, "X_0123456789012345678-0.0"},
        {"a ver too long", "X", "01234567890123456789", 0, "X_ -0.0"},
        {"non-ASCII text counts UTF-16 units", "\xC3\xA9\xC3\xA9\xC3\xA9", "", 0xFFFFFFFF,
         "\xC3\xA9\xC3\xA9\xC3\xA9_-65535.65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The registry is kept in this file, so removing it clears the values of the case before.
        // A null in the table then really means that the value is absent.
        std::filesystem::remove(root_ / "registry.txt");
        if (c.nation) {
            ASSERT_TRUE(platform::RegSetString(RegRoot::kLocalMachine, "version", "nation", c.nation));
        }
        if (c.ver) {
            ASSERT_TRUE(platform::RegSetString(RegRoot::kLocalMachine, "version", "ver", c.ver));
        }
        if (c.boot >= 0) {
            ASSERT_TRUE(platform::RegSetDword(RegRoot::kLocalMachine, "version", "BootVer",
                                              static_cast<uint32_t>(c.boot)));
        }
        // A missing text or one that is too long becomes a single blank and is not cut to fit. The
        // limits are 9 units for nation and 19 for ver, and a missing BootVer counts as 0.0.
        EXPECT_EQ(AboutRegistryVersionText(), c.text);
    }

    // On the page: the device name with the registry text.
    abouttest::PlatformScope platform5(5);
    Screen(800, 480);
    gAppRecord.displayName = "Unit";
    std::filesystem::remove(root_ / "registry.txt");
    // Only nation is written, so the row on the page shows a blank for ver and 0.0 for the boot
    // version.
    ASSERT_TRUE(platform::RegSetString(RegRoot::kLocalMachine, "version", "nation", "FR"));
    AboutPage* page = Open();
    EXPECT_EQ(page->valueText(0), "Unit(FR_ -0.0)");
    // Platform 5 adds nothing in front of CE, and no edition was switched on for this test.
    EXPECT_EQ(page->valueText(1), "2.0.2.25 CE");
}

TEST(AboutLayout, OffsetsByScreenAndPlatform) {
    const struct {
        int32_t w, h, platform;
        // The platform changes just the top offset, and of these sizes only at 480 by 272: 14 for
        // platform 2, but 3 for 9, 11 and 12.
        int32_t top, step, captionX, valueX, valueH;
    } cases[] = {
        {800, 480, 2, 50, 64, 30, 173, 30},  {800, 480, 12, 50, 64, 30, 173, 30},
        {480, 272, 2, 14, 42, 10, 103, 18},  {480, 272, 9, 3, 42, 10, 103, 18},
        {480, 272, 11, 3, 42, 10, 103, 18},  {480, 272, 12, 3, 42, 10, 103, 18},
        {320, 240, 12, 0, 42, 10, 103, 18},  {480, 234, 2, 0, 42, 10, 103, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " platform " << c.platform);
        const AboutLayout l = AboutLayoutFor(c.w, c.h, c.platform);
        EXPECT_EQ(l.top, c.top);
        EXPECT_EQ(l.rowStep, c.step);
        EXPECT_EQ(l.captionX, c.captionX);
        EXPECT_EQ(l.valueX, c.valueX);
        EXPECT_EQ(l.valueHeight, c.valueH);
        // Rows start 11 below the top offset. On the large screen row 2 is at 50 + 11 + 2 * 64 =
        // 189, and at 480 by 272 on platform 2 it is at 14 + 11 + 2 * 42 = 109.
        EXPECT_EQ(l.RowTop(2), c.top + 11 + 2 * c.step);
    }

    // The lines are 65 apart on the large screen and 42 on the small ones. Platforms 11 and 12
    // have a fifth line for their extra row. For platform 9 on the large screen and 11 on the
    // middle one, the first line is 11 higher than for platform 2.
    const struct {
        int32_t w, h, platform;
        std::vector<int32_t> ys;
        int32_t dash;
    } separators[] = {
        {800, 480, 2, {114, 179, 244, 309}, 10},
        {800, 480, 12, {114, 179, 244, 309, 374}, 10},
        {800, 480, 9, {103, 168, 233, 298}, 10},
        {480, 272, 2, {61, 103, 145, 187}, 2},
        {480, 272, 11, {50, 92, 134, 176, 218}, 2},
        {320, 240, 2, {47, 89, 131, 173}, 2},
    };
    for (const auto& s : separators) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " platform " << s.platform);
        const AboutSeparators got = AboutSeparatorsFor(s.w, s.h, s.platform);
        // The array has a fixed size and count says how many entries are in use. Comparing just
        // that part also checks the number of lines.
        EXPECT_EQ(std::vector<int32_t>(got.y.begin(), got.y.begin() + got.count), s.ys);
        EXPECT_EQ(got.dashLength, s.dash);
    }
}

// The distributor row of platforms 9, 11 and 12 on the 272-line screen,
// and the separators painted where the table says.
// The camera row follows the program's warner: no warner or no warn.db,
// warn.db without its companion, and the companion's version once loaded.
TEST_F(AboutPageTest, CameraRowShowsTheDataVersionOrWhyThereIsNone) {
    Screen(800, 480);
    // The first text below is the one for a missing warner, so an earlier test must not have left
    // one behind.
    ASSERT_EQ(pgCameraWarner, nullptr);
    EXPECT_EQ(AboutCameraDataText(), "No camera data");
    cardbuilder::LayoutOptions options;
    options.version = "2026.12";
    std::string error;
    const std::vector<std::string> lines = cardbuilder::WarnDbLines({{4200000, 150000, 1, 0, 9, 1, 50}});
    // The data is written once. The three cases below then move the files in and out of place
    // instead of writing them again.
    ASSERT_TRUE(cardbuilder::WriteWarnDb(root_.path() / "warn.db", lines, options, &error)) << error;
    struct Case {
        bool database, companion;
        const char* want;
    };
    for (const Case c : {Case{false, false, "No camera data"}, Case{true, false, "Camera data without version"},
                         Case{true, true, "2026.12"}}) {
        SCOPED_TRACE(c.want);
        const std::filesystem::path hidden = root_.path() / "hidden";
        std::filesystem::create_directories(hidden);
        for (const auto& [name, keep] : {std::pair{"warn.db", c.database}, std::pair{"warn.inf", c.companion}}) {
            // A file the case wants goes from the hidden directory to the root, and one it doesn't
            // want goes the other way. If the source isn't there, the file is already in the right
            // place, as with warn.inf in the second case.
            const auto [from, to] = keep ? std::pair{hidden / name, root_.path() / name}
                                         : std::pair{root_.path() / name, hidden / name};
            if (std::filesystem::exists(from)) std::filesystem::rename(from, to);
        }
        CameraWarner warner;
        // Start returns 0 even without a database, so the first case gets this far too and shows
        // the missing data on the page.
        ASSERT_EQ(warner.Start("\\warn.db", "\\warn.inf", nullptr), 0);
        // Waits until the data has been looked at, because a page opened earlier could show the
        // wrong text. Both assertions come before the global is set, so stopping at one of them
        // leaves no pointer to a warner that is gone.
        ASSERT_TRUE(warner.WaitUntilEvaluated(60000));
        pgCameraWarner = &warner;
        AboutPage* page = Open();
        EXPECT_EQ(page->valueText(3), c.want);
        // The page goes and the global is cleared before the warner ends with this pass of the
        // loop.
        page->Destroy();
        Pump();
        pgCameraWarner = nullptr;
    }
}

TEST_F(AboutPageTest, PageRowsOnASmallScreen) {
    // Platform 11 has the fifth row, for the distributor, so all rows up to index 4 must exist.
    abouttest::PlatformScope platform11(11);
    Screen(480, 272);
    AboutPage* page = Open();
    for (int32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(page->caption(k), nullptr);
        EXPECT_EQ(page->caption(k)->x(), 10);
        // The captions are at 14, 56, 98, 140 and 182, and each value is 5 lower than its caption.
        EXPECT_EQ(page->caption(k)->y(), 3 + 11 + 42 * k);
        EXPECT_EQ(page->value(k)->x(), 103);
        EXPECT_EQ(page->value(k)->y(), 3 + 11 + 42 * k + 5);
    }
    EXPECT_EQ(page->valueText(3), "No camera data");
    // The distributor row has no tap handler: taps on it change nothing.
    for (int32_t row : {0, 1}) TapCaption(page, row);
    TapCaption(page, 4);
    // The two taps before it counted to 2. Had row 4 taken part in the sequence, its tap would
    // have been a mismatch and set the count to 0.
    EXPECT_EQ(page->resetCount(), 2);
    // A dash of the separator at y = 3 + 47 lies between two rows.
    EXPECT_EQ(At(11, 50), kBlack565);
    // On this screen a dash is 2 pixels long, here x = 11 and 12, and x = 14 falls into the gap
    // before the next one.
    EXPECT_EQ(At(12, 50), kBlack565);
    EXPECT_NE(At(14, 50), kBlack565);
}

}  // namespace
}  // namespace nav::test
