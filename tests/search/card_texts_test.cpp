// The texts the card builder adds to the repository's text sources, read
// back the way the search reads them: country names by ISO 3166-1 numeric
// code in each language, the "any city" and "any category" rows, and the
// point categories; and the region list's small flag of each country.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "nav/cardbuilder/osm_card.h"
#include "nav/cardbuilder/string_arc_writer.h"
#include "nav/cardbuilder/text_countries.h"
#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"

namespace nav::cardbuilder::card_texts_test {
namespace {

std::filesystem::path RepositoryTexts() {
    const char* data = std::getenv("NAV_TEST_DATA");
    return std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "tools" / "cardbuilder" / "texts";
}

class CardTextsTest : public ::testing::Test {
protected:
    void TearDown() override {
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    // Writes the archive as mkcard --texts does and opens it.
    void WriteAndOpen(const std::vector<std::filesystem::path>& sources) {
        ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
        const std::filesystem::path arc = root_.path() / "card" / "tavrin" / "app" / "string.arc";
        std::filesystem::create_directories(arc.parent_path());
        std::string error;
        ASSERT_TRUE(WriteStringArc(arc, sources, &error, AddCardTexts)) << error;
        SetStringArchivePath("\\card\\tavrin\\app\\string.arc");
    }
    test::TempDir root_;
};

TEST_F(CardTextsTest, RepositoryLanguagesNameEveryCountryAnyCityAndAnyCategory) {
    const std::filesystem::path texts = RepositoryTexts();
    WriteAndOpen({texts / "en.txt", texts / "fr.txt", texts / "de.txt"});
    struct Language {
        const char* code;
        const char* germany;
        const char* unitedStates;
        const char* anyCity;
        const char* anyCategory;
    };
    const Language languages[] = {
        {"en", "Germany", "United States", "Any city", "Any category"},
        {"fr", "Allemagne", "États-Unis", "Toutes les villes", "Toutes les catégories"},
        {"de", "Deutschland", "Vereinigte Staaten", "Alle Orte", "Alle Kategorien"},
    };
    for (int lang = 0; lang < static_cast<int>(std::size(languages)); ++lang) {
        const Language& l = languages[lang];
        SCOPED_TRACE(l.code);
        SetUiLanguage(lang);
        ASSERT_EQ(pgTextTable->LanguageCode(lang), l.code);
        ASSERT_NE(GetCodedText(276), nullptr);
        EXPECT_STREQ(GetCodedText(276), l.germany);
        ASSERT_NE(GetCodedText(840), nullptr);
        EXPECT_STREQ(GetCodedText(840), l.unitedStates);
        for (const CountryInfo& c : CountryTable()) {
            const char* name = GetCodedText(c.numeric);
            ASSERT_NE(name, nullptr) << c.alpha2;
            EXPECT_EQ(std::string_view(name), CountryName(c, l.code)) << c.alpha2;
            EXPECT_FALSE(std::string_view(name).empty()) << c.alpha2;
        }
        // One entry a country: nothing but the countries is coded.
        EXPECT_EQ(static_cast<size_t>(pgTextTable->CodedCount()), CountryTable().size());
        EXPECT_EQ(GetCodedText(0xFFFF), nullptr);
        EXPECT_STREQ(GetSearchTextA(), l.anyCity);
        EXPECT_STREQ(GetSearchTextB(), l.anyCategory);
        // The completion still gives the point categories their names.
        AcquireTextSection(1);
        ASSERT_NE(GetCategoryText(1), nullptr);
        EXPECT_STRNE(GetCategoryText(1), "");
        ReleaseTextSection(1);
    }
}

// A source's own country text wins; a language without translations names
// the countries in English.
TEST_F(CardTextsTest, SourceTextsWinAndOtherLanguagesTakeEnglish) {
    const std::filesystem::path source = root_.path() / "it.txt";
    {
        std::ofstream out(source);
        out << "language it\n[coded]\n0x0114 Germania\n0x0001 Uno\n";
    }
    WriteAndOpen({source});
    SetUiLanguage(0);
    EXPECT_STREQ(GetCodedText(276), "Germania");
    EXPECT_STREQ(GetCodedText(1), "Uno");
    EXPECT_STREQ(GetCodedText(250), "France");
    EXPECT_STREQ(GetCodedText(752), "Sweden");
    // The source's code is not written a second time.
    EXPECT_EQ(static_cast<size_t>(pgTextTable->CodedCount()), CountryTable().size() + 1);
}

// The frames of the region list's flag set, by the picture each is drawn
// from, as the image lists beside the pictures give them.
std::map<int, std::string> SmallFlagFrames() {
    const char* data = std::getenv("NAV_TEST_DATA");
    const std::filesystem::path images =
        std::filesystem::path(data ? data : "tests/data") / ".." / ".." / "tools" / "cardbuilder" / "images";
    std::map<int, std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sets", 0) != 0 || entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        std::string line;
        bool inSet = false;
        while (std::getline(in, line)) {
            if (line.rfind("set ", 0) == 0) {
                inSet = line == "set SMALLFLAG";
                continue;
            }
            std::istringstream fields(line);
            int frame = -1, kind = -1;
            std::string picture;
            if (inSet && fields >> frame >> kind >> picture) frames[frame] = picture;
        }
    }
    return frames;
}

// Every country the builder knows has one flag in the region list's set,
// frames 0 to n - 1 without a gap; the search engine shows the United
// States' flag as frame 0 and Canada's as frame 1.
TEST(CardSmallFlagsTest, OneFlagPerCountryInTheEnginesOrder) {
    const std::map<int, std::string> frames = SmallFlagFrames();
    ASSERT_EQ(frames.size(), CountryTable().size());
    EXPECT_EQ(frames.rbegin()->first + 1, static_cast<int>(frames.size()));
    EXPECT_EQ(frames.at(0), "smallflag_us");
    EXPECT_EQ(frames.at(1), "smallflag_ca");
    for (const CountryInfo& c : CountryTable()) {
        const std::string want = std::string("smallflag_") + c.alpha2;
        EXPECT_EQ(std::count_if(frames.begin(), frames.end(), [&](const auto& f) { return f.second == want; }), 1)
            << c.alpha2;
    }
}

}  // namespace
}  // namespace nav::cardbuilder::card_texts_test
