// The version check, the companion reader and the package verification on
// package and card trees written in a temp folder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nav/core/md5.h"
#include "nav/test/temp_dir.h"
#include "nav/updater/update_engine.h"

namespace {

namespace fs = std::filesystem;
using nav::updater::CUpdateEngine;
using nav::updater::kvx1000_callback;

// Gives the digest in the form a companion's md5sum line needs: 32 hex characters, in the letter
// case the engine compares against. The engine's answers are held against this independent
// computation over the same bytes.
std::string VerMd5Hex(const std::string& bytes) {
    nav::Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return nav::Md5ToHex(md5.Final());
}

// A companion with the keys that are given (an empty value leaves its line out).
std::string VerInf(const std::string& version, const std::string& md5, const std::string& region = "") {
    // Each line is key, tab, value and CR LF. Leaving a line out entirely is how the cases make a
    // companion that lacks a key, which differs from a key without a value.
    std::string text;
    if (!version.empty()) text += "version\t" + version + "\r\n";
    if (!md5.empty()) text += "md5sum\t" + md5 + "\r\n";
    if (!region.empty()) text += "region\t" + region + "\r\n";
    return text;
}

// Keeps each callback in order of arrival, so a test can compare whole sequences. It does no
// locking, which is enough because the tests here call the engine on their own thread.
class VerRecorder final : public kvx1000_callback {
public:
    void OnFinish(int result) override { finishes.push_back(result); }
    void OnProgress(uint64_t done, uint64_t total) override { progress.emplace_back(done, total); }
    // The text is copied into a std::string, so the engine's buffer need not outlive the call.
    void OnStatus(int line, const char* text) override { statuses.emplace_back(line, text); }

    std::vector<std::string> Line(int line) const {
        std::vector<std::string> out;
        for (const auto& [l, text] : statuses) {
            if (l == line) out.push_back(text);
        }
        return out;
    }

    std::vector<int> finishes;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::pair<int, std::string>> statuses;
};

// A data file and the companion that states its version and digest, both relative to the package
// folder or the card root.
struct VerPart {
    const char* data;
    const char* inf;
};
// The order matches the engine's component rows, data before companion: the program is rows 0 and
// 1, bitmap 2 and 3, bitmap.800 4 and 5, string 6 and 7, voice 8 and 9. The numeric sets expected
// below depend on it.
constexpr VerPart kVerParts[] = {
    {"tavrin/app/tavrin.exe", "tavrin/app/tavrin.inf"},
    {"tavrin/app/bitmap.arc", "tavrin/app/bitmap.inf"},
    {"tavrin/app/bitmap.800.arc", "tavrin/app/bitmap.800.inf"},
    {"tavrin/app/string.arc", "tavrin/app/string.inf"},
    {"tavrin/app/voice.arc", "tavrin/app/voice.inf"},
};
// Libraries have no companion, so only their presence is compared. They take rows 10 to 14 in this
// order; nrvzlib.dll, the second, is row 11.
constexpr const char* kVerLibraries[] = {"tavrin/app/nrvspeex.dll", "tavrin/app/nrvzlib.dll", "tavrin/app/nrvjpeg.dll",
                                         "tavrin/app/nrvlibpng.dll", "tavrin/app/gpstmc.dll"};
// The map is rows 18 and 19. Its companion also carries a region, which takes part in the
// comparison along with the version.
constexpr const char* kVerMap = "tavrin/db/navimap.zfs";
constexpr const char* kVerMapInf = "tavrin/db/navimap.inf";
// The picture sets are optional: WritePackage leaves them out, and a test that wants one adds it
// with WritePkgPart.
constexpr const char* kVerPictures1 = "tavrin/app/qumarimg.arc";
constexpr const char* kVerPictures1Inf = "tavrin/app/qumarimg.inf";
constexpr const char* kVerPictures2 = "tavrin/app/prumimg.arc";
constexpr const char* kVerPictures2Inf = "tavrin/app/prumimg.inf";

// Public: the cases' lambdas reshape the trees through the fixture.
class EngineVersionsTest : public ::testing::Test {
public:
    void SetUp() override {
        // The package folder ends in a slash and the volume root does not. The expected error
        // texts hold paths built by Pkg, so a missing or doubled slash here would make them
        // differ.
        engine.packageFolder = (dir / "pkg").string() + "/";
        engine.volumeRoot = (dir / "card").string();
        // Marks a device as connected; with 0 here CheckVersion stops with the "Connect : FALSE"
        // message.
        engine.found = 1;
        engine.diskIndex = 0;
        // Collects the engine's error texts so that a test can check both their wording and their
        // number.
        engine.host().message = [this](const std::string& text) { messages.push_back(text); };
        fs::create_directories(dir / "pkg");
        fs::create_directories(dir / "card");
    }

    std::string Pkg(const std::string& rel) const { return (dir / ("pkg/" + rel)).string(); }
    std::string Card(const std::string& rel) const { return (dir / ("card/" + rel)).string(); }
    // Relies on WriteFile making missing parent folders: several tests delete the whole package
    // tree and then only write files into it.
    void WritePkg(const std::string& rel, const std::string& text) const { dir.WriteFile("pkg/" + rel, text); }
    void WriteCard(const std::string& rel, const std::string& text) const { dir.WriteFile("card/" + rel, text); }

    // Writes a data file and its companion stating its real digest.
    void WritePkgPart(const std::string& data, const std::string& inf, const std::string& version,
                      const std::string& bytes, const std::string& region = "") const {
        // The digest is taken from the very bytes written, so the part verifies until a case
        // overwrites one of the two files.
        WritePkg(data, bytes);
        WritePkg(inf, VerInf(version, VerMd5Hex(bytes), region));
    }

    // The five versioned parts at "2.0", the libraries and the map "M2" for
    // region "EU".
    void WritePackage() const {
        for (const VerPart& part : kVerParts) {
            // Each part's content names its own path, so the digests differ from part to part and
            // a test can recompute one from the path alone.
            WritePkgPart(part.data, part.inf, "2.0", std::string("data of ") + part.data);
        }
        for (const char* library : kVerLibraries) WritePkg(library, "library");
        WritePkgPart(kVerMap, kVerMapInf, "M2", "map bytes", "EU");
    }

    // A card on which the package above has been installed.
    void WriteCurrentCard() const {
        // Well formed, but not the digest of the card files written below. The version check still
        // calls this card current, so it compares companions and does not hash the card's data.
        const std::string md5(32, 'a');
        for (const VerPart& part : kVerParts) {
            // The content differs from the package on purpose: equal versions make a part current
            // whatever its bytes are.
            WriteCard(part.data, "old");
            WriteCard(part.inf, VerInf("2.0", md5));
        }
        for (const char* library : kVerLibraries) WriteCard(library, "library");
        WriteCard(kVerMap, "old map");
        WriteCard(kVerMapInf, VerInf("M2", md5, "EU"));
    }

    std::set<int> UpdatedRows() const {
        std::set<int> rows;
        for (int row = 0; row < nav::updater::kComponentCount; ++row) {
            // The upidb row is left out, so a package whose only news is a poi file gives result 1
            // with an empty set.
            if (row != nav::updater::kRowUpidb && engine.components[static_cast<size_t>(row)].needsUpdate != 0) {
                rows.insert(row);
            }
        }
        return rows;
    }

    // Declared before the engine and so destroyed after it: the folder object outlives the engine
    // whose paths point into it.
    nav::test::TempDir dir;
    CUpdateEngine engine;
    std::vector<std::string> messages;
};

// Covers the companion format: the first tab-separated token is the key, the second the value, and
// further tokens are ignored. The result is 1 only when version, md5sum and, if asked for, region
// have all been read.
TEST_F(EngineVersionsTest, ReadInfFileTable) {
    // The buffers below hold 33 bytes, which is 32 characters and the terminator, so these two
    // strings sit on either side of the limit. They must outlive the table, which keeps a pointer
    // into v32.
    const std::string v32(32, 'v');
    const std::string v33(33, 'v');
    struct Case {
        const char* name;
        std::string text;
        bool askRegion;
        int result;
        // The expected buffers are also checked for reads that fail: values found before the bad
        // line stay. With md5sum first and an overlong version second, the result is 0, md5 is
        // "abc" and version is empty.
        const char* version;
        const char* md5;
        const char* region;
    };
    // Tracing the second row: the leading tab and the doubled tab yield no empty tokens, so the
    // line splits into "version", "1.0" and "extra", and 1.0 is the value.
    const Case cases[] = {
        {"tabs and LF", "version\t1.0\nmd5sum\tabc\n", false, 1, "1.0", "abc", ""},
        {"CR LF, leading tab, doubled tab, third token", "\tversion\t\t1.0\textra\r\nmd5sum\tabc\r\n", false, 1, "1.0",
         "abc", ""},
        {"space separates nothing: line skipped", "version 1.0\nmd5sum\tabc\n", false, 0, "", "abc", ""},
        {"space inside a value is kept", "version\t1.0 beta\nmd5sum\tabc\n", false, 1, "1.0 beta", "abc", ""},
        {"32 characters accepted", "version\t" + v32 + "\nmd5sum\tabc\n", false, 1, v32.c_str(), "abc", ""},
        {"33 characters fail the read", "md5sum\tabc\nversion\t" + v33 + "\n", false, 0, "", "abc", ""},
        {"33 characters of an unknown key are skipped", "note\t" + v33 + "\nversion\t1\nmd5sum\tm\n", false, 1, "1",
         "m", ""},
        {"later key replaces", "version\t1\nmd5sum\tm\nversion\t2\n", false, 1, "2", "m", ""},
        {"key without value fails", "md5sum\tm\nversion\n", false, 0, "", "m", ""},
        {"keys are case-sensitive", "Version\t1\nmd5sum\tm\n", false, 0, "", "m", ""},
        {"empty lines skipped", "\n\r\nversion\t1\n\nmd5sum\tm\n", false, 1, "1", "m", ""},
        {"md5sum missing", "version\t1\n", false, 0, "1", "", ""},
        {"region not asked for is skipped", "region\t" + v33 + "\nversion\t1\nmd5sum\tm\n", false, 1, "1", "m", ""},
        {"region asked for and present", "version\t1\nmd5sum\tm\nregion\tEU\n", true, 1, "1", "m", "EU"},
        {"region asked for and missing", "version\t1\nmd5sum\tm\n", true, 0, "1", "m", ""},
        {"region of 33 characters fails", "version\t1\nmd5sum\tm\nregion\t" + v33 + "\n", true, 0, "1", "m", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.WriteFile("case.inf", c.text).string();
        // Zeroed anew for each case, so a value left from the row before cannot pass for one that
        // was read now.
        char version[33] = {};
        char md5[33] = {};
        char region[33] = {};
        // A null region pointer tells the reader that no region is wanted. Then a missing region
        // is no failure, and even an overlong one is skipped.
        EXPECT_EQ(engine.ReadInfFile(path, version, sizeof version, md5, sizeof md5, c.askRegion ? region : nullptr,
                                     sizeof region),
                  c.result);
        EXPECT_STREQ(version, c.version);
        EXPECT_STREQ(md5, c.md5);
        EXPECT_STREQ(region, c.region);
    }
    char version[33] = {};
    char md5[33] = {};
    // A companion that cannot be opened gives 0, the same answer as an incomplete one.
    EXPECT_EQ(engine.ReadInfFile(Pkg("missing.inf"), version, 33, md5, 33, nullptr, 0), 0);
}

// Starts each case from a current card, makes one change and checks which rows get flagged. A data
// file and its companion are flagged as a pair, even when only one of them differs.
TEST_F(EngineVersionsTest, VersionRules) {
    using Change = std::function<void(EngineVersionsTest&)>;
    struct Case {
        const char* name;
        // Applied after both trees are written, so it may overwrite or delete anything in them.
        Change change;
        int result;
        std::set<int> updated;
    };
    const std::string md5(32, 'a');
    // The package digests written as "m" match no file. That does no harm here, because the
    // version check needs the md5sum line to be present but leaves comparing it to the
    // verification.
    const Case cases[] = {
        {"everything current", [](EngineVersionsTest&) {}, 0, {}},
        {"card without the program file", [](EngineVersionsTest& t) { fs::remove(t.Card("tavrin/app/tavrin.exe")); },
         1, {0, 1}},
        {"program newer", [](EngineVersionsTest& t) { t.WritePkg("tavrin/app/tavrin.inf", VerInf("2.1", "m")); }, 1,
         {0, 1}},
        {"bitmap.800 newer",
         [](EngineVersionsTest& t) { t.WritePkg("tavrin/app/bitmap.800.inf", VerInf("2.1", "m")); }, 1, {4, 5}},
        {"versions differing only in case differ",
         [md5](EngineVersionsTest& t) {
             // Both sides are rewritten so that the letter case of the v is the only difference;
             // that is enough to flag the pair.
             t.WritePkg("tavrin/app/bitmap.inf", VerInf("v2.0", "m"));
             t.WriteCard("tavrin/app/bitmap.inf", VerInf("V2.0", md5));
         },
         1, {2, 3}},
        {"library missing on the card", [](EngineVersionsTest& t) { fs::remove(t.Card("tavrin/app/nrvzlib.dll")); }, 1,
         {11}},
        {"library missing on the card and in the package",
         [](EngineVersionsTest& t) {
             fs::remove(t.Card("tavrin/app/nrvzlib.dll"));
             // With no copy in the package there is nothing to install, so the library missing on
             // the card no longer counts.
             fs::remove(t.Pkg("tavrin/app/nrvzlib.dll"));
         },
         0, {}},
        {"card companion missing", [](EngineVersionsTest& t) { fs::remove(t.Card("tavrin/app/string.inf")); }, 1,
         {6, 7}},
        {"card companion without md5sum",
         [](EngineVersionsTest& t) { t.WriteCard("tavrin/app/voice.inf", VerInf("2.0", "")); }, 1, {8, 9}},
        {"package map without version stays out",
         [md5](EngineVersionsTest& t) {
             // The card's M1 differs from the package's M2, so the map would be flagged if it were
             // compared. Without a package version it drops out quietly, whereas a missing
             // companion of a program part is an error.
             t.WriteCard(kVerMapInf, VerInf("M1", md5, "EU"));
             t.WritePkg(kVerMapInf, VerInf("", "m", "EU"));
         },
         0, {}},
        {"package map companion missing stays out", [](EngineVersionsTest& t) { fs::remove(t.Pkg(kVerMapInf)); }, 0,
         {}},
        {"map newer", [](EngineVersionsTest& t) { t.WritePkg(kVerMapInf, VerInf("M3", "m", "EU")); }, 1, {18, 19}},
        {"map same version, other region",
         [md5](EngineVersionsTest& t) { t.WriteCard(kVerMapInf, VerInf("M2", md5, "AS")); }, 1, {18, 19}},
        {"card map without region",
         [md5](EngineVersionsTest& t) { t.WriteCard(kVerMapInf, VerInf("M2", md5)); }, 1, {18, 19}},
        {"package map without region, card with one",
         [](EngineVersionsTest& t) { t.WritePkg(kVerMapInf, VerInf("M2", "m")); }, 1, {18, 19}},
        {"package upidb alone needs an update", [](EngineVersionsTest& t) { t.WritePkg("upidb/a.poi", "poi"); }, 1, {}},
        {"logo in the package only", [](EngineVersionsTest& t) { t.WritePkg("logo.jpg", "jpg"); }, 1, {15}},
        {"logo on both sides",
         [](EngineVersionsTest& t) {
             // The contents differ and still nothing is flagged: a logo is copied only when the
             // card has none.
             t.WritePkg("logo.800.jpg", "new");
             t.WriteCard("logo.800.jpg", "old");
         },
         0, {}},
        {"picture set current on both sides",
         [md5](EngineVersionsTest& t) {
             t.WritePkgPart(kVerPictures1, kVerPictures1Inf, "3", "pictures");
             // Only the companion is put on the card, not the picture file, and the set still
             // counts as current.
             t.WriteCard(kVerPictures1Inf, VerInf("3", md5));
         },
         0, {}},
        {"picture set newer",
         [md5](EngineVersionsTest& t) {
             t.WritePkgPart(kVerPictures2, kVerPictures2Inf, "4", "pictures");
             t.WriteCard(kVerPictures2Inf, VerInf("3", md5));
         },
         1, {22, 23}},
        {"picture set on the card only",
         [md5](EngineVersionsTest& t) { t.WriteCard(kVerPictures1Inf, VerInf("3", md5)); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases delete and add files, so both trees are rebuilt from nothing. Only the card folder
        // needs making by hand; WritePackage brings the package folder back.
        fs::remove_all(dir / "pkg");
        fs::remove_all(dir / "card");
        fs::create_directories(dir / "card");
        WritePackage();
        WriteCurrentCard();
        c.change(*this);
        // A new engine per case keeps flags and versions of an earlier case from showing up in
        // this one.
        CUpdateEngine fresh;
        fresh.packageFolder = engine.packageFolder;
        fresh.volumeRoot = engine.volumeRoot;
        fresh.found = 1;
        fresh.diskIndex = 0;
        // Starts at a value the check does not report, so the 0 below proves it was written.
        // Result and code are separate: result 0 with code 0 means nothing to update, while result
        // 0 with code 1 means the check failed.
        int code = -1;
        EXPECT_EQ(fresh.CheckVersion(&code), c.result);
        EXPECT_EQ(code, 0);
        std::set<int> updated;
        // The same filter as UpdatedRows, repeated because that one reads the fixture's engine and
        // not this one.
        for (int row = 0; row < nav::updater::kComponentCount; ++row) {
            if (row != nav::updater::kRowUpidb && fresh.components[static_cast<size_t>(row)].needsUpdate != 0) {
                updated.insert(row);
            }
        }
        EXPECT_EQ(updated, c.updated);
    }
}

TEST_F(EngineVersionsTest, CheckVersionFillsBothSidesAndFolders) {
    WritePackage();
    WriteCurrentCard();
    WriteCard(kVerMapInf, VerInf("M1", std::string(32, 'a'), "AS"));
    WritePkg("upidb/a.poi", "poi");
    int code = -1;
    EXPECT_EQ(engine.CheckVersion(&code), 1);
    EXPECT_EQ(code, 0);
    // These references are read again after the second check, so the test also relies on the
    // engine reusing its rows in place.
    const auto& map = engine.components[nav::updater::kRowMap];
    const auto& mapInf = engine.components[nav::updater::kRowMapInf];
    EXPECT_STREQ(map.packageVersion, "M2");
    EXPECT_STREQ(mapInf.packageVersion, "M2");
    EXPECT_STREQ(map.cardVersion, "M1");
    EXPECT_STREQ(mapInf.cardRegion, "AS");
    EXPECT_STREQ(mapInf.packageRegion, "EU");
    // The digest kept in the row is the package's, which the verification needs later, and not the
    // run of a's from the card's companion.
    EXPECT_EQ(std::string(mapInf.md5sum), VerMd5Hex("map bytes"));
    EXPECT_STREQ(engine.components[nav::updater::kRowProgramInf].md5sum,
                 VerMd5Hex("data of tavrin/app/tavrin.exe").c_str());
    EXPECT_TRUE(fs::is_directory(Card("tavrin/db")));
    // Nothing in the test wrote this folder: CheckVersion itself prepares the card's folders, even
    // before any copying starts.
    EXPECT_TRUE(fs::is_directory(Card("upidb")));

    // A second device whose card lacks the companions must not inherit the
    // first card's versions.
    fs::remove_all(dir / "card");
    fs::create_directories(dir / "card");
    EXPECT_EQ(engine.CheckVersion(&code), 1);
    EXPECT_STREQ(map.cardVersion, "");
    EXPECT_STREQ(map.cardRegion, "");
    EXPECT_TRUE(fs::is_directory(Card("tavrin/app")));
    // An empty card flags the five parts, the five libraries and the map. Row 15, the logo, and
    // the picture sets stay out because this package has none.
    EXPECT_EQ(UpdatedRows(), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 19}));
}

// Checks what goes into the byte total, with file sizes chosen so that a wrongly counted file
// changes the sum visibly.
TEST_F(EngineVersionsTest, TotalIsAppFolderLogosUpidbAndMap) {
    WritePackage();
    // Belongs to no component row, yet it counts, because the program folder is measured as a
    // whole with its subfolders.
    WritePkg("tavrin/app/skins/night/sky.bmp", std::string(1000, 's'));
    WritePkg("logo.jpg", std::string(300, 'l'));
    WritePkg("logo.800.jpg", std::string(500, 'L'));
    WriteCard("logo.800.jpg", "on the card already");
    WritePkg("upidb/a.poi", std::string(70, 'a'));
    WritePkg("upidb/b.poi", std::string(20, 'b'));
    WritePkg("upidb/nested/c.poi", std::string(4000, 'c'));  // not measured: the folder is flat
    uint64_t app = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "pkg/tavrin/app")) {
        if (entry.is_regular_file()) app += entry.file_size();
    }
    const uint64_t map = fs::file_size(Pkg(kVerMap)) + fs::file_size(Pkg(kVerMapInf));

    int code = -1;
    EXPECT_EQ(engine.CheckVersion(&code), 1);
    EXPECT_EQ(code, 0);
    // 300 is the logo missing on the card and 90 is 70 + 20 from the two poi files at the top of
    // upidb. The 500 bytes of logo.800.jpg stay out because the card already has one.
    EXPECT_EQ(engine.totalBytes, app + 300 + 90 + map);
    EXPECT_EQ(engine.components[nav::updater::kRowUpidb].size, 90u);
    EXPECT_EQ(engine.components[nav::updater::kRowLogo].needsUpdate, 1);
    EXPECT_EQ(engine.components[nav::updater::kRowLogo800].needsUpdate, 0);
    EXPECT_EQ(engine.components[nav::updater::kRowLogo800].present, 1);

    // With the map current it leaves the total.
    WriteCurrentCard();
    WriteCard("logo.jpg", "on the card");
    // Still 1 although the parts, the map and both logos are now current, because the poi files
    // alone call for an update.
    EXPECT_EQ(engine.CheckVersion(&code), 1);
    // The program folder stays in the total at full size even when none of its parts is flagged;
    // only the map and the logo drop out.
    EXPECT_EQ(engine.totalBytes, app + 90);
}

// Each failure must give result 0 with code 1. A bad connection or companion also sends one
// message, while a folder that cannot be made on the card fails silently.
TEST_F(EngineVersionsTest, CheckVersionFailures) {
    struct Case {
        const char* name;
        std::function<void(EngineVersionsTest&)> change;
        std::string message;  // empty: none expected
    };
    const Case cases[] = {
        {"no device", [](EngineVersionsTest& t) { t.engine.found = 0; },
         "Connect : FALSE, Drive : " + engine.volumeRoot},
        {"no volume", [](EngineVersionsTest& t) { t.engine.volumeRoot.clear(); }, "Connect : TRUE, Drive : "},
        {"a file where the card's program folder belongs",
         [](EngineVersionsTest& t) { t.WriteCard("tavrin", "file"); }, ""},
        {"a file where the card's map folder belongs",
         [](EngineVersionsTest& t) { t.WriteCard("tavrin/db", "file"); }, ""},
        {"a file where the card's upidb folder belongs",
         [](EngineVersionsTest& t) {
             t.WritePkg("upidb/a.poi", "poi");
             t.WriteCard("upidb", "file");
         },
         ""},
        {"package companion missing", [](EngineVersionsTest& t) { fs::remove(t.Pkg("tavrin/app/bitmap.inf")); },
         "GetUpdateDBInfo error (" + Pkg("tavrin/app/bitmap.inf") + ")"},
        {"package companion with a 33-character version",
         [](EngineVersionsTest& t) { t.WritePkg("tavrin/app/voice.inf", VerInf(std::string(33, '9'), "m")); },
         "GetUpdateDBInfo error (" + Pkg("tavrin/app/voice.inf") + ")"},
        {"picture-set companion without md5sum",
         [](EngineVersionsTest& t) { t.WritePkg(kVerPictures2Inf, VerInf("1", "")); },
         "GetUpdateDBInfo error (" + Pkg(kVerPictures2Inf) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "pkg");
        fs::remove_all(dir / "card");
        fs::create_directories(dir / "card");
        WritePackage();
        // The first two cases change the shared engine, so both settings are put back before each
        // case.
        engine.found = 1;
        engine.volumeRoot = (dir / "card").string();
        messages.clear();
        c.change(*this);
        int code = -1;
        EXPECT_EQ(engine.CheckVersion(&code), 0);
        EXPECT_EQ(code, 1);
        if (c.message.empty()) {
            // An empty expectation means that no message may arrive, not that the text is left
            // open.
            EXPECT_TRUE(messages.empty());
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        }
    }
}

TEST_F(EngineVersionsTest, PercentInPathsIsEscapedForTheSecondFormatting) {
    // This folder is never created, so reading the first companion, the program's, is bound to
    // fail and puts the path into the message.
    engine.packageFolder = (dir / "pkg 50%d").string() + "/";
    engine.volumeRoot = (dir / "card 100%s").string();
    fs::create_directories(engine.volumeRoot);
    int code = -1;
    EXPECT_EQ(engine.CheckVersion(&code), 0);
    EXPECT_EQ(code, 1);
    ASSERT_EQ(messages.size(), 1u);
    // The percent sign comes out doubled, so a later formatting pass prints it once and does not
    // take "%d" for an argument. A single message also shows that the check stops at the first bad
    // companion.
    EXPECT_EQ(messages[0], "GetUpdateDBInfo error (" + (dir / "pkg 50%%d").string() + "/tavrin/app/tavrin.inf)");

    // The other message, which carries the card's path, needs the same escaping.
    engine.found = 0;
    messages.clear();
    engine.CheckVersion(&code);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Connect : FALSE, Drive : " + (dir / "card 100%%s").string());
}

TEST_F(EngineVersionsTest, VerifyUpdateDataReportsEachPartInOrder) {
    WritePackage();
    WritePkgPart(kVerPictures1, kVerPictures1Inf, "1", "first pictures");
    WritePkgPart(kVerPictures2, kVerPictures2Inf, "1", "second pictures");
    int code = -1;
    // Has to run first: it loads the digests and flags the rows that VerifyUpdateData then goes
    // through. The card is empty here, so every part in the package is flagged.
    ASSERT_EQ(engine.CheckVersion(&code), 1);
    VerRecorder recorder;
    EXPECT_EQ(engine.VerifyUpdateData(&recorder), 1);
    EXPECT_EQ(recorder.Line(2),
              (std::vector<std::string>{"Verify Application data.", "Verify bitmap data.", "Verify bitmap_800 data.",
                                        "Verify string data.", "Verify voice data.", "Verify Map data.",
                                        "Verify qumarimg data.", "Verify prumimg data."}));
    // Every file is smaller than a hundred bytes: the start shows 0 and the
    // end 100, never a division by a zero hundredth.
    const auto line1 = recorder.Line(1);
    // Eight parts with two reports each. The doubled percent signs in the texts follow the same
    // escaping as the messages.
    ASSERT_EQ(line1.size(), 16u);
    for (size_t i = 0; i < line1.size(); i += 2) {
        EXPECT_EQ(line1[i], "Verified 0%%");
        EXPECT_EQ(line1[i + 1], "Verified 100%%");
    }
    EXPECT_EQ(recorder.statuses.front(), (std::pair<int, std::string>{2, "Verify Application data."}));
    // The pointer is still set after the call, so a recorder has to live as long as the engine may
    // report to it.
    EXPECT_EQ(engine.callback, &recorder);
}

TEST_F(EngineVersionsTest, VerifyUpdateDataSkipsCurrentParts) {
    WritePackage();
    WriteCurrentCard();
    // The version makes the part newer, and the digest has to be the real one because this time
    // the file is hashed.
    WritePkg("tavrin/app/string.inf", VerInf("2.1", VerMd5Hex("data of tavrin/app/string.arc")));
    fs::remove(Card("tavrin/app/nrvjpeg.dll"));  // a library is copied unchecked
    WritePkgPart(kVerPictures1, kVerPictures1Inf, "1", "first pictures");
    int code = -1;
    ASSERT_EQ(engine.CheckVersion(&code), 1);
    VerRecorder recorder;
    EXPECT_EQ(engine.VerifyUpdateData(&recorder), 1);
    // The removed library is flagged too but gets no line of its own, having no companion and so
    // no digest to check.
    EXPECT_EQ(recorder.Line(2), (std::vector<std::string>{"Verify string data.", "Verify qumarimg data."}));
}

TEST_F(EngineVersionsTest, VerifyUpdateDataStopsAtTheFirstBadFile) {
    using Change = std::function<void(EngineVersionsTest&)>;
    struct Case {
        const char* name;
        Change change;
        const char* lastPart;
    };
    const Case cases[] = {
        {"one byte changed",
         [](EngineVersionsTest& t) { t.WritePkg("tavrin/app/voice.arc", "data of tavrin/app/voice.arX"); },
         "Verify voice data."},
        {"md5sum in upper case",
         [](EngineVersionsTest& t) {
             std::string md5 = VerMd5Hex("data of tavrin/app/string.arc");
             // The same digest in capitals must fail: the comparison is case-sensitive.
             for (char& ch : md5) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             t.WritePkg("tavrin/app/string.inf", VerInf("2.0", md5));
         },
         "Verify string data."},
        {"a folder in place of the file",
         [](EngineVersionsTest& t) {
             fs::remove(t.Pkg("tavrin/app/bitmap.800.arc"));
             fs::create_directories(t.Pkg("tavrin/app/bitmap.800.arc"));
         },
         "Verify bitmap_800 data."},
        {"file missing", [](EngineVersionsTest& t) { fs::remove(t.Pkg("tavrin/app/bitmap.arc")); },
         "Verify bitmap data."},
        {"map companion without md5sum",
         [](EngineVersionsTest& t) { t.WritePkg(kVerMapInf, VerInf("M2", "", "EU")); }, "Verify Map data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "pkg");
        fs::remove_all(dir / "card");
        fs::create_directories(dir / "card");
        WritePackage();
        c.change(*this);
        int code = -1;
        // Still 1 with a data file missing or replaced by a folder: the version check reads the
        // package's companions, and damage to the data shows only in the verification.
        ASSERT_EQ(engine.CheckVersion(&code), 1);
        VerRecorder recorder;
        EXPECT_EQ(engine.VerifyUpdateData(&recorder), 0);
        const auto line2 = recorder.Line(2);
        // Guards the call to back() below, which is undefined on an empty vector.
        ASSERT_FALSE(line2.empty());
        EXPECT_EQ(line2.back(), c.lastPart);
    }
}

TEST_F(EngineVersionsTest, VerifyFileProgressOverPieces) {
    // 41 full pieces and a tail: reports at the start, after the 40th read
    // and at the end.
    std::string bytes(41 * 65536 + 100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    const std::string path = dir.WriteFile("big.arc", bytes).string();
    const uint64_t size = bytes.size();
    VerRecorder recorder;
    // Set by hand because VerifyFile takes no callback; in normal use VerifyUpdateData stores it
    // first.
    engine.callback = &recorder;
    EXPECT_EQ(engine.VerifyFile(path, VerMd5Hex(bytes).c_str()), 1);
    EXPECT_EQ(recorder.progress, (std::vector<std::pair<uint64_t, uint64_t>>{
                                     {0, size}, {40ull * 65536, size}, {size, size}}));
    // The middle value is 40 * 65536 = 2621440 of 2687076 bytes, about 97.6 percent, cut down to
    // 97.
    EXPECT_EQ(recorder.Line(1), (std::vector<std::string>{"Verified 0%%", "Verified 97%%", "Verified 100%%"}));
    // Checking one file does not report the end of the job; OnFinish stays unused here.
    EXPECT_TRUE(recorder.finishes.empty());

    // The digest is compared over its 32 characters, not a prefix.
    std::string wrong = VerMd5Hex(bytes);
    // Swaps in a different hex digit whatever the last one was, so the text stays well formed and
    // differs only in its final character.
    wrong[31] = wrong[31] == '0' ? '1' : '0';
    EXPECT_EQ(engine.VerifyFile(path, wrong.c_str()), 0);
    EXPECT_EQ(engine.VerifyFile(path, VerMd5Hex(bytes).substr(0, 16).c_str()), 0);
}

TEST_F(EngineVersionsTest, VerifyFileEdges) {
    VerRecorder recorder;
    engine.callback = &recorder;
    const std::string empty = dir.WriteFile("empty.arc", "").string();
    // This is the digest of zero bytes, so an empty file is accepted when its companion says it is
    // empty.
    EXPECT_EQ(engine.VerifyFile(empty, "d41d8cd98f00b204e9800998ecf8427e"), 1);
    // An emptied data file does not pass for another file's digest.
    EXPECT_EQ(engine.VerifyFile(empty, VerMd5Hex("the real data").c_str()), 0);
    // A missing file fails even against that digest, so it is not mistaken for an empty one.
    EXPECT_EQ(engine.VerifyFile(Pkg("missing.arc"), "d41d8cd98f00b204e9800998ecf8427e"), 0);
    EXPECT_TRUE(recorder.statuses.empty());

    // With the abort flag up nothing is read and the answer is 1.
    engine.abort = 1;
    EXPECT_EQ(engine.VerifyFile(Pkg("missing.arc"), "x"), 1);
    WritePackage();
    int code = -1;
    ASSERT_EQ(engine.CheckVersion(&code), 1);
    // With the abort flag up, 1 does not mean the package was verified. A caller has to look at
    // the flag before acting on the result.
    EXPECT_EQ(engine.VerifyUpdateData(&recorder), 1);
    EXPECT_TRUE(recorder.statuses.empty());
    EXPECT_TRUE(recorder.progress.empty());
}

TEST_F(EngineVersionsTest, VerifyUpdateDataRefusedWhileAWorkerRuns) {
    WritePackage();
    int code = -1;
    ASSERT_EQ(engine.CheckVersion(&code), 1);
    VerRecorder recorder;
    // The thread's body may end at once, but a std::thread stays joinable until it is joined, so
    // the refusal does not depend on timing.
    engine.worker = std::thread([] {});
    EXPECT_EQ(engine.VerifyUpdateData(&recorder), 0);
    // Needed before the engine goes away, because destroying a std::thread that is still joinable
    // ends the program.
    engine.worker.join();
    EXPECT_TRUE(recorder.statuses.empty());
    // The callback is stored even when the call is refused.
    EXPECT_EQ(engine.callback, &recorder);
}

TEST_F(EngineVersionsTest, FileLengthAndFolderSize) {
    WritePkg("tree/a", std::string(10, 'a'));
    WritePkg("tree/sub/b", std::string(20, 'b'));
    WritePkg("tree/sub/deeper/c", std::string(30, 'c'));
    // Points back to the folder being measured. If links were followed, the walk would count files
    // again or never end; the expected 60 is 10 + 20 + 30, each file once.
    fs::create_directory_symlink(Pkg("tree"), Pkg("tree/sub/loop"));
    uint64_t size = 99;
    EXPECT_EQ(engine.GetFolderSize(Pkg("tree"), &size), 1);
    EXPECT_EQ(size, 60u);
    // An absent folder is a success of size 0, so optional folders need no test beforehand. The 60
    // left from the call above shows that the 0 is really written.
    EXPECT_EQ(engine.GetFolderSize(Pkg("absent"), &size), 1);
    EXPECT_EQ(size, 0u);

    EXPECT_EQ(engine.GetFileLength(Pkg("tree/sub/b"), &size), 1);
    EXPECT_EQ(size, 20u);
    size = 99;
    // GetFileLength is stricter: a folder or an absent path is a failure. It still sets the size
    // to 0, replacing the 99 put there to show it.
    EXPECT_EQ(engine.GetFileLength(Pkg("tree/sub"), &size), 0);
    EXPECT_EQ(size, 0u);
    size = 99;
    EXPECT_EQ(engine.GetFileLength(Pkg("absent"), &size), 0);
    EXPECT_EQ(size, 0u);
}

}  // namespace
