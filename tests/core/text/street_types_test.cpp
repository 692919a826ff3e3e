// Street-type abbreviation: the cases of each table that tell its rules,
// the rows whose stored form was mended, the capacity guard and the order
// of every table.
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "nav/text/street_types.h"

namespace nav {
namespace {

// Runs one text through AbbreviateStreetType in a buffer of exactly
// capacity bytes (so the sanitizer sees any write past it).
std::string Abbreviate(unsigned index, const std::string& text, int* length, size_t capacity = 256) {
    std::vector<char> buffer(capacity);
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    *length = AbbreviateStreetType(index, buffer.data(), static_cast<int>(text.size()), capacity);
    return std::string(buffer.data());
}

struct AbbreviationCase {
    unsigned index;
    std::string text;
    std::string result;  // also gives the length answered
};

void ExpectAbbreviations(std::span<const AbbreviationCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + c.text);
        int length = -1;
        EXPECT_EQ(Abbreviate(c.index, c.text, &length), c.result);
        EXPECT_EQ(length, static_cast<int>(c.result.size()));
    }
}

TEST(StreetTypes, ShortensTheLeadingStreetType) {
    const AbbreviationCase cases[] = {
        {0, "AVENUE", "AV."},
        // A word only when the text ends after it or goes on with a space.
        {0, "AVENUES", "AVENUES"},
        {0, "AVENUE-X", "AVENUE-X"},
        {0, "AVENUE,X", "AVENUE,X"},
        {0, "AVE", "AVE"},
        // Byte for byte: lower case is no match.
        {0, "avenue", "avenue"},
        {0, "STREET AVENUE", "ST. AVENUE"},  // one replacement, at the start only
        {0, "MAIN STREET", "MAIN STREET"},
        // A longer word stands before the shorter one it begins with.
        {0, "TRAILER PARK NORTH", "TLPK. NORTH"},
        {0, "TRAILER NORTH", "TRLR. NORTH"},
        {15, "CALLE PARTICULAR DE SOL", "C.PART. DE SOL"},
        {15, "CALLE PARTICULAR SOL", "C.PART. SOL"},
        {15, "CALLE MAYOR", "C/ MAYOR"},
        {15, "AVENIDA DE LA PAZ", "AVDA.DE LA PAZ"},
        // The one short form longer than its word: the rest survives.
        {22, "ALEEA ROZELOR", "ALLEE. ROZELOR"},
        {22, "ALEEA", "ALLEE."},
        // Languages without a table, and indexes past the tables.
        {6, "KATU", "KATU"},
        {6, "AVENUE", "AVENUE"},
        {10, "AVENUE", "AVENUE"},
        {17, "AVENUE", "AVENUE"},
        {25, "AVENUE", "AVENUE"},
        {0xFFFFFFFFu, "AVENUE", "AVENUE"},
        {7, "RUE X", "R. X"},
        {7, "RUE", "R."},
        {7, "VILLA DE LA X", "DE LA X"},
        {7, "VILLA DU PARC", "DU PARC"},
        {7, "RUELLE DE LA GARE", "RUELLE GARE"},
        {11, "PIAZZA DELLA SIGNORIA", "PZA. SIGNORIA"},
        {11, "PIAZZA GARIBALDI", "P.ZZA. GARIBALDI"},
        {9, "BRÜCKE X", "BR. X"},
        {4, "STRÆDE", "STR."},
        // The empty text.
        {0, "", ""},
    };
    ExpectAbbreviations(cases);
}

// Rows whose stored word or short form had lost or mixed up letters.
TEST(StreetTypes, MendedRows) {
    const AbbreviationCase cases[] = {
        {13, "QUINTA DO SOL", "QTA. DO SOL"},
        {8, "COSTA DOS MOUROS", "CSTA.DOS MOUROS"},
        {8, "COSTA DE ABAIXO", "CSTA.DE ABAIXO"},
        {11, "GIARDINO DEI CIGNI", "GIARD. DEI CIGNI"},
        {11, "LARGO GARIBALDI", "L.GO. GARIBALDI"},
        {7, "RUELLE À LA FONTAINE", "RUELLE FONTAINE"},
        {7, "RUELLE À L' EGLISE", "RUELLE EGLISE"},
        {7, "RUELLE À", "RUELLE"},
        {11, "LOCALITÀ BOSCO", "LOC. BOSCO"},
        {20, "BULVĀRIS BRĪVĪBAS", "BUL. BRĪVĪBAS"},
        // No row stands for a lost letter any more.
        {7, "RUELLE ? LA FONTAINE", "RUELLE ? LA FONTAINE"},
        {11, "LOCALIT? BOSCO", "LOCALIT? BOSCO"},
        {11, "PIAZZA ? X", "P.ZZA. ? X"},
        {20, "BULV?RIS X", "BULV?RIS X"},
        {24, "????? X", "????? X"},
    };
    ExpectAbbreviations(cases);
    EXPECT_TRUE(StreetTypeTable(24).empty());
}

// ALEEA grows by a byte: a text that fills the callers' 256-byte buffer
// must be left alone rather than written past its end.
TEST(StreetTypes, RefusesWhatDoesNotFitTheBuffer) {
    const std::string full = "ALEEA " + std::string(249, 'X');  // 255 bytes
    ASSERT_EQ(full.size(), 255u);
    int length = -1;
    EXPECT_EQ(Abbreviate(22, full, &length, 256), full);
    EXPECT_EQ(length, 255);

    const std::string fits = "ALEEA " + std::string(248, 'X');  // 254 bytes: 255 and the zero
    EXPECT_EQ(Abbreviate(22, fits, &length, 256), "ALLEE. " + std::string(248, 'X'));
    EXPECT_EQ(length, 255);

    // Shortening needs no more room than the text had.
    EXPECT_EQ(Abbreviate(0, "AVENUE X", &length, 9), "AV. X");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Abbreviate(22, "ALEEA", &length, 6), "ALEEA");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Abbreviate(22, "ALEEA", &length, 7), "ALLEE.");
    EXPECT_EQ(length, 6);
}

// The first matching row wins, so a row whose word begins with an earlier
// row's word and a space could never be reached.
TEST(StreetTypes, EveryRowCanMatch) {
    for (unsigned index = 0; index < kStreetTypeTableCount; ++index) {
        const auto rows = StreetTypeTable(index);
        for (size_t j = 0; j < rows.size(); ++j) {
            const std::string word(rows[j].word);
            SCOPED_TRACE(std::to_string(index) + " " + word);
            EXPECT_FALSE(word.empty());
            EXPECT_EQ(word.find('?'), std::string::npos);
            EXPECT_FALSE(rows[j].shortForm.empty());
            for (size_t k = 0; k < j; ++k) {
                const std::string earlier = std::string(rows[k].word) + " ";
                EXPECT_NE(word.compare(0, earlier.size(), earlier), 0) << "hidden by " << rows[k].word;
                EXPECT_NE(word, rows[k].word);
            }
        }
    }
}

}  // namespace
}  // namespace nav
