// The texts the card builder adds to the repository's text sources, read
// back the way the search reads them: country names by ISO 3166-1 numeric
// code in each language, the "any city" and "any category" rows, and the
// point categories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

}  // namespace
}  // namespace nav::cardbuilder::card_texts_test
