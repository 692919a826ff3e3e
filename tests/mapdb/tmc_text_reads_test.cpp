// The event-text reads of the TMC text table: the language block, a string
// of the index and an event's text, on tables written with the card
// builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nav/mapdb/tmc_tables.h"
#include "nav/test/text_card.h"

namespace nav {
namespace {

// Three texts per block; block 1 German (9, with its own character table),
// block 2 French (7). The default block's second text is empty.
cardbuilder::TmcTextSpec ThreeBlockSpec() {
    cardbuilder::TmcTextSpec s;
    s.codes = {1, 2, 11};
    s.slotLanguages = {0x80 | 9, 7};
    s.texts = {{"default one", "", "default three"}, {"eins", "zwei", "drei"}, {"un", std::string(255, 'x'), "trois"}};
    return s;
}

struct TextTableCard {
    test::TextCard card;
    TmcTextTable table;

    explicit TextTableCard(std::vector<uint8_t> section) {
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecTmcTexts, std::move(section));
    }
    int Open() {
        const int err = card.Open(true);
        return err != 0 ? err : table.Open(&card.db());
    }
};

TEST(TmcTextReads, SelectLanguageFindsListedCodesAndFallsBackToTheDefaultBlock) {
    TextTableCard c(cardbuilder::BuildTmcTextSection(ThreeBlockSpec()));
    ASSERT_EQ(c.Open(), 0);
    struct Row {
        uint8_t code;
        int block;
        uint8_t cached;
    } rows[] = {
        {9, 1, 9},             // the character-table bit is not part of the code
        {7, 2, 7},
        {7, 2, 7},             // again, from the cache
        {0, 0, 255},           // not listed
        {0x89, 0, 255},        // a language byte is not a code
        {9, 1, 9},
        {255, 0, 255},         // "none" itself
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.code));
        EXPECT_EQ(c.table.SelectLanguage(r.code), r.block);
        EXPECT_EQ(c.table.currentSlot(), r.block);
        EXPECT_EQ(c.table.currentLanguage(), r.cached);
    }
}

TEST(TmcTextReads, ReadStringTerminatesAndRefusesWhatDoesNotFit) {
    TextTableCard c(cardbuilder::BuildTmcTextSection(ThreeBlockSpec()));
    ASSERT_EQ(c.Open(), 0);
    struct Row {
        uint32_t n;
        int size;
        int length;
        const char* text;
    } rows[] = {
        {0, 64, 11, "default one"},
        {2, 14, 13, "default three"},  // exactly room for the terminator
        {2, 13, 0, nullptr},           // no room for it
        {3, 64, 4, "eins"},            // block 1 starts after C entries
        {8, 64, 5, "trois"},           // the last entry
        {1, 64, 0, ""},                // empty
        {7, 256, 255, nullptr},        // the longest a string can be
        {9, 64, 0, nullptr},           // past L x C entries
        {0xFFFFFFFF, 64, 0, nullptr},
        {0, 0, 0, nullptr},            // no buffer at all
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        char buffer[300];
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(c.table.ReadString(r.n, buffer, r.size), r.length);
        if (r.text != nullptr) {
            EXPECT_STREQ(buffer, r.text);
        }
        if (r.length > 0) {
            EXPECT_EQ(buffer[r.length], 0);
        }
    }
}

TEST(TmcTextReads, GetEventTextReadsTheLanguageBlock) {
    TextTableCard c(cardbuilder::BuildTmcTextSection(ThreeBlockSpec()));
    ASSERT_EQ(c.Open(), 0);
    struct Row {
        uint8_t language;
        int index;
        int size;
        int length;
        const char* text;
    } rows[] = {
        {9, 0, 64, 4, "eins"},
        {7, 2, 64, 5, "trois"},
        {3, 2, 64, 13, "default three"},  // not listed: the default block
        {3, 1, 64, -1, nullptr},          // empty
        {9, -1, 64, -1, nullptr},
        {9, 3, 64, -1, nullptr},          // not below C
        {7, 1, 256, 255, nullptr},
        {7, 1, 255, -1, nullptr},         // does not fit
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(r.language) << "/" << r.index);
        char buffer[300] = {};
        EXPECT_EQ(c.table.GetEventText(r.language, r.index, buffer, r.size), r.length);
        if (r.text != nullptr) {
            EXPECT_STREQ(buffer, r.text);
        }
    }
}

TEST(TmcTextReads, AnEntryPointingPastTheSectionReadsAsNothing) {
    std::vector<uint8_t> section = cardbuilder::BuildTmcTextSection(ThreeBlockSpec());
    // Two language bytes from 515, the three codes from 518, the index
    // from 524: entry 0 claims 5 bytes at the end of the offset range.
    const uint8_t bad[4] = {0xFF, 0xFF, 0xFF, 5};
    std::memcpy(&section[524], bad, 4);
    TextTableCard c(std::move(section));
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.table.entriesAt(), 524u);
    char buffer[64];
    EXPECT_EQ(c.table.ReadString(0, buffer, sizeof buffer), 0);
    EXPECT_EQ(c.table.GetEventText(0, 0, buffer, sizeof buffer), -1);
    EXPECT_EQ(c.table.GetEventText(0, 2, buffer, sizeof buffer), 13);
}

}  // namespace
}  // namespace nav
