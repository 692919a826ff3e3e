#include "nav/text/text_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"

namespace nav {
namespace {

using cardbuilder::StringArcLanguage;

constexpr int kA = 0, kC = 2, kClamped = 5, kMessage = 6, kF = 7;

// One language of a generated archive: every string names its language,
// section and number ("en A 12"), so a wrong offset shows at once.
StringArcLanguage MakeLanguage(const std::string& code, const std::string& region,
                               const std::string& separator) {
    StringArcLanguage l;
    l.code = code;
    l.region = region;
    l.separator = separator;
    auto fill = [&](std::vector<std::string>& v, const std::string& name, int n) {
        for (int i = 0; i < n; ++i) v.push_back(code + " " + name + " " + std::to_string(i));
    };
    fill(l.resident[kA], "A", 200);
    fill(l.resident[1], "B", 3);
    fill(l.resident[kC], "C", 4);
    fill(l.resident[3], "D", 5);
    fill(l.resident[4], "E", 6);
    fill(l.resident[kClamped], "clamped", 3);
    fill(l.resident[kMessage], "message", 13);
    fill(l.resident[kF], "F", 2);
    l.resident[kA][7] = "abc-\r\ndef";
    l.resident[kA][8] = "";
    l.coded = {{0x0102, code + " coded 258"}, {0x0007, code + " coded 7"}, {0x0102, "second"}};
    const int demandSizes[8] = {4, 88, 913, 30, 2, 2, 2, 3};
    for (int s = 0; s < 8; ++s) fill(l.demand[s], "d" + std::to_string(s), demandSizes[s]);
    return l;
}

class TextTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        const auto bytes = cardbuilder::BuildStringArc(
            {MakeLanguage("en", "gb", "."), MakeLanguage("de", "de", ",")});
        root_.WriteFile("card/tavrin/app/string.arc", bytes);
        SetStringArchivePath("\\card\\tavrin\\app\\string.arc");
    }
    void TearDown() override {
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    test::TempDir root_;
};

TEST_F(TextTableTest, ResidentSectionsOfTheSelectedLanguage) {
    SetUiLanguage(0);
    ASSERT_NE(pgTextTable, nullptr);
    EXPECT_EQ(GetLanguageCount(), 2);
    EXPECT_EQ(GetUiLanguage(), 0);
    EXPECT_STREQ(GetDecimalSeparator(), ".");
    EXPECT_EQ(pgTextTable->LanguageCode(1), "de");
    EXPECT_EQ(pgTextTable->RegionCode(0), "gb");

    EXPECT_STREQ(GetText(0), "en A 0");
    EXPECT_STREQ(GetText(199), "en A 199");
    EXPECT_STREQ(GetText(8), "");
    EXPECT_STREQ(GetGuidanceTextA(), "en A 127");
    EXPECT_STREQ(GetGuidanceTextB(), "en A 89");
    EXPECT_STREQ(GetSearchTextA(), "en A 181");
    EXPECT_STREQ(GetSearchTextB(), "en A 182");
    EXPECT_STREQ(GetTextB(3), "en C 3");
    EXPECT_STREQ(GetTextC(4), "en D 4");
    EXPECT_STREQ(GetTextD(5), "en E 5");
    EXPECT_STREQ(GetTextE(1), "en F 1");
    EXPECT_STREQ(GetTextClamped(1), "en clamped 1");
    EXPECT_STREQ(GetTextClamped(50), "en clamped 2");
    EXPECT_STREQ(GetMessageText(10), "en message 10");
    EXPECT_STREQ(GetMessageText(13), "");
    EXPECT_STREQ(GetMessageText(-1), "");
    EXPECT_STREQ(GetCodedText(0x0102), "en coded 258");
    EXPECT_STREQ(GetCodedText(7), "en coded 7");
    EXPECT_EQ(GetCodedText(8), nullptr);
    EXPECT_STREQ(GetText(200), "");  // outside the section: empty, not a crash
}

TEST_F(TextTableTest, OnDemandSectionsLoadWhileHeldAndAreFreedByTheLastRelease) {
    SetUiLanguage(0);
    EXPECT_FALSE(pgTextTable->IsLoaded(2));
    EXPECT_EQ(GetCategoryText(88), nullptr);  // not held

    AcquireTextSection(1);
    AcquireTextSection(2);
    AcquireTextSection(2);
    AcquireTextSection(3);
    EXPECT_STREQ(GetCategoryText(0), "en d1 0");
    EXPECT_STREQ(GetCategoryText(87), "en d1 87");
    EXPECT_STREQ(GetCategoryText(88), "en d2 0");
    EXPECT_STREQ(GetCategoryText(1000), "en d2 912");
    EXPECT_STREQ(GetCategoryText(1001), "en d3 0");
    EXPECT_EQ(GetCategoryText(10001), nullptr);
    EXPECT_EQ(GetCategoryText(1031), nullptr);  // beyond section 3's strings
    EXPECT_STREQ(GetDemandText2(5), "en d2 5");

    ReleaseTextSection(2);
    EXPECT_TRUE(pgTextTable->IsLoaded(2));
    EXPECT_EQ(pgTextTable->UseCount(2), 1);
    ReleaseTextSection(2);
    EXPECT_FALSE(pgTextTable->IsLoaded(2));
    EXPECT_EQ(GetDemandText2(5), nullptr);
    ReleaseTextSection(2);  // not below zero
    EXPECT_EQ(pgTextTable->UseCount(2), 0);

    for (int s : {0, 4, 5, 6, 7}) AcquireTextSection(s);
    EXPECT_STREQ(GetDemandText0(3), "en d0 3");
    EXPECT_STREQ(GetDemandText4(1), "en d4 1");
    EXPECT_STREQ(GetDemandText5(0), "en d5 0");
    EXPECT_STREQ(GetDemandText6(1), "en d6 1");
    EXPECT_STREQ(GetDemandText7(2), "en d7 2");
}

TEST_F(TextTableTest, LanguageSwitchReloadsResidentAndHeldSections) {
    SetUiLanguage(0);
    AcquireTextSection(2);
    AcquireTextSection(7);
    SetUiLanguage(1);
    EXPECT_EQ(GetUiLanguage(), 1);
    EXPECT_STREQ(GetDecimalSeparator(), ",");
    EXPECT_STREQ(GetText(3), "de A 3");
    EXPECT_STREQ(GetMessageText(12), "de message 12");
    // Held sections come back in the new language with their use counts.
    EXPECT_STREQ(GetCategoryText(90), "de d2 2");
    EXPECT_STREQ(GetDemandText7(0), "de d7 0");
    EXPECT_EQ(pgTextTable->UseCount(2), 1);
    EXPECT_FALSE(pgTextTable->IsLoaded(1));

    SetUiLanguage(20);  // beyond the archive: language 0
    EXPECT_EQ(GetUiLanguage(), 0);
    EXPECT_STREQ(GetText(3), "en A 3");
    ReleaseTextSection(2);
    ReleaseTextSection(7);
}

TEST_F(TextTableTest, CopyTextJoinsBrokenWordsAndKeepsToTheDestination) {
    SetUiLanguage(0);
    char out[32];
    EXPECT_EQ(CopyText(7, out, sizeof out, false), 7u);
    EXPECT_STREQ(out, "abc def");
    EXPECT_EQ(CopyText(7, out, sizeof out, true), 3u);
    EXPECT_STREQ(out, "abc");
    char small[5];
    EXPECT_EQ(CopyText(0, small, sizeof small, false), 4u);
    EXPECT_STREQ(small, "en A");
    EXPECT_EQ(CopyText(0, small, 0, false), 0u);
    EXPECT_EQ(CopyTextLines("one\r\ntwo", out, sizeof out, false), 8u);
    EXPECT_STREQ(out, "one  two");
    AcquireTextSection(7);
    EXPECT_EQ(CopyDemandText7(1, out, sizeof out, true), 7u);
    EXPECT_STREQ(out, "en d7 1");
    ReleaseTextSection(7);
}

TEST_F(TextTableTest, CameraTypeNamesFollowTheUiLanguage) {
    EXPECT_STREQ(CameraTypeName(2, 1), "Blitzer");
    EXPECT_STREQ(CameraTypeName(2, 15), "STAUGEBÜHR");
    EXPECT_STREQ(CameraTypeName(3, 15), "CONGESTIEHEFFING");
    EXPECT_STREQ(CameraTypeName(12, 1), "Flitspaal");  // Flemish shows the Dutch names
    EXPECT_STREQ(CameraTypeName(6, 22), "LOW BRIDGE");  // Danish the English ones
    EXPECT_STREQ(CameraTypeName(13, 1), "GATSO");
    EXPECT_STREQ(CameraTypeName(1, 1), "RADAR");
    EXPECT_STREQ(CameraTypeName(8, 1), "AUTOVELOX");
    EXPECT_STREQ(CameraTypeName(11, 1), "FOTORADAR");
    EXPECT_STREQ(CameraTypeName(4, 1), "Hast Kam");
    EXPECT_STREQ(CameraTypeName(5, 1), "Nop.kam");
    EXPECT_STREQ(CameraTypeName(2, 23), "UNBEKANNT");
    EXPECT_STREQ(CameraTypeName(0, 16), "Red Light");
}

TEST_F(TextTableTest, DamagedArchivesLeaveEmptyTextsNotACrash) {
    const auto full = cardbuilder::BuildStringArc({MakeLanguage("en", "gb", ".")});
    for (size_t cut : {size_t{100}, size_t{4096 + 100}, full.size() / 2, full.size() - 3}) {
        SCOPED_TRACE(cut);
        FreeTextTable();
        root_.WriteFile("card/tavrin/app/string.arc",
                        std::vector<uint8_t>(full.begin(), full.begin() + cut));
        SetUiLanguage(0);
        ASSERT_NE(pgTextTable, nullptr);
        // Callers print these without a check: text or "", never null.
        const char* text = GetText(199);
        const char* message = GetMessageText(12);
        ASSERT_NE(text, nullptr);
        ASSERT_NE(message, nullptr);
        if (cut < 4096 + 100) {
            // Nothing of the language's sections survives the cut.
            EXPECT_STREQ(text, "");
            EXPECT_STREQ(message, "");
        }
        AcquireTextSection(7);
        EXPECT_EQ(GetDemandText7(2), nullptr);
        ReleaseTextSection(7);
    }
    // A count far beyond the file is refused before anything is allocated.
    auto huge = full;
    huge[4096 + 4] = 0xFF;
    huge[4096 + 5] = 0xFF;
    huge[4096 + 6] = 0xFF;
    huge[4096 + 7] = 0x7F;
    FreeTextTable();
    root_.WriteFile("card/tavrin/app/string.arc", huge);
    SetUiLanguage(0);
    EXPECT_STREQ(GetText(0), "");
}

// The repository's text sources parse, and each language has the fatal
// start-up messages.
TEST(TextSourcesTest, RepositoryTextsHaveTheFatalMessages) {
    const char* data = std::getenv("NAV_TEST_DATA");
    const std::filesystem::path texts =
        std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "tools" / "cardbuilder" / "texts";
    for (const char* name : {"en.txt", "fr.txt", "de.txt"}) {
        SCOPED_TRACE(name);
        StringArcLanguage l;
        std::string error;
        ASSERT_TRUE(cardbuilder::ReadTextSource(texts / name, &l, &error)) << error;
        ASSERT_GE(l.resident[kMessage].size(), 13u);
        for (int m : {10, 11, 12}) EXPECT_FALSE(l.resident[kMessage][m].empty()) << m;
    }
    StringArcLanguage l;
    std::string error;
    EXPECT_FALSE(cardbuilder::ParseTextSource("language en\n[Q]\n1 x\n", &l, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_FALSE(cardbuilder::ParseTextSource("[A]\n1 x\n", &l, &error));  // no language
    ASSERT_TRUE(cardbuilder::ParseTextSource("language en\n[A]\n2 a\\nb\\s\n[coded]\n0x10 c\n", &l, &error));
    ASSERT_EQ(l.resident[kA].size(), 3u);
    EXPECT_EQ(l.resident[kA][2], "a\nb ");
    EXPECT_EQ(l.coded.at(0).first, 0x10);
}

}  // namespace
}  // namespace nav
