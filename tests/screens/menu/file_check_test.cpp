// The data-file check: the worker's messages in order on a small data
// folder (an empty file, an upper-case digest, a missing companion, a
// mismatch, a missing file), the page's clamping and bar, and the check on a fresh card built from the
// Andorra extract, which fails once one byte of its map is changed.
#include "file_check_fixture.h"

namespace nav::test {
namespace {
namespace fctest {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace fctest

TEST_F(FileCheckTest, WorkerReportsEachFileInOrder) {
    const std::string big(3000, 'x');
    const std::string mid(700, 'y');
    const struct Case {
        const char* name;
        std::vector<std::string> contents;
        std::vector<std::string> infs;  // "" none, "-" neither file nor companion
        intptr_t result;
        std::vector<intptr_t> started;
        int reachedHundred;  // files whose bar reached 100
    } cases[] = {
        {"all sound, an empty file and an upper-case digest",
         {big, "", mid, "z", big},
         {fctest::InfText(fctest::Hex(big)), fctest::InfText(fctest::Hex("")),
          fctest::InfText(fctest::Upper(fctest::Hex(mid))), fctest::InfText(fctest::Hex("z")),
          fctest::InfText(fctest::Hex(big))},
         0, {0, 1, 2, 3, 4}, 5},
        {"missing map companion: four files pass, the fifth is hashed",
         {big, mid, mid, mid, big},
         {fctest::InfText(fctest::Hex(big)), fctest::InfText(fctest::Hex(mid)), fctest::InfText(fctest::Hex(mid)),
          fctest::InfText(fctest::Hex(mid)), ""},
         -1, {0, 1, 2, 3, 4}, 5},
        {"a mismatch stops the run",
         {big, mid, mid, mid, big},
         {fctest::InfText(fctest::Hex(big)), fctest::InfText(fctest::Hex(mid)), fctest::InfText(fctest::Hex(big)),
          fctest::InfText(fctest::Hex(mid)), fctest::InfText(fctest::Hex(big))},
         -1, {0, 1, 2}, 3},
        {"a companion without md5sum",
         {mid, mid, mid, mid, mid},
         {"version\t1\r\n", "", "", "", ""},
         -1, {0}, 1},
        {"a missing data file",
         {mid, "", mid, mid, mid},
         {fctest::InfText(fctest::Hex(mid)), "-", "", "", ""},
         -1, {0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root_ / "data");
        Recorder rec;
        FileCheckPage* page = Open(Folder(c.contents, c.infs), &rec);
        ASSERT_TRUE(PumpUntil([&] { return page->resultBox() != nullptr; }));

        ASSERT_FALSE(rec.seen.empty());
        EXPECT_EQ(rec.seen.back().type, kFileCheckResultMessage);
        EXPECT_EQ(rec.seen.back().value, c.result);
        EXPECT_EQ(std::count_if(rec.seen.begin(), rec.seen.end(),
                                [](const fctest::Seen& s) { return s.type == kFileCheckResultMessage; }),
                  1);
        EXPECT_EQ(rec.Started(), c.started);
        const auto files = rec.PercentsByFile();
        int hundred = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& p = files[i];
            if (p.empty()) continue;  // could not be opened
            EXPECT_EQ(p.front(), 0);
            EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
            if (p.back() == 100) ++hundred;
        }
        EXPECT_EQ(hundred, c.reachedHundred);
        EXPECT_EQ(BoxText(page->resultBox()), c.result == 0 ? fctest::kSoundText : fctest::kFailedText);
        EXPECT_FALSE(page->IsShown());
        page->resultBox()->Close(0);
        Pump();
        EXPECT_EQ(GetPageCount(), 0);
    }
}

TEST_F(FileCheckTest, EmptyFileGivesZeroThenHundred) {
    Recorder rec;
    FileCheckPage* page = Open(Folder({"", "", "", "", ""}, std::vector<std::string>(5, fctest::InfText(fctest::Hex("")))),
                               &rec);
    ASSERT_TRUE(PumpUntil([&] { return page->resultBox() != nullptr; }));
    const auto files = rec.PercentsByFile();
    ASSERT_EQ(files.size(), 5u);
    for (const auto& p : files) EXPECT_EQ(p, (std::vector<intptr_t>{0, 100}));
    EXPECT_EQ(rec.seen.back().value, 0);
}

// The page clamps what it is told and draws the bar from it; the file line
// counts from 1.
TEST_F(FileCheckTest, PageClampsPercentAndDrawsTheBar) {
    const std::string data(100, 'a');
    Recorder rec;
    // A long pause after the first file keeps the worker quiet while the
    // test talks to the page.
    FileCheckPage* page = Open(Folder(std::vector<std::string>(5, data),
                                      std::vector<std::string>(5, fctest::InfText(fctest::Hex(data)))),
                               &rec, static_cast<uint32_t>(kWaitTimeout.count()));
    ASSERT_TRUE(PumpUntil([&] { return page->percent() == 100; }));
    EXPECT_EQ(page->fileIndex(), 0);
    EXPECT_EQ(At(13, 103), kBlack565);

    const struct {
        uint32_t type;
        intptr_t value;
        int32_t file, percent;
    } steps[] = {
        {kFileCheckPercentMessage, 150, 0, 100},
        {kFileCheckPercentMessage, -5, 0, 0},
        {kFileCheckStartedMessage, 4, 4, 0},
        {kFileCheckPercentMessage, 50, 4, 50},
    };
    for (const auto& s : steps) {
        WndMsg m;
        m.type = s.type;
        m.windowId = page->windowId();
        m.payload = s.value;
        WmPostMessage(&m);
        Pump();
        EXPECT_EQ(page->fileIndex(), s.file);
        EXPECT_EQ(page->percent(), s.percent);
    }
    // Half a bar: filled left of the middle, white right of it (above the
    // centred percentage text).
    EXPECT_EQ(At(13, 103), kBlack565);
    EXPECT_EQ(At(800 - 20, 103), kWhite565);
}

// ---- A fresh card --------------------------------------------------------------------

class FileCheckCardTest : public FileCheckTest {
protected:
    static void SetUpTestSuite() {
        card_ = new TempDir;
        cardbuilder::OsmCardOptions options;
        cardbuilder::OsmBuildStats stats;
        std::string error;
        const char* data = std::getenv("NAV_TEST_DATA");
        // A card of real data, the Andorra extract's; NAV_FILE_CHECK_OSM
        // names another extract for a check by hand.
        const char* other = std::getenv("NAV_FILE_CHECK_OSM");
        const std::filesystem::path extract =
            other != nullptr ? std::filesystem::path(other)
                             : std::filesystem::path(data ? data : "tests/data") / "../../data/osm/andorra.osm.pbf";
        built_ = cardbuilder::BuildCardFromOsm(extract.string(), card_->path() / "Storage Card", options, &stats, &error);
        EXPECT_TRUE(built_) << error;
    }
    static void TearDownTestSuite() {
        delete card_;
        card_ = nullptr;
    }
    void SetUp() override {
        FileCheckTest::SetUp();
        ASSERT_TRUE(built_);
        UseRoot(*card_);
        gAppRecord.screenWidth = 800;
        gAppRecord.screenHeight = 480;
        BuildDataPaths("\\Storage Card", false);
    }

    intptr_t RunCheck() {
        Recorder rec;
        FileCheckPage* page = new FileCheckPage(nullptr);
        page->job().pauseAfterFileMs = 0;
        page->AddMessageHook(kFileCheckResultMessage, &rec, &Recorder::Hook, 0);
        page->Show();
        EXPECT_TRUE(PumpUntil([&] { return page->resultBox() != nullptr; }));
        result_ = BoxText(page->resultBox());
        return rec.seen.empty() ? 1 : rec.seen.back().value;
    }

    static inline TempDir* card_ = nullptr;
    static inline bool built_ = false;
    std::u16string result_;
};

TEST_F(FileCheckCardTest, FreshCardPassesAndAChangedMapByteFails) {
    const FileCheckPairs pairs = FileCheckPairsFromRecord();
    EXPECT_NE(pairs[0].data.find("tavrin.exe"), std::string::npos);
    EXPECT_NE(pairs[1].data.find("bitmap.800.arc"), std::string::npos);
    EXPECT_NE(pairs[1].companion.find("bitmap.800.inf"), std::string::npos);
    EXPECT_EQ(RunCheck(), 0);
    EXPECT_EQ(result_, fctest::kSoundText);
    while (GetPageCount() > 0) PopPage();
    Pump();

    const std::filesystem::path map = card_->path() / "Storage Card" / "tavrin" / "db" / "navimap.zfs";
    const auto size = std::filesystem::file_size(map);
    ASSERT_GT(size, 10u);
    {
        std::fstream f(map, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(size / 2));
        const char c = static_cast<char>(f.get());
        f.seekp(static_cast<std::streamoff>(size / 2));
        f.put(static_cast<char>(c ^ 0x01));
    }
    EXPECT_EQ(RunCheck(), -1);
    EXPECT_EQ(result_, fctest::kFailedText);
}

// The card's program file: a given build is copied, else a stand-in text
// is written; an existing file is kept unless a build is given. Its .inf
// follows whatever was written.
TEST(CardProgramFile, CopiedOrStandInWithItsDigest) {
    TempDir dir;
    const std::string build = std::string("\x7f" "ELF program bytes\0\1\2", 22);
    const std::filesystem::path program = dir.WriteFile("build/tavrin", build);
    const std::filesystem::path exe = dir / "card/tavrin/app/tavrin.exe";
    const std::filesystem::path inf = dir / "card/tavrin/app/tavrin.inf";
    auto infDigest = [&] {
        const auto bytes = ReadFileBytes(inf);
        const std::string text(bytes.begin(), bytes.end());
        const size_t at = text.find("md5sum\t");
        return at == std::string::npos ? std::string() : text.substr(at + 7, 32);
    };
    auto fileText = [&] {
        const auto bytes = ReadFileBytes(exe);
        return std::string(bytes.begin(), bytes.end());
    };
    std::string error;

    cardbuilder::LayoutOptions plain;
    ASSERT_TRUE(cardbuilder::LayoutCard(dir / "card", plain, &error)) << error;
    EXPECT_EQ(fileText(), cardbuilder::ProgramStandInText());
    EXPECT_EQ(infDigest(), fctest::Hex(cardbuilder::ProgramStandInText()));

    cardbuilder::LayoutOptions withBuild;
    withBuild.program = program;
    ASSERT_TRUE(cardbuilder::LayoutCard(dir / "card", withBuild, &error)) << error;
    EXPECT_EQ(fileText(), build);
    EXPECT_EQ(infDigest(), fctest::Hex(build));

    // Laid out again without a build: the program stays.
    ASSERT_TRUE(cardbuilder::LayoutCard(dir / "card", plain, &error)) << error;
    EXPECT_EQ(fileText(), build);

    cardbuilder::LayoutOptions missing;
    missing.program = dir / "build/none";
    EXPECT_FALSE(cardbuilder::LayoutCard(dir / "card", missing, &error));
    EXPECT_EQ(fileText(), build);
}

}  // namespace
}  // namespace nav::test
