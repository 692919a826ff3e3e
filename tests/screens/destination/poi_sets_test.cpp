// The set page and the guide set page on the real UI loop over sets written
// into a temporary folder: the name order, which files count as guide sets,
// the 255-set limit, what each choice hands the results page, when the set
// goes onto the map (database extra file, renderer layer) and when it does
// not, message 60 for sets that are absent or will not open, and the render
// thread reading the set's file while another set is chosen.
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nav/cardbuilder/poi_set_writer.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/map_db.h"
#include "nav/mapdb/map_text.h"
#include "nav/mapdb/poi_sets.h"
#include "nav/platform/device_fs.h"
#include "nav/render/map_renderer.h"
#include "nav/screens/destination/poi_results_page.h"
#include "nav/screens/destination/poi_sets_page.h"
#include "nav/screens/route/route_services.h"
#include "nav/test/road_card.h"
#include "nav/test/temp_dir.h"
#include "nav/test/wait.h"
#include "nav/text/text.h"
#include "nav/ui/image_button.h"
#include "nav/ui/list_ctrl.h"
#include "nav/ui/page.h"
#include "nav/ui/page_makers.h"
#include "page_test_fakes.h"
#include "test_styles.h"
#include "toolkit_fixture.h"

namespace nav::test {
namespace {
namespace poisets_test {

// Drives the set page and the guide page over a small road map, a real renderer and a text archive
// built for each test. A choice runs from the page into one of two global set lists, then into
// slot 0 of the database's extra files and the renderer's extra layer, and ends in a results page
// that merely records its arguments. The tests compare these places with one another and with the
// text lines the pages report. Since the lists, services and report sink are process-wide, SetUp
// installs them and TearDown takes them down in an order that never leaves a pointer to a closed
// file.
constexpr const char* kFolder = "\\upidb";

// Opens a token reader: the renderer only keeps it as the layer's key.
class CountingOpener final : public ExtraLayerOpener {
public:
    // The two counts tell a fresh load from a choice that left the layer alone: choosing the
    // loaded set again must leave opened at 1 and closed at 0.
    PoiTileReader* Open(MapDb&) override {
        ++opened;
        // A non-null address is enough for a handle. An int lies there, so nothing may read
        // through it as a tile reader; ExtraLayerReader only compares it with null. Each call
        // returns the same address, so two loads differ in the counts and not in the handle.
        return reinterpret_cast<PoiTileReader*>(&token);
    }
    void Close(PoiTileReader*) override { ++closed; }
    int opened = 0;
    int closed = 0;
    int token = 0;
};

// Draws the extra layer on the render thread: while a layer is loaded it
// reads the database's extra file through, and notes a layer whose file is
// not open. Each frame counts as entered before it reads.
class ExtraLayerReader final : public MapOverlayPainter {
public:
    explicit ExtraLayerReader(MapDb* db) : db_(db) {}
    // Runs on the render thread while the test thread swaps sets, which is why the results are
    // atomics and entered_ sits behind the mutex. A frame without an extra reader has no set
    // loaded and therefore makes no demand on the file.
    void Paint(MapFrame& frame, ViewTransform, const MapPoint*, int) override {
        {
            // The lock ends with this block, before the notify and the file reads. The test thread
            // can then wake while this frame is still drawing, which is the overlap the test is
            // after.
            std::lock_guard<std::mutex> lock(mutex_);
            ++entered_;
        }
        cond_.notify_all();
        if (frame.extraReader() == nullptr) return;
        // Fifty passes stretch the frame, so that a choice made on the other thread has a good
        // chance of falling between two reads. The file is fetched anew in each pass, because a
        // swap would show as a missing or closed file.
        for (int pass = 0; pass < 50; ++pass) {
            ContainerFile* file = db_->extraFile(0);
            if (file == nullptr || !file->isOpen()) {
                ++unopened;
                return;
            }
            auto stream = OpenExtraMapStream(db_, 0, 0);
            // A stream that does not open counts neither as a read nor as unopened. That is why
            // the test also asks for reads above 0.
            if (!stream) continue;
            std::array<uint8_t, 16> bytes{};
            // Reads at most 16 bytes, or fewer from a short section: one of 10 bytes gives n = 10,
            // so ReadExactAt is not asked to go past the end.
            const uint64_t n = std::min<uint64_t>(SectionBytesOf(*stream), bytes.size());
            if (ReadExactAt(*stream, 0, bytes.data(), static_cast<size_t>(n))) ++reads;
        }
    }
    // entered_ only grows, so the wait also succeeds when the frame came in before it began. After
    // kWaitTimeout it returns false, and a render thread that does not draw fails the test instead
    // of hanging it.
    bool WaitEntered(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, kWaitTimeout, [&] { return entered_ >= n; });
    }

    std::atomic<int> reads{0};
    std::atomic<int> unopened{0};

private:
    // Not owned: it points into the fixture's map, which outlives a painter that is local to a
    // test.
    MapDb* db_;
    std::mutex mutex_;
    std::condition_variable cond_;
    int entered_ = 0;
};

// One opening of the results page, copied out of the PageRequest by the page maker in SetUp.
// setName and binding keep their defaults when the request carries no PoiResultsRequest.
struct ResultsCall {
    std::vector<int32_t> args;
    std::string setName;
    ResultBinding binding;
};

// Does nothing when called; only its address matters, which must reach the results page unchanged.
void Bound(void*, const char*, void*, intptr_t) {}

// The helpers pump the user-interface loop after each action, so that page changes have settled
// before a test looks at them. Page pointers they return hold only until that page is closed,
// which is why tests open a new page after closing one.
class PoiSetsTest : public ToolkitFixture {
protected:
    void SetUp() override {
        SetUpScreen(800, 480);
        // The root has to be set before device paths are used: kFolder is such a path and must
        // resolve to the same directory that Folder() names on the host, or the pages would look
        // past the files the tests write.
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        std::filesystem::create_directories(Folder());
        cardbuilder::StringArcLanguage en = TestLanguage("m");
        // Texts sit at the positions the pages ask for: text 93 of group 0 is the set page's
        // title, and text 16 of group 2 further down is the guide page's.
        en.resident[0][93] = "Sets";
        en.resident[3].resize(70);
        // Each message reads as its own index, so entry 60 is "m60" and a box shows which message
        // it was given. Seventy entries keep index 60 in range.
        for (size_t i = 0; i < en.resident[3].size(); ++i) en.resident[3][i] = "m" + std::to_string(i);
        en.resident[2].resize(20);
        en.resident[2][16] = "Guides";
        // The guide page's button texts start at entry 1 of this group: button 0 shows "Map guide"
        // and button 2 shows entry 3, "Europe guide".
        en.demand[7] = {"", "Map guide", "UK guide", "Europe guide"};
        InstallStringArc(root_, en);
        SetPoiSetFolder(kFolder);

        cardbuilder::RoadMapWriter w({}, {});
        AddJunctionTiles(&w);
        ASSERT_TRUE(map_.OpenWritten(w));
        auto drawer = std::make_unique<RecordingDrawer>(&drawLog_);
        MapRenderer::Options o;
        o.width = 120;
        o.height = 80;
        o.ppmX = o.ppmY = 2952.7559;
        ASSERT_EQ(renderer_.Init(o, std::make_unique<TestStyles>(), &map_.db(), std::move(drawer)), 0);
        // Must be in place before a page loads the extra layer, or that load would not be counted.
        renderer_.SetExtraLayerOpener(&opener_);

        // The route services carry the database and the renderer to the pages, so both are
        // registered before a set can be chosen.
        RoutePageServices s;
        s.db = &map_.db();
        s.renderer = &renderer_;
        SetRoutePageServices(s);
        ResetPageMakers();
        // Records the request and returns a bare page that CloseTop can take away again. Only the
        // first argCount entries of args are copied, so the length of the recorded vector also
        // shows how many arguments were passed.
        SetPageMakerFor("PoiResultsPage", [this](const PageRequest& request) -> Page* {
            ResultsCall call;
            call.args.assign(request.args.begin(), request.args.begin() + request.argCount);
            if (const auto* d = std::any_cast<PoiResultsRequest>(&request.data)) {
                call.setName = Utf16ToUtf8String(d->setName);
                call.binding = d->binding;
            }
            results_.push_back(call);
            return new Page(nullptr, true, true);
        });
        // The sink captures this fixture, so it must not stay installed after the test; the one it
        // replaces is kept for TearDown to put back.
        previousSink_ = SetPageReportSink([this](std::string_view line) { lines_.emplace_back(line); });
    }
    // The order matters: pages go first, while the services, lists and texts they use still exist.
    // The renderer and the database then let go of the set before the lists that hold its file are
    // freed.
    void TearDown() override {
        while (GetPageCount() > 0) PopPage();
        Pump();
        // The program keeps its sets open; each test starts without.
        renderer_.DropExtraLayer(static_cast<int32_t>(kMaxPoiSets), kUserSetLayer);
        // Slot 0 would otherwise go on naming a file that the lists below close.
        map_.db().SetExtraFile(nullptr, 0);
        UserPoiSets().Free();
        GuidePoiSets().Free();
        SetPageReportSink(previousSink_);
        ResetPageMakers();
        SetRoutePageServices(RoutePageServices{});
        SetPoiSetFolder("");
        ToolkitFixture::TearDown();
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }

    std::filesystem::path Folder() const { return root_.path() / "upidb"; }
    void WriteSets(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            std::string error;
            // A failed ASSERT leaves this helper only, not the calling test, which goes on with
            // fewer files and is still marked as failed.
            ASSERT_TRUE(cardbuilder::WritePoiSet(Folder(), name, cardbuilder::PoiSetIconForName(name), &error))
                << error;
        }
    }

    PoiSetsPage* OpenSets() {
        auto* page = new PoiSetsPage(nullptr);
        page->Show();
        Pump();
        return page;
    }
    // The pick and the three parts of the binding are handed through the guide page; the button
    // test checks that they arrive in results_.
    GuideSetsPage* OpenGuides(uint8_t pick = 0, const ResultBinding& binding = {}) {
        auto* page = new GuideSetsPage(nullptr, pick, binding.user, binding.callback, binding.extra);
        page->Show();
        Pump();
        return page;
    }
    std::vector<std::string> Rows(const PoiSetsPage* page) {
        std::vector<std::string> out;
        for (int32_t r = 0; r < page->RowCount(); ++r) out.push_back(page->RowName(r));
        return out;
    }
    // Compares the names exactly, letter case included. An absent name gives -1, which Choose
    // turns into a failure before it touches the selection.
    int32_t RowOf(const PoiSetsPage* page, const std::string& name) {
        for (int32_t r = 0; r < page->RowCount(); ++r) {
            if (page->RowName(r) == name) return r;
        }
        return -1;
    }
    // Sets the selection and calls OnSelect directly instead of sending a click. On return the
    // results page or the message box is on top and still has to be closed with CloseTop.
    void Choose(PoiSetsPage* page, const std::string& name) {
        const int32_t row = RowOf(page, name);
        ASSERT_GE(row, 0) << name;
        page->list->SetSelection(row);
        page->OnSelect();
        Pump();
    }
    // Closes the page on top (the results page or a box).
    void CloseTop() {
        PopPage();
        Pump();
    }
    // A set that fails to open reports no such line, while choosing the loaded set again does
    // report one. The number of lines is therefore the number of choices that got their set.
    std::vector<std::string> Opened() const { return LinesStartingWith(lines_, "poiset open="); }
    // Tells which of the two lists the layer came from. Whether a layer is loaded is a separate
    // question, answered by LayerLoaded.
    int8_t LayerKind() { return renderer_.frame()->extraSelector(); }
    bool LayerLoaded() { return renderer_.frame()->extraReader() != nullptr; }

    TempDir root_;
    // Declared ahead of renderer_ and so destroyed after it, because the renderer keeps a pointer
    // to this map's database. The same holds for drawLog_, which the drawer writes to.
    OpenRoadMap map_;
    std::vector<std::string> drawLog_;
    MapRenderer renderer_;
    CountingOpener opener_;
    std::vector<ResultsCall> results_;
    std::vector<std::string> lines_;
    PageReportSink previousSink_;
};

// The expected order holds indices into names, not ranks: for beta, Alpha, alpha2 the result {1,
// 2, 0} puts names[1] first, then names[2], then names[0].
TEST(PoiSetsSort, CaseInsensitiveAndStable) {
    struct Case {
        std::vector<std::string_view> names;
        std::vector<int32_t> order;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{"beta", "Alpha", "alpha2"}, {1, 2, 0}},
        // Equal without case: folder order kept.
        {{"b", "A", "a", "B"}, {1, 2, 0, 3}},
        {{"Zed", "ab", "AA", "a"}, {3, 2, 1, 0}},
        // By code point after folding: letters beyond ASCII after z.
        {{"\xC3\x84rger", "\xC3\xA4ra", "z"}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        // The last case needs folding beyond ASCII: Ärger and ära agree in their first two letters
        // once folded, then a comes before g, which puts index 1 ahead of index 0, with z before
        // both.
        EXPECT_EQ(PoiSetsPage::SortNames(c.names), c.order) << testing::PrintToString(c.names);
    }
}

TEST_F(PoiSetsTest, UserSetsListInNameOrderWithTheirIcons) {
    WriteSets({"beta", "Alpha", "alpha2"});
    PoiSetsPage* page = OpenSets();
    EXPECT_EQ(Rows(page), (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
    EXPECT_EQ(LinesStartingWith(lines_, "poiset list="), std::vector<std::string>{"poiset list=\"Alpha|alpha2|beta\""});
    // Each row's value is its set, whose icon the list draws.
    EXPECT_EQ(page->list->iconSource, &UserPoiSets());
    for (int32_t r = 0; r < page->RowCount(); ++r) {
        // Goes through RowValue because rows are sorted by name; a row number must not be taken
        // for an index into the set list.
        const int32_t set = page->RowValue(r);
        EXPECT_EQ(std::string(UserPoiSets().name(set)), page->RowName(r));
        EXPECT_EQ(UserPoiSets().icon(set).present, 1) << r;
    }
    // Three rows are numbered 0 to 2, so row 3 is the first one outside and yields -1 instead of a
    // set.
    EXPECT_EQ(page->RowValue(3), -1);
    EXPECT_EQ(Utf16ToUtf8String(page->titleLabel->text()), "Sets");
    // Gone with the page: names and icons, not the list itself.
    page->list->closeButton->FireEvent("clicked", nullptr);
    Pump();
    EXPECT_EQ(GetPageCount(), 0);
    // Only the names go with the page. A set that was opened stays open past this point, which the
    // tests on the map layer rely on.
    EXPECT_EQ(UserPoiSets().count(), 0);
}

// Letter case does not matter for a guide set's name, but a longer or shorter name is a different
// one: Halvek_UK2 and Brisel both list as user sets.
TEST_F(PoiSetsTest, GuideSetFilesNeverListAsUserSets) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {{"Halvek_UK", "Brisel_EU"}, {}},
        {{"halvek_uk", "BRISEL_eu", "beta"}, {"beta"}},
        {{"Halvek_UK2", "Brisel"}, {"Brisel", "Halvek_UK2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.files));
        // Without emptying the folder, beta from the second case would still be listed in the
        // third.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        WriteSets(c.files);
        PoiSetsPage* page = OpenSets();
        EXPECT_EQ(Rows(page), c.rows);
        CloseTop();
    }
}

TEST_F(PoiSetsTest, TheListStopsAt255Sets) {
    // Two files more than the list takes. They have no content, so the test also shows that a file
    // is listed without being a readable container. Counting from 1000 gives all names the same
    // length, s1000 to s1256.
    for (int i = 0; i < 257; ++i) root_.WriteFile("upidb/s" + std::to_string(1000 + i) + ".upi", "");
    PoiSetsPage* page = OpenSets();
    EXPECT_EQ(page->RowCount(), 255);
    EXPECT_EQ(UserPoiSets().count(), 255);
    // Every row still names a listed set.
    for (int32_t r = 0; r < page->RowCount(); ++r) EXPECT_LT(page->RowValue(r), 255);
}

TEST_F(PoiSetsTest, AChosenSetGoesOnTheMapAndOpensItsResults) {
    WriteSets({"beta", "Alpha"});
    PoiSetsPage* page = OpenSets();
    Choose(page, "beta");
    ASSERT_EQ(results_.size(), 1u);
    // The first argument is the mode of the results page, 1 for a user set where the guide page
    // passes 6 or 7. The second is the pick, 0 here.
    EXPECT_EQ(results_[0].args, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(results_[0].setName, "beta");
    EXPECT_TRUE(results_[0].binding.empty());
    EXPECT_FALSE(page->IsShown());
    // Kept for the comparisons below: together with the opener's counts, an unchanged pointer
    // shows that the file was not closed and opened again.
    ContainerFile* beta = UserPoiSets().openSet();
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(map_.db().extraFile(0), beta);
    EXPECT_TRUE(LayerLoaded());
    EXPECT_EQ(LayerKind(), kUserSetLayer);
    EXPECT_EQ(Opened(), std::vector<std::string>{"poiset open=\"beta\" kind=0 attached=1"});
    CloseTop();
    EXPECT_TRUE(page->IsShown());

    // The same set again, also from a page that scanned the folder anew.
    CloseTop();
    // The new page scans the folder again, and its entry for beta has to be matched with the file
    // that is already open, or the map would lose it.
    page = OpenSets();
    Choose(page, "beta");
    EXPECT_EQ(results_.size(), 2u);
    EXPECT_EQ(UserPoiSets().openSet(), beta);
    EXPECT_EQ(map_.db().extraFile(0), beta);
    EXPECT_EQ(opener_.opened, 1);
    EXPECT_EQ(opener_.closed, 0);
    // attached=0 says the set was already on the map: the results page opened, but the layer was
    // not loaded a second time.
    EXPECT_EQ(Opened().back(), "poiset open=\"beta\" kind=0 attached=0");
    CloseTop();

    // Another set replaces it on the map.
    Choose(page, "Alpha");
    EXPECT_EQ(map_.db().extraFile(0), UserPoiSets().openSet());
    EXPECT_EQ(std::string(UserPoiSets().name(UserPoiSets().currentIndex())), "Alpha");
    // Two loads and one close leave exactly one layer loaded, the one for Alpha.
    EXPECT_EQ(opener_.opened, 2);
    EXPECT_EQ(opener_.closed, 1);
    EXPECT_EQ(Opened().back(), "poiset open=\"Alpha\" kind=0 attached=1");
}

TEST_F(PoiSetsTest, ASetThatDoesNotOpenLeavesTheMapOffTheClosedSet) {
    WriteSets({"good"});
    // Gets a row like any other file; the failure comes only when it is chosen and opened.
    root_.WriteFile("upidb/broken.upi", "not a container");
    PoiSetsPage* page = OpenSets();
    Choose(page, "good");
    CloseTop();
    ASSERT_TRUE(LayerLoaded());

    Choose(page, "broken");
    EXPECT_EQ(TopMessage(), kPoiSetMissingMessage);
    EXPECT_EQ(results_.size(), 1u);
    // The list closed "good": neither the database nor the layer reads it.
    EXPECT_EQ(UserPoiSets().openSet(), nullptr);
    EXPECT_EQ(map_.db().extraFile(0), nullptr);
    EXPECT_FALSE(LayerLoaded());
    EXPECT_EQ(opener_.closed, 1);
    // Still the single line from choosing good, since the failed open adds none.
    EXPECT_EQ(Opened().size(), 1u);
    EXPECT_FALSE(page->IsShown());
    CloseTop();
    EXPECT_TRUE(page->IsShown());

    // The good set goes back on afterwards.
    Choose(page, "good");
    EXPECT_EQ(map_.db().extraFile(0), UserPoiSets().openSet());
    EXPECT_TRUE(LayerLoaded());
}

TEST_F(PoiSetsTest, GuidePageButtonsOpenTheirModes) {
    WriteSets({"Halvek_UK", "brisel_eu", "mine"});
    int user = 0;
    // Three recognisable values to be compared on arrival: the address of a local, the address of
    // Bound and the number 7.
    const ResultBinding binding{&user, &Bound, 7};
    GuideSetsPage* page = OpenGuides(2, binding);
    EXPECT_EQ(Utf16ToUtf8String(page->title()->text()), "Guides");
    EXPECT_EQ(Utf16ToUtf8String(page->button(0)->text()), "Map guide");
    EXPECT_EQ(Utf16ToUtf8String(page->button(2)->text()), "Europe guide");

    // The map guide: mode 6, no scan.
    page->OnButton(GuideSetsPage::kMapGuide);
    Pump();
    // The map guide needs no set file, so the folder is left unread until one of the two guide-set
    // buttons is pressed.
    EXPECT_FALSE(page->scanned());
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0].args, (std::vector<int32_t>{6, 2}));
    EXPECT_EQ(results_[0].binding.extra, 7);
    CloseTop();
    EXPECT_TRUE(page->IsShown());

    struct Case {
        int32_t button;
        std::string display;
        std::string line;
    };
    const std::vector<Case> cases = {
        {GuideSetsPage::kGuideUk, "Halvek UK", "poiset open=\"Halvek_UK\" kind=1 attached=1"},
        // A name differing only in case is the guide set.
        {GuideSetsPage::kGuideEurope, "Brisel Europe", "poiset open=\"brisel_eu\" kind=1 attached=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        page->OnButton(c.button);
        Pump();
        EXPECT_TRUE(page->scanned());
        // Three files are in the folder, but mine is not a guide set and does not count.
        EXPECT_EQ(GuidePoiSets().count(), 2);
        EXPECT_EQ(results_.back().args, (std::vector<int32_t>{7, 2}));
        // The results page receives a display name, while the report line keeps the spelling of
        // the file, so "Brisel Europe" goes with brisel_eu.
        EXPECT_EQ(results_.back().setName, c.display);
        EXPECT_EQ(results_.back().binding.user, &user);
        EXPECT_EQ(results_.back().binding.callback, &Bound);
        EXPECT_EQ(Opened().back(), c.line);
        EXPECT_EQ(map_.db().extraFile(0), GuidePoiSets().openSet());
        EXPECT_EQ(LayerKind(), kGuideSetLayer);
        CloseTop();
        EXPECT_TRUE(page->IsShown());
    }
    CloseTop();
    EXPECT_EQ(GuidePoiSets().count(), 0);
    // The set the map draws from stays open.
    ASSERT_NE(GuidePoiSets().openSet(), nullptr);
    // The page's names are gone, yet the renderer and slot 0 still depend on this file, so closing
    // the page must not close it.
    EXPECT_TRUE(GuidePoiSets().openSet()->isOpen());
}

TEST_F(PoiSetsTest, GuideButtonsFormACentredColumnOnEachScreen) {
    struct Case {
        int32_t w, h;
        int32_t width, height, gap;
        int32_t titleX, titleY;
    };
    // The screen size is global and would leak into later tests. The checks in the loop are
    // EXPECTs, which do not return early, so the restore at the end is reached.
    const int32_t savedW = gScreenWidth, savedH = gScreenHeight;
    for (const Case c : {Case{800, 480, 400, 57, 16, 120, 10}, Case{480, 272, 240, 34, 12, 90, 16},
                         Case{320, 240, 180, 34, 12, 90, 10}}) {
        SCOPED_TRACE(c.w);
        gScreenWidth = c.w;
        gScreenHeight = c.h;
        GuideSetsPage* page = OpenGuides();
        EXPECT_EQ(page->title()->x(), c.titleX);
        EXPECT_EQ(page->title()->y(), c.titleY);
        EXPECT_EQ(page->title()->width(), c.w - 2 * c.titleX);
        // Centres three buttons and two gaps. On 800 by 480 that is 3 * 57 + 2 * 16 = 203, so top
        // = 277 / 2 = 138 and the buttons start at 138, 211 and 284.
        const int32_t top = (c.h - (3 * c.height + 2 * c.gap)) / 2;
        for (int32_t i = 0; i < GuideSetsPage::kButtonCount; ++i) {
            const ImageButton* b = page->button(i);
            EXPECT_EQ(b->width(), c.width) << i;
            EXPECT_EQ(b->height(), c.height) << i;
            EXPECT_EQ(b->x(), (c.w - c.width) / 2) << i;
            EXPECT_EQ(b->y(), top + i * (c.height + c.gap)) << i;
            EXPECT_TRUE(b->IsShown()) << i;
        }
        CloseTop();
    }
    gScreenWidth = savedW;
    gScreenHeight = savedH;
}

TEST_F(PoiSetsTest, AGuideSetAfterAUserSetReplacesTheLayerAndTheUserSetStaysOpen) {
    WriteSets({"Alpha", "Halvek_UK"});
    PoiSetsPage* sets = OpenSets();
    Choose(sets, "Alpha");
    CloseTop();
    ContainerFile* alpha = UserPoiSets().openSet();
    ASSERT_NE(alpha, nullptr);
    CloseTop();

    GuideSetsPage* guides = OpenGuides();
    guides->OnButton(GuideSetsPage::kGuideUk);
    Pump();
    // Slot 0 and the layer hold one set at a time, but each list keeps a file of its own. Putting
    // a guide set on the map therefore replaces Alpha there without closing it.
    EXPECT_EQ(map_.db().extraFile(0), GuidePoiSets().openSet());
    EXPECT_EQ(LayerKind(), kGuideSetLayer);
    EXPECT_EQ(UserPoiSets().openSet(), alpha);
    EXPECT_TRUE(alpha->isOpen());
    CloseTop();
    CloseTop();

    // And back: the user set, still open, goes on again.
    sets = OpenSets();
    Choose(sets, "Alpha");
    EXPECT_EQ(UserPoiSets().openSet(), alpha);
    EXPECT_EQ(map_.db().extraFile(0), alpha);
    EXPECT_EQ(LayerKind(), kUserSetLayer);
    // attached=1 although the file was never closed: the flag follows what the map shows, not
    // whether the list had to open the file.
    EXPECT_EQ(Opened().back(), "poiset open=\"Alpha\" kind=0 attached=1");
    ASSERT_NE(GuidePoiSets().openSet(), nullptr);
    EXPECT_TRUE(GuidePoiSets().openSet()->isOpen());
}

// Differs from a user set that will not open: here the failure is in the guide list, so the user
// list keeps its file and the map keeps its layer.
TEST_F(PoiSetsTest, AnAbsentGuideSetGivesMessage60) {
    WriteSets({"Halvek_UK", "Alpha"});
    PoiSetsPage* sets = OpenSets();
    Choose(sets, "Alpha");
    CloseTop();
    CloseTop();
    // Taken after the set page has closed, since the open file outlasts the page and its names.
    ContainerFile* alpha = UserPoiSets().openSet();

    GuideSetsPage* page = OpenGuides();
    page->OnButton(GuideSetsPage::kGuideEurope);
    Pump();
    EXPECT_EQ(TopMessage(), kPoiSetMissingMessage);
    EXPECT_FALSE(page->IsShown());
    EXPECT_TRUE(results_.size() == 1u);
    // Nothing attached: the user set stays the map's.
    EXPECT_EQ(map_.db().extraFile(0), alpha);
    EXPECT_EQ(LayerKind(), kUserSetLayer);
    CloseTop();
    EXPECT_TRUE(page->IsShown());
    EXPECT_EQ(GetTopPage(), page);
}

TEST_F(PoiSetsTest, AnUnreadableFolderGivesNoSetsAndMessage60) {
    // No such folder exists under the device root. TearDown resets the path for the next test.
    SetPoiSetFolder("\\nowhere");
    PoiSetsPage* sets = OpenSets();
    EXPECT_EQ(sets->RowCount(), 0);
    // The list is reported even when it is empty, so a scan that found nothing can be told from no
    // scan.
    EXPECT_EQ(LinesStartingWith(lines_, "poiset list="), std::vector<std::string>{"poiset list=\"\""});
    CloseTop();
    GuideSetsPage* guides = OpenGuides();
    guides->OnButton(GuideSetsPage::kGuideUk);
    Pump();
    EXPECT_EQ(TopMessage(), kPoiSetMissingMessage);
}

// Run under ThreadSanitizer as well.
class PoiSetsThreadTest : public PoiSetsTest {};

// The render thread draws the extra layer, reading the set's file, while
// the user-interface thread chooses the other set: the file it reads is
// never closed under it.
TEST_F(PoiSetsThreadTest, TheRenderThreadNeverReadsAClosedSet) {
    WriteSets({"one", "two"});
    ExtraLayerReader reader(&map_.db());
    // The renderer keeps a pointer to this local painter, so it is removed below once the renderer
    // is idle and before the function ends.
    ASSERT_TRUE(renderer_.AddPainter(&reader, 0));
    PoiSetsPage* page = OpenSets();
    // A set has to be on the map before the first frame, or the painter would find no layer and
    // read nothing.
    Choose(page, "one");
    CloseTop();
    RenderRequest q;
    q.scale = 10000;
    q.screenPoint = {60, 40};
    q.mapPoint = {1000, 1000};
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(renderer_.RequestFrame(q));
        // Drawing now: choose while the painter reads.
        ASSERT_TRUE(reader.WaitEntered(i + 1));
        // Starting from one, even rounds choose two and odd rounds one, so each round changes the
        // set and forces a real swap.
        Choose(page, i % 2 == 0 ? "two" : "one");
        CloseTop();
        EXPECT_EQ(map_.db().extraFile(0), UserPoiSets().openSet());
    }
    // The counters are final only when the last frame has ended, and the painter must not be in
    // use when it is removed.
    ASSERT_TRUE(WaitUntil([&] { return !renderer_.IsBusy(); }));
    EXPECT_TRUE(renderer_.RemovePainter(&reader, 0));
    EXPECT_EQ(reader.unopened.load(), 0);
    // Without this an idle run would pass too: if no frame ever read the file, unopened would also
    // stay at 0.
    EXPECT_GT(reader.reads.load(), 0);
    // One line for the first choice and one for each of the twelve swaps; a choice whose set
    // failed to open would make it fewer.
    EXPECT_EQ(Opened().size(), 13u);
}

}  // namespace poisets_test
}  // namespace
}  // namespace nav::test
