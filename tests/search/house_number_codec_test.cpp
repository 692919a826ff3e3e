// House numbers through the card builder's encoders and back through the
// street table: every number form and sub-kind in both codings, form 1's
// codings, extension lists, set bytes and flags, the skip over earlier
// links agreeing with the decode, printing, the format's own byte strings,
// and random number data that must never lead a read out of the section.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "nav/cardbuilder/street_table_writer.h"
#include "nav/search/code_page.h"
#include "nav/search/house_number_table.h"
#include "nav/test/text_card.h"

namespace nav::search::codec_test {
namespace {

using cardbuilder::HouseRangeSpec;
using cardbuilder::HouseSetSpec;
using cardbuilder::LinkNumbersSpec;
using cardbuilder::StreetSpec;
using cardbuilder::StreetTableSpec;
using Bytes = std::vector<uint8_t>;

// Slot 138 in the numbering of the text cards.
constexpr uint32_t kSecStreetTable = 23;

// Every card of these tests uses this page. Both lists are set to the same length of two, whatever
// the fixture put there.
cardbuilder::CodePageSpec OneRegionPage() {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(4);
    s.rowGroups.assign(2, 0);
    s.tokens.assign(2, {{11}});
    return s;
}

// A card whose street table has one region with one street in the origin
// tile: links 0 to S - 1, their number data as given.
struct NumberCard {
    // Members are destroyed in reverse order, so the table goes before the page and the page
    // before the card, whose database Open() passes to both by address. Keep the card first.
    test::TextCard card;
    CodePage page;
    HouseNumberTable table;
    // Size of the section as finally built, any padding included. Tests hold the end of the last
    // link's data and every answered position against it.
    uint64_t sectionSize = 0;

    // endAtPage: the section fills whole container pages, so that its last
    // byte is the last byte of the street's last raw link (which may grow
    // by up to three bytes): a place list in front takes up the rest.
    NumberCard(int mapType, std::vector<std::optional<LinkNumbersSpec>> numbers, bool endAtPage = false) {
        // The link count comes from numbers.size(), one link per entry, with an empty optional
        // standing for a link without number data. The loop must therefore run before numbers is
        // moved into the street.
        StreetTableSpec spec;
        spec.mapType = mapType;
        spec.totalStreets = 1;
        cardbuilder::StreetRegionSpec region;
        StreetSpec street;
        street.tiles.resize(1);
        for (size_t k = 0; k < numbers.size(); ++k) street.tiles[0].links.push_back(static_cast<uint16_t>(k));
        street.numbers = std::move(numbers);
        region.streets.push_back(std::move(street));
        spec.regions.push_back(std::move(region));
        Bytes section = cardbuilder::BuildStreetTableSection(spec);
        // The first build is thrown away here. FillPages changes the spec and builds again,
        // because padding alters both the last link's raw bytes and the place list.
        if (endAtPage) section = FillPages(spec);
        sectionSize = section.size();
        card.header.mapType = static_cast<uint8_t>(mapType);
        card.header.codeProperties = {9, 0, 30, 34};
        card.SetSection(test::kSecCodePage, cardbuilder::BuildCodePageSection(OneRegionPage()));
        card.AddTile(0, 0, 1);
        card.SetSection(kSecStreetTable, std::move(section));
    }
    // Works by building, measuring and building again, so it needs no knowledge of the writer's
    // layout beyond the costs noted below. At least one link must have number data, as the
    // alignment step writes through the pointer to the last such link. The random test keeps to
    // this by never leaving its final link empty.
    static Bytes FillPages(StreetTableSpec& spec) {
        constexpr size_t kPage = 4096;  // the container's page
        LinkNumbersSpec* last = nullptr;
        for (auto& link : spec.regions[0].streets[0].numbers) {
            // The pointer leads into the street's own list, which nothing below resizes, so it
            // stays valid across the rebuilds.
            if (link) last = &*link;
        }
        Bytes section = cardbuilder::BuildStreetTableSection(spec);
        // The region block is four-aligned: the record decides the rest.
        while (section.size() % 4 != 0) {
            // The value of a filler byte does not matter to the alignment. Taking the low byte of
            // the current size merely makes successive fillers differ.
            last->raw.push_back(static_cast<uint8_t>(section.size()));
            section = cardbuilder::BuildStreetTableSection(spec);
        }
        // The group is appended once and then filled through a reference. A second append to
        // postcodes could move the group and leave that reference dangling.
        spec.postcodes.emplace_back();
        std::vector<uint32_t>& pad = spec.postcodes.back().streets;
        // Repeats until the size is an exact multiple of the page. By the costs noted below, a
        // section of 300 bytes lacks 3796, so (3796 - 4) / 2 = 1896 streets fill it in one pass.
        // Lacking just 4, the sum gives no street, one is forced in, the size passes the page end
        // by 2, and the next pass adds 4094 / 2 = 2047.
        for (section = cardbuilder::BuildStreetTableSection(spec); section.size() % kPage != 0;
             section = cardbuilder::BuildStreetTableSection(spec)) {
            // The deficit lies between 1 and 4096 - 1, since the loop ends when the remainder is
            // 0. The subtraction of 4 below is unsigned and would wrap for a deficit under 4,
            // which is why the size is brought to a multiple of four first.
            const size_t deficit = kPage - section.size() % kPage;
            // Two bytes a street, four for the group's head.
            const size_t add = pad.empty() ? (deficit - 4) / 2 : deficit / 2;
            // The second half of the condition pushes a street even when add is 0, so the group is
            // never left empty and the loop makes progress. Each number is one above the last,
            // because pad.size() is read before the push.
            for (size_t k = 0; k < add || pad.empty(); ++k) pad.push_back(1000000 + static_cast<uint32_t>(pad.size()));
        }
        return section;
    }
    // Opens the card and reads the street: its link count.
    int Open() {
        // The order is fixed: the page reads from the opened card, the table needs both, and a
        // region must be selected before a street in it is read. Any failure gives -1, which no
        // test expects, so comparing the result with the number of links checks success and count
        // together. The link reads in the tests take just a link number, so they come after this
        // call.
        if (card.Open() != 0 || page.Open(&card.db(), false) != 0) return -1;
        if (table.Open(&card.db(), &page, 1) != 0 || table.SelectRegion(0) != 0) return -1;
        StreetLinks links;
        if (table.ReadStreetLinks(0, &links) != 1) return -1;
        return static_cast<int>(links.linkCount());
    }
};

// The callback runs last and so may override anything set before it. Fields that neither touches
// keep the spec's defaults. An empty function tests false and is skipped.
HouseRangeSpec Range(int form, uint32_t first, uint32_t last, const std::function<void(HouseRangeSpec&)>& more = {}) {
    HouseRangeSpec r;
    r.form = static_cast<uint8_t>(form);
    r.first = first;
    r.last = last;
    if (more) more(r);
    return r;
}

// No range on that side.
HouseRangeSpec None() {
    HouseRangeSpec r;
    // Parity 0 marks the side as absent. It reads back as form 0, unlike a form 1 range from 0 to
    // 0, which keeps its form.
    r.parity = 0;
    return r;
}

// Gives the part of a text that the decoder keeps. The 20 letters of the case \"8 long text cut\"
// come back as the first 15, and shorter texts pass unchanged.
std::string Cut(const std::string& s) { return s.substr(0, HouseNumberRange::kTextMax); }

// Forms 10 to 12 print no numbers and form 22 carries texts instead, so for these the decoded
// first and last must be 0 whatever the spec says.
bool HasNumbers(int form) { return (form >= 1 && form <= 9) || (form >= 13 && form <= 21); }

// The decoded range holds what was encoded; the fields the form does not
// use stay 0.
void ExpectDecoded(const HouseRangeSpec& in, const HouseNumberRange& out, char sep) {
    // Most fields are compared one to one, so a spec must leave at zero whatever its form does not
    // store. The separator is passed in by the caller, since it follows from the form and sub-kind
    // and not from a value the case sets in its range.
    EXPECT_EQ(out.form, in.form);
    EXPECT_EQ(out.first, HasNumbers(in.form) ? in.first : 0u);
    EXPECT_EQ(out.last, HasNumbers(in.form) ? in.last : 0u);
    EXPECT_EQ(out.block, in.block);
    EXPECT_EQ(out.letter, in.letter);
    EXPECT_EQ(out.letter2, in.letter2);
    EXPECT_EQ(out.letter3, in.letter3);
    EXPECT_EQ(out.sep, sep);
    EXPECT_EQ(out.dir, in.dir);
    EXPECT_EQ(out.dir2, in.dir2);
    EXPECT_EQ(out.width, in.width);
    EXPECT_EQ(out.width2, in.width2);
    EXPECT_EQ(out.flag, in.flag);
    EXPECT_EQ(out.sub, in.sub);
    EXPECT_EQ(out.extra, in.extra);
    EXPECT_EQ(out.textLength, Cut(in.text).size());
    EXPECT_EQ(std::string(out.text), Cut(in.text));
    EXPECT_EQ(out.firstMark, in.firstMark);
    EXPECT_EQ(out.lastMark, in.lastMark);
    EXPECT_EQ(out.firstPart, in.firstPart);
    EXPECT_EQ(out.lastPart, in.lastPart);
    // From sub-kind 4 on, the fixed text is expected to be dropped. Cases 22/4 and 22/7 give \"B\"
    // and must read back an empty string.
    EXPECT_EQ(std::string(out.fixedText), in.sub >= 4 ? std::string() : Cut(in.fixedText));
    EXPECT_EQ(std::string(out.firstText), Cut(in.firstText));
    EXPECT_EQ(std::string(out.lastText), Cut(in.lastText));
}

// Keeps two outcomes apart: Format returning false becomes \"(none)\" for both ends, while a range
// that formats to nothing gives two empty strings. Both kinds appear in the case table.
std::pair<std::string, std::string> Printed(const HouseNumberRange& r) {
    char a[64], b[64];
    // Filling with a letter leaves no stray zero byte in the buffers, so a missing terminator
    // shows up as trailing x characters and is not hidden by memory that happened to be zero.
    std::memset(a, 'x', sizeof a);
    std::memset(b, 'x', sizeof b);
    if (!r.Format(a, b, sizeof a)) return {"(none)", "(none)"};
    return {a, b};
}

// The same record serves as encoder input and as expectation: the range is encoded, compared field
// by field after decoding, and its printed ends are matched with the two strings.
struct FormCase {
    const char* name;
    HouseRangeSpec range;
    const char* printedFirst;
    const char* printedLast;
    char sep = 0;
    bool variantBOnly = false;  // forms 16 to 22 need the wider head of map type 2
};

// Builds a fresh list on every call, so a caller may alter the cases or move them out. The first
// block suits every map type tested, and what the helper b appends is for map type 2 alone.
std::vector<FormCase> FormCases() {
    using R = HouseRangeSpec;
    // The flag's effect depends on the form. In form 3 it pads the first number to the length of
    // the last, 9 and 123 giving B009 and B123. In form 7 it puts a zero before the block, 12
    // giving 012, while width pads the number, 5 giving 05. In form 14 a mark without a part
    // prints 0, as in \"14 0\", but without a mark nothing follows the number.
    std::vector<FormCase> c = {
        {"1 size 1", Range(1, 1, 9), "1", "9"},
        {"1 size 2 up", Range(1, 300, 310), "300", "310"},
        {"1 size 2 down", Range(1, 20, 16, [](R& r) { r.size = 2; }), "20", "16"},
        {"1 size 3 up", Range(1, 70000, 16000000), "70000", "16000000"},
        {"1 size 3 down", Range(1, 900, 0), "900", "0"},
        {"1 size 3 small", Range(1, 5, 7, [](R& r) { r.size = 3; }), "5", "7"},
        {"1 head", Range(1, 4, 8, [](R& r) { r.head = true; }), "4", "8"},
        {"1 head size 3", Range(1, 40000, 4, [](R& r) { r.head = true; }), "40000", "4"},
        {"2", Range(2, 5, 9, [](R& r) { r.block = 12, r.dir = 'N'; }), "12N5", "12N9"},
        {"2 W", Range(2, 5, 300, [](R& r) { r.block = 0x3FFF, r.dir = 'W'; }), "16383W5", "16383W300"},
        {"3 zero fill", Range(3, 9, 123, [](R& r) { r.letter = 'B', r.flag = 1; }), "B009", "B123"},
        {"3", Range(3, 9, 123, [](R& r) { r.letter = 'Z'; }), "Z9", "Z123"},
        {"4", Range(4, 23810, 23890, [](R& r) { r.dir = 'N', r.dir2 = 'W', r.block = 64; }), "N64W23810", "N64W23890"},
        {"4 WS", Range(4, 1, 3, [](R& r) { r.dir = 'W', r.dir2 = 'S', r.block = 0x1FFF; }), "W8191S1", "W8191S3"},
        {"5 high bits", Range(5, 300000, 12, [](R& r) { r.letter = 'W'; }), "300000W", "12W"},
        {"5", Range(5, 1, 2047, [](R& r) { r.letter = 'E'; }), "1E", "2047E"},
        {"6", Range(6, 5, 123), "005", "0123"},
        {"7 width 2", Range(7, 5, 7, [](R& r) { r.block = 12, r.width = 2; }), "12-05", "12-07"},
        {"7 width 1", Range(7, 5, 7, [](R& r) { r.block = 12, r.width = 1; }), "12-5", "12-7"},
        {"7 leading zero", Range(7, 5, 7, [](R& r) { r.block = 12, r.width = 2, r.flag = 1; }), "012-05", "012-07"},
        {"8", Range(8, 1, 3, [](R& r) { r.text = "AB"; }), "AB1", "AB3"},
        {"8 long text cut", Range(8, 1, 3, [](R& r) { r.text = "ABCDEFGHIJKLMNOPQRST"; }), "ABCDEFGHIJKLMNO1",
         "ABCDEFGHIJKLMNO3"},
        {"9", Range(9, 1, 3, [](R& r) { r.text = "X"; }), "X-1", "X-3"},
        {"10", Range(10, 0, 0), "(none)", "(none)"},
        {"11", Range(11, 0, 0), "(none)", "(none)"},
        {"12", Range(12, 0, 0), "(none)", "(none)"},
        {"13 letter first", Range(13, 12, 14, [](R& r) { r.firstMark = 'A', r.lastMark = '-', r.lastPart = 3; }),
         "12A", "14-3"},
        {"13 letter last",
         Range(13, 12, 14, [](R& r) { r.firstMark = '/', r.firstPart = 70000, r.lastMark = 'C'; }), "12/70000",
         "14C"},
        {"13 blank", Range(13, 1, 1, [](R& r) { r.firstMark = 'Z', r.lastMark = ' ', r.lastPart = 63; }), "1Z",
         "1 63"},
        {"14", Range(14, 12, 14, [](R& r) { r.firstMark = '-', r.firstPart = 2, r.lastMark = ' '; }), "12-2", "14 0"},
        {"14 wide parts",
         Range(14, 12, 14, [](R& r) { r.firstMark = '/', r.firstPart = 70000, r.lastMark = '-', r.lastPart = 300; }),
         "12/70000", "14-300"},
        {"14 no marks", Range(14, 12, 14), "12", "14"},
        {"15 two letters", Range(15, 12, 14, [](R& r) { r.firstMark = 'A', r.lastMark = 'B'; }), "12A", "14B"},
        {"15 one letter", Range(15, 12, 14, [](R& r) { r.firstMark = 'C', r.lastMark = 'C'; }), "12C", "14C"},
        {"15 first", Range(15, 12, 14, [](R& r) { r.firstMark = 'D'; }), "12D", "14"},
        {"15 last", Range(15, 12, 14, [](R& r) { r.lastMark = 'Z'; }), "12", "14Z"},
        {"15 none", Range(15, 12, 14), "12", "14"},
    };
    // Appends through a reference to c, so cases keep the order in which they are written. The
    // separator defaults to 0, meaning none is expected after decoding.
    const auto b = [&](const char* name, HouseRangeSpec r, const char* f, const char* l, char sep = 0) {
        c.push_back({name, std::move(r), f, l, sep, true});
    };
    // Form 16: letter K, second letter L.
    const auto f16 = [](int sub, uint32_t extra = 0) {
        // The second letter is set for sub-kind 2 alone, because ExpectDecoded wants every field
        // the sub-kind does not use to read back as 0. Sub-kind 1 prints the one letter twice, so
        // it needs no second one.
        return Range(16, 5, 9, [=](R& r) {
            r.sub = static_cast<uint8_t>(sub), r.letter = 'K', r.extra = extra;
            if (sub == 2) r.letter2 = 'L';
        });
    };
    b("16/0", f16(0), "K-5", "K-9", '-');
    b("16/1", f16(1), "KK-5", "KK-9", '-');
    b("16/2", f16(2), "KL-5", "KL-9", '-');
    b("16/3", f16(3, 70), "K70-5", "K70-9", '-');
    b("16/3 wide", f16(3, 70000), "K70000-5", "K70000-9", '-');
    // 0x3FFFFFF is 67108863, 26 one bits, so a part lost from any byte of the extra number would
    // show in the print. This sub-kind puts the extra number before the letter, where sub-kind 3
    // puts it after.
    b("16/4", f16(4, 0x3FFFFFF), "67108863K-5", "67108863K-9", '-');
    b("16/5", f16(5, 7), "5-7K", "9-7K", '-');
    // Sub-kinds 6 and 7 print empty strings, yet Format must still return true, and the numbers,
    // letter and separator must still decode.
    b("16/6", f16(6), "", "", '-');
    b("16/7", f16(7), "", "", '-');
    // Form 17: letter A, second letter B.
    const auto f17 = [](int sub, uint32_t first, uint32_t extra = 0) {
        // The last number is always first + 2, which lets each case give one number and still tell
        // the two ends apart.
        return Range(17, first, first + 2, [=](R& r) {
            r.sub = static_cast<uint8_t>(sub), r.letter = 'A', r.extra = extra;
            if ((sub >= 2 && sub <= 4) || sub == 6) r.letter2 = 'B';
        });
    };
    b("17/0", f17(0, 5), "A5", "A7");
    b("17/1", f17(1, 5), "AA5", "AA7");
    b("17/2", f17(2, 5), "AB5", "AB7");
    b("17/3", f17(3, 5), "5AB", "7AB");
    b("17/4", f17(4, 5), "A5B", "A7B");
    b("17/5", f17(5, 5, 7), "7A5", "7A7");
    b("17/6", f17(6, 5, 300), "300AB5", "300AB7");
    // An extra number of 0 is printed as a digit and not left out.
    b("17/6 no extra", f17(6, 5, 0), "0AB5", "0AB7");
    // Here the letter splits one number at the thousands: 12034 gives 12, the letter, then 034,
    // with the remainder kept at three digits.
    b("17/7", f17(7, 12034), "12A034", "12A036");
    const auto f18 = [](int sub) {
        return Range(18, 5, 9, [=](R& r) { r.sub = static_cast<uint8_t>(sub), r.letter = 'A', r.letter2 = 'B', r.letter3 = 'C'; });
    };
    b("18/0", f18(0), "AB5C", "AB9C");
    b("18/1", f18(1), "ABC5", "ABC9");
    const auto f19 = [](int sub, char letter = 0, uint32_t extra = 0) {
        return Range(19, 5, 9, [=](R& r) { r.sub = static_cast<uint8_t>(sub), r.letter = letter, r.extra = extra; });
    };
    b("19/0", f19(0), "-5", "-9", '-');
    b("19/1", f19(1, 'D'), "-D5", "-D9", '-');
    b("19/2", f19(2, 0, 17), "-17-5", "-17-9", '-');
    b("19/3", f19(3, 0, 5000), "-5000-5", "-5000-9", '-');
    b("19/3 no extra", f19(3, 0, 0), "-0-5", "-0-9", '-');
    // These four sub-kinds are given no letter and no extra number, and print nothing though 5 and
    // 9 are still decoded.
    for (int sub = 4; sub <= 7; ++sub) b("19/4-7", f19(sub), "", "", '-');
    // A width of 3 is the default, so most cases check zero padding as well. The width applies to
    // the house number and not to the extra one: 7 and 5 print as 7N005.
    const auto f20 = [](int sub, char dir, uint32_t extra, int width = 3) {
        return Range(20, 5, 9, [=](R& r) {
            r.sub = static_cast<uint8_t>(sub), r.dir = dir, r.extra = extra, r.width = static_cast<uint8_t>(width);
        });
    };
    b("20/0", f20(0, 0, 0), "005", "009");
    b("20/0 width 0", f20(0, 0, 0, 0), "5", "9");
    b("20/1", f20(1, 'N', 0), "N005", "N009");
    b("20/4", f20(4, 'W', 0), "W005", "W009");
    b("20/5", f20(5, 'N', 7), "7N005", "7N009");
    // 300 does not fit one byte, so this checks that the extra number may be longer without
    // shifting the numbers that follow it.
    b("20/8 two-byte extra", f20(8, 'W', 300), "300W005", "300W009");
    b("20/9", f20(9, 0, 0), "-005", "-009", '-');
    b("20/10", f20(10, 0, 7), "-7-005", "-7-009", '-');
    b("20/11", f20(11, 'N', 0), "-N005", "-N009", '-');
    b("20/14", f20(14, 'W', 0), "-W005", "-W009", '-');
    b("20/15", f20(15, 0, 65535), "65535-005", "65535-009", '-');
    // The ends differ widely in length on purpose of the padding check: width 2 turns 5 into 05
    // but must leave 23810 whole. The second width pads the extra number, so 7 with width 3 prints
    // as 007.
    const auto f21 = [](int sub, const std::function<void(R&)>& more) {
        return Range(21, 5, 23810, [=](R& r) {
            r.sub = static_cast<uint8_t>(sub);
            more(r);
        });
    };
    b("21/0", f21(0, [](R& r) { r.letter = 'A', r.width = 2; }), "A05", "A23810");
    b("21/1", f21(1, [](R& r) { r.letter = 'A', r.width = 2, r.width2 = 3, r.extra = 7; }), "007A05", "007A23810");
    b("21/2", f21(2, [](R& r) { r.letter = 'A', r.letter2 = 'B', r.width = 2; }), "AB05", "AB23810");
    b("21/3", f21(3, [](R& r) { r.dir = 'N', r.dir2 = 'W', r.extra = 64; }), "N64W5", "N64W23810");
    b("21/4", f21(4, [](R& r) { r.dir = 'S', r.dir2 = 'E', r.extra = 1023; }), "S1023E5", "S1023E23810");
    b("21/5", f21(5, [](R& r) { r.dir = 'E', r.dir2 = 'N', r.extra = 0; }), "E0N5", "E0N23810");
    b("21/6", f21(6, [](R& r) { r.dir = 'N', r.dir2 = 'E', r.width = 2, r.width2 = 3, r.extra = 7; }), "N007E05",
      "N007E23810");
    // Nothing is set beyond the sub-kind. It prints empty strings while 5 and 23810 are still
    // expected as its numbers.
    b("21/7", f21(7, [](R&) {}), "", "");
    const auto f22 = [](int sub, std::string fixed, std::string a, std::string z) {
        // Form 22 holds its ends as texts, so both numbers stay 0. That keeps forms such as 03 or
        // 7/2 exact, which a number could not.
        return Range(22, 0, 0, [=](R& r) {
            r.sub = static_cast<uint8_t>(sub), r.fixedText = fixed, r.firstText = a, r.lastText = z;
        });
    };
    b("22/0", f22(0, "B", "5", "12"), "B5", "B12");
    b("22/1", f22(1, "B", "5", "12"), "5B", "12B");
    b("22/2", f22(2, "A-", "03", "7/2"), "A-03", "A-7/2");
    b("22/3", f22(3, " X", "0", "99"), "0 X", "99 X");
    // The fixed text is given here but must vanish, both from the print and from the decoded
    // range.
    b("22/4", f22(4, "B", "5", "12"), "5", "12");
    b("22/7", f22(7, "B", "Z", "A"), "Z", "A");
    b("22 cut", f22(0, "", "12345678901234567890", "A"), "123456789012345", "A");
    return c;
}

// Map types 4 and 1 (the head's form in four bits) and 2 (five bits).
constexpr int kMapTypes[] = {4, 1, 2};

// Kind and flags are both 0, so the sides read back with kind 0 and with no flag bits in their
// extension fields.
LinkNumbersSpec OneSet(const HouseRangeSpec& firstSide, const HouseRangeSpec& secondSide) {
    LinkNumbersSpec link;
    link.sets.push_back({0, 0, firstSide, secondSide});
    return link;
}

// Every form case as one link of a street (with links without numbers
// between): link k read after the k - 1 earlier flagged links decodes to
// the range encoded on both sides and prints as the format says; the
// data of each link ends where the next flagged link's begins.
TEST(HouseNumberCodec, EveryFormDecodesAndPrints) {
    for (int mapType : kMapTypes) {
        SCOPED_TRACE(mapType);
        const bool b = mapType == 2;
        std::vector<FormCase> cases;
        // The loop keeps the returned list alive until it ends, so its elements can be changed in
        // place and moved into cases.
        for (FormCase& c : FormCases()) {
            if (c.variantBOnly && !b) continue;
            // Stored parity: all numbers, which map type 2 stores as 2.
            c.range.parity = b ? 2 : 3;
            cases.push_back(std::move(c));
        }
        std::vector<std::optional<LinkNumbersSpec>> links;
        std::vector<int> caseOfLink;
        for (size_t k = 0; k < cases.size(); ++k) {
            // Puts an empty link before cases 1, 4, 7 and so on. Cases 0 to 4 thus land on links
            // 0, 2, 3, 4 and 6, with links 1 and 5 empty. Both lists must grow together, since
            // caseOfLink is indexed by link.
            if (k % 3 == 1) {
                links.push_back(std::nullopt);
                caseOfLink.push_back(-1);
            }
            // The same range goes on both sides, so a first side read with the wrong length also
            // spoils the second.
            links.push_back(OneSet(cases[k].range, cases[k].range));
            caseOfLink.push_back(static_cast<int>(k));
        }
        NumberCard card(mapType, links);
        ASSERT_EQ(card.Open(), static_cast<int>(links.size()));
        for (size_t link = 0; link < links.size(); ++link) {
            LinkNumberBlock block;
            if (caseOfLink[link] < 0) {
                // A link without numbers must also reset the block's set count, so that a caller
                // never sees sets from an earlier read.
                EXPECT_FALSE(card.table.ReadLinkNumbers(static_cast<uint32_t>(link), &block));
                EXPECT_EQ(block.setCount, 0);
                continue;
            }
            const FormCase& c = cases[static_cast<size_t>(caseOfLink[link])];
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(card.table.ReadLinkNumbers(static_cast<uint32_t>(link), &block));
            ASSERT_EQ(block.setCount, 1);
            EXPECT_EQ(block.kinds[0], 0);
            for (const HouseNumberRange* side : {&block.firstSide[0], &block.secondSide[0]}) {
                ExpectDecoded(c.range, *side, c.sep);
                // Both stored codes, 3 on map types 1 and 4 and 2 on map type 2, must arrive as
                // the same 3.
                EXPECT_EQ(side->parity, 3);
                EXPECT_EQ(side->extension, 0u);
                const auto [first, last] = Printed(*side);
                EXPECT_EQ(first, c.printedFirst);
                EXPECT_EQ(last, c.printedLast);
            }
            // The decode ends where the skip does.
            const int64_t at = card.table.FindLinkNumbers(static_cast<uint32_t>(link));
            ASSERT_GE(at, 0);
            LinkNumberBlock again;
            const int64_t end = card.table.ReadNumberSets(at, &again, false);
            EXPECT_EQ(end, card.table.SkipNumberSets(at, false));
            if (link + 1 == links.size()) {
                // Holds because this card is built without page filling: the last link's data is
                // the last thing in the section.
                EXPECT_EQ(static_cast<uint64_t>(end), card.sectionSize);
            }
        }
    }
}

// Form 1's second side relative to the first side, and the zero coding.
TEST(HouseNumberCodec, FormOneRelativeAndZero) {
    using R = HouseRangeSpec;
    // The first side is 10 to 20 throughout. Offsets 1 and -2 give 10 + 1 = 11 and 20 - 2 = 18,
    // offsets -3 and 3 give 7 and 23, and offsets left at their defaults repeat 10 and 20. The
    // zeros passed to Range are not the expected values, as the chosen coding replaces them.
    struct Case {
        HouseRangeSpec second;
        uint32_t first, last;
    } const cases[] = {
        {Range(1, 0, 0, [](R& r) { r.form1 = R::Form1::kRelative, r.relativeFirst = 1, r.relativeLast = -2; }), 11, 18},
        {Range(1, 0, 0, [](R& r) { r.form1 = R::Form1::kRelative, r.relativeFirst = -3, r.relativeLast = 3; }), 7, 23},
        {Range(1, 0, 0, [](R& r) { r.form1 = R::Form1::kRelative; }), 10, 20},
        {Range(1, 0, 0, [](R& r) { r.form1 = R::Form1::kZero; }), 0, 0},
        {Range(1, 0, 0, [](R& r) { r.form1 = R::Form1::kZero, r.head = true; }), 0, 0},
    };
    for (int mapType : kMapTypes) {
        std::vector<std::optional<LinkNumbersSpec>> links;
        for (const Case& c : cases) {
            HouseRangeSpec first = Range(1, 10, 20);
            first.parity = 1;
            HouseRangeSpec second = c.second;
            second.parity = 2;
            links.push_back(OneSet(first, second));
        }
        NumberCard card(mapType, links);
        ASSERT_EQ(card.Open(), static_cast<int>(links.size()));
        for (size_t k = 0; k < links.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "map type " << mapType << " case " << k);
            LinkNumberBlock block;
            ASSERT_TRUE(card.table.ReadLinkNumbers(static_cast<uint32_t>(k), &block));
            EXPECT_EQ(block.firstSide[0].first, 10u);
            EXPECT_EQ(block.firstSide[0].last, 20u);
            // Even with both ends zero the side keeps form 1, which sets it apart from a side with
            // no range.
            EXPECT_EQ(block.secondSide[0].form, 1);
            EXPECT_EQ(block.secondSide[0].first, cases[k].first);
            EXPECT_EQ(block.secondSide[0].last, cases[k].last);
        }
    }
}

// Map type 2's parity codes after reading: stored 1 by the first number
// (forms without one count as even), 2 all, 3 the extension head's code.
TEST(HouseNumberCodec, VariantBParityMapping) {
    using R = HouseRangeSpec;
    // Stored 1 is settled by the first number: 7 gives odd (1), 8 gives even (2). Form 22 has no
    // number, so it gives 2 although its text is \"7\". Stored 3 hands over to the list's own
    // code, where 1 is again settled by the first number, 2 becomes 3, 3 becomes 4 and 0 stays 0.
    struct Case {
        const char* name;
        HouseRangeSpec range;
        int parity;
    } const cases[] = {
        {"odd first", Range(1, 7, 15, [](R& r) { r.parity = 1; }), 1},
        {"even first", Range(1, 8, 16, [](R& r) { r.parity = 1; }), 2},
        {"form 17 odd", Range(17, 3, 9, [](R& r) { r.parity = 1, r.letter = 'A'; }), 1},
        {"form 22", Range(22, 0, 0, [](R& r) { r.parity = 1, r.firstText = "7"; }), 2},
        {"form 11", Range(11, 0, 0, [](R& r) { r.parity = 1; }), 2},
        {"all", Range(1, 7, 15, [](R& r) { r.parity = 2; }), 3},
        {"ends only", Range(1, 7, 15, [](R& r) { r.parity = 3, r.listParity = 3; }), 4},
        {"list odd", Range(1, 7, 15, [](R& r) { r.parity = 3, r.listParity = 1; }), 1},
        {"list even", Range(1, 6, 14, [](R& r) { r.parity = 3, r.listParity = 1; }), 2},
        {"list all", Range(1, 6, 14, [](R& r) { r.parity = 3, r.listParity = 2; }), 3},
        {"list none", Range(1, 6, 14, [](R& r) { r.parity = 3, r.listParity = 0; }), 0},
    };
    std::vector<std::optional<LinkNumbersSpec>> links;
    for (const Case& c : cases) links.push_back(OneSet(c.range, None()));
    NumberCard card(2, links);
    ASSERT_EQ(card.Open(), static_cast<int>(links.size()));
    for (size_t k = 0; k < links.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        LinkNumberBlock block;
        ASSERT_TRUE(card.table.ReadLinkNumbers(static_cast<uint32_t>(k), &block));
        EXPECT_EQ(block.firstSide[0].parity, cases[k].parity);
        // A list head may be present just for its parity code. With no items there is nothing to
        // walk, so the position must read as 0.
        EXPECT_EQ(block.firstSide[0].extensionPosition(), 0u);  // lists without items
        EXPECT_EQ(block.secondSide[0].extension, 0u);
    }
}

// The items of the extension list at a range's extension field, walked
// from the list's head.
std::vector<HouseNumberRange> Items(HouseNumberTable& t, const HouseNumberRange& range) {
    // Returns an empty list when the range has no extension or its first byte cannot be read.
    // Otherwise a negative position or a failed byte read stops the walk.
    std::vector<HouseNumberRange> items;
    int64_t p = range.extensionPosition();
    uint8_t x = 0, count = 0, head = 0;
    if (p == 0 || !t.ReadByte(p++, &x)) return items;
    // The low four bits hold the count, at most 15. Bit 0x10 means that a whole byte follows and
    // replaces it, and bit 0x20 that one head serves all items. The count byte comes before the
    // shared head, so these reads cannot be swapped.
    count = x & 15;
    bool read = true;
    if (x & 0x10) read = read && t.ReadByte(p++, &count);
    if (x & 0x20) read = read && t.ReadByte(p++, &head);
    for (int k = 0; read && k < count && p >= 0; ++k) {
        // Without a shared head each item starts with its own, and p must pass that byte before
        // the item is read.
        if (!(x & 0x20)) read = t.ReadByte(p++, &head);
        if (!read) break;
        HouseNumberRange item;
        // The head's top five bits are the form and its low two bits go along as a separate code:
        // 0x79 gives form 15 and code 1. The call returns where the next item starts, so items can
        // be read in sequence only.
        p = t.ReadExtensionItem(p, head >> 3, head & 3, &item);
        items.push_back(item);
    }
    EXPECT_TRUE(read);
    EXPECT_GE(p, 0);
    return items;
}

TEST(HouseNumberCodec, ExtensionLists) {
    using R = HouseRangeSpec;
    const auto item = [](int form, uint32_t n, const std::function<void(R&)>& more = {}) {
        // An item is a single number, so the last number is left at 0 and the checks below compare
        // the first alone.
        return Range(form, n, 0, more);
    };
    // Sixteen items are one more than the four-bit count can hold, so this list needs the count
    // byte too. The changing forms make each item's length matter: one misread length displaces
    // all the items after it.
    std::vector<HouseRangeSpec> mixed = {
        item(1, 7),
        item(1, 70000),
        item(14, 12, [](R& r) { r.firstMark = '-', r.firstPart = 3; }),
        item(14, 12, [](R& r) { r.firstMark = '/', r.firstPart = 300; }),
        item(14, 12),
        item(15, 12, [](R& r) { r.firstMark = 'B'; }),
        item(16, 5, [](R& r) { r.sub = 3, r.letter = 'K', r.extra = 70; }),
        item(17, 5, [](R& r) { r.sub = 7, r.letter = 'A'; }),
        item(17, 5, [](R& r) { r.sub = 6, r.letter = 'A', r.letter2 = 'B', r.extra = 300; }),
        item(18, 5, [](R& r) { r.sub = 1, r.letter = 'A', r.letter2 = 'B', r.letter3 = 'C'; }),
        item(19, 5, [](R& r) { r.sub = 3, r.extra = 5000; }),
        item(20, 5, [](R& r) { r.sub = 5, r.dir = 'N', r.extra = 300, r.width = 3; }),
        item(21, 5, [](R& r) { r.sub = 6, r.dir = 'N', r.dir2 = 'E', r.extra = 7; }),
        item(22, 0, [](R& r) { r.firstText = "12A"; }),
        item(16, 5, [](R& r) { r.sub = 6, r.letter = 'K'; }),
        item(3, 0),
    };
    std::vector<HouseRangeSpec> many;
    // Gives the odd values 1 to 39 times 1000, so 20 items, again beyond a four-bit count.
    for (uint32_t n = 1; n <= 40; n += 2) many.push_back(item(1, n * 1000));
    // One head must serve both items although 4 fits a single byte and 300 does not.
    std::vector<HouseRangeSpec> shared = {item(15, 4, [](R& r) { r.firstMark = 'A'; }),
                                          item(15, 300, [](R& r) { r.firstMark = 'C'; })};
    struct Case {
        const char* name;
        std::vector<HouseRangeSpec> items;
        bool sharedHead;
    } const cases[] = {
        {"own heads, every item form", mixed, false},
        {"count byte, shared head", many, true},
        {"count byte, own heads", many, false},
        {"shared head", shared, true},
        {"one item", {item(1, 0)}, false},
    };
    std::vector<std::optional<LinkNumbersSpec>> links;
    for (const Case& c : cases) {
        // The callback captures by reference, which is fine because Range calls it before
        // returning.
        HouseRangeSpec r = Range(1, 10, 20, [&](R& x) {
            x.parity = 3, x.listParity = 3, x.items = c.items, x.sharedHead = c.sharedHead;
        });
        HouseRangeSpec second = r;
        // Both sides carry the same items but different list codes, 3 and 2, read back as parity 4
        // and 3. A side that picked up the other's list head would show here.
        second.listParity = 2;
        links.push_back(OneSet(r, second));
    }
    NumberCard card(2, links);
    ASSERT_EQ(card.Open(), static_cast<int>(links.size()));
    for (size_t k = 0; k < links.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        LinkNumberBlock block;
        ASSERT_TRUE(card.table.ReadLinkNumbers(static_cast<uint32_t>(k), &block));
        EXPECT_EQ(block.firstSide[0].parity, 4);
        EXPECT_EQ(block.secondSide[0].parity, 3);
        EXPECT_EQ(block.secondSide[0].first, 10u);
        EXPECT_EQ(block.secondSide[0].last, 20u);
        for (const HouseNumberRange* side : {&block.firstSide[0], &block.secondSide[0]}) {
            const std::vector<HouseNumberRange> items = Items(card.table, *side);
            // Must stop the test on a mismatch, because the loop below indexes the expected items
            // by position.
            ASSERT_EQ(items.size(), cases[k].items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                SCOPED_TRACE(i);
                const HouseRangeSpec& want = cases[k].items[i];
                EXPECT_EQ(items[i].form, want.form);
                // Form 1 and forms 14 to 21 keep a number as an item. For the others in the list,
                // 22 and 3, the decoded number must be 0.
                const bool numbered = want.form == 1 || (want.form >= 14 && want.form <= 21);
                EXPECT_EQ(items[i].first, numbered ? want.first : 0u);
                EXPECT_EQ(items[i].firstMark, want.firstMark);
                EXPECT_EQ(items[i].firstPart, want.firstPart);
                if (want.form >= 16 && want.form <= 21) {
                    EXPECT_EQ(items[i].sub, want.sub);
                    EXPECT_EQ(items[i].letter, want.letter);
                    EXPECT_EQ(items[i].letter2, want.letter2);
                    EXPECT_EQ(items[i].extra, want.extra);
                    EXPECT_EQ(items[i].dir, want.dir);
                }
                EXPECT_EQ(std::string(items[i].firstText), want.firstText);
            }
        }
    }
}

// Set-kind bytes (map types 1 and 4) and set-count bytes with flags (map
// type 2); above five sets only five are kept and the next link's data is
// still found.
TEST(HouseNumberCodec, SetBytesAndFlags) {
    // The first side spans n to n + 4 and the second is the single number n + 1 with a letter.
    // Callers pass 1, 11, 21 and so on, so set i is recognised by its first number, 1 + 10 * i.
    const auto set = [](uint8_t kind, uint8_t flags, uint32_t n) {
        HouseSetSpec s;
        s.kind = kind;
        s.flags = flags;
        s.firstSide = Range(1, n, n + 4);
        s.firstSide.parity = 1;
        s.secondSide = Range(15, n + 1, n + 1, [](HouseRangeSpec& r) { r.firstMark = 'A', r.lastMark = 'A'; });
        s.secondSide.parity = 2;
        return s;
    };
    // Placed last on each card. It decodes correctly only if the data of every link before it was
    // skipped to the exact byte, and its form 6 cannot be confused with the forms used in the
    // sets.
    const LinkNumbersSpec after = OneSet(Range(6, 5, 123, [](HouseRangeSpec& r) { r.parity = 2; }), None());
    for (int mapType : {4, 1}) {
        SCOPED_TRACE(mapType);
        LinkNumbersSpec kinds;
        kinds.sets = {set(0, 0, 1), set(2, 0, 11), set(4, 0, 21)};
        LinkNumbersSpec none;  // a set-kind byte of 0: no sets
        NumberCard card(mapType, {kinds, none, after});
        ASSERT_EQ(card.Open(), 3);
        LinkNumberBlock block;
        ASSERT_TRUE(card.table.ReadLinkNumbers(0, &block));
        ASSERT_EQ(block.setCount, 3);
        const uint8_t wantKinds[] = {0, 2, 4};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(block.kinds[i], wantKinds[i]);
            EXPECT_EQ(block.firstSide[i].first, 1u + 10u * static_cast<uint32_t>(i));
            EXPECT_EQ(block.secondSide[i].form, 15);
            EXPECT_EQ(block.secondSide[i].lastMark, 'A');
        }
        // Unlike an empty optional, this link does have number data, but it holds no sets, and the
        // answer to the caller is the same.
        EXPECT_FALSE(card.table.ReadLinkNumbers(1, &block));
        EXPECT_EQ(block.setCount, 0);
        ASSERT_TRUE(card.table.ReadLinkNumbers(2, &block));
        EXPECT_EQ(block.firstSide[0].form, 6);
        EXPECT_EQ(block.firstSide[0].last, 123u);
    }
    {
        LinkNumbersSpec flagged;
        flagged.countByte = true;
        // The four flag bits are tried one at a time and then all together, so a bit sent to the
        // wrong side or the wrong place is seen.
        flagged.sets = {set(0, 0x1, 1), set(0, 0x2, 11), set(0, 0x4, 21), set(0, 0x8, 31), set(0, 0xF, 41)};
        // The sixth and seventh sets are never returned, but their bytes must still be passed over
        // for the links behind them to be found.
        LinkNumbersSpec seven = flagged;
        seven.sets.push_back(set(0, 0x3, 51));
        seven.sets.push_back(set(0, 0xC, 61));
        LinkNumbersSpec zero;
        zero.countByte = true;
        NumberCard card(2, {flagged, seven, zero, after});
        ASSERT_EQ(card.Open(), 4);
        for (uint32_t link : {0u, 1u}) {
            LinkNumberBlock block;
            ASSERT_TRUE(card.table.ReadLinkNumbers(link, &block));
            ASSERT_EQ(block.setCount, 5);
            const uint8_t flags[] = {0x1, 0x2, 0x4, 0x8, 0xF};
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(i);
                // The set's low two flag bits land in the top two bits of the first side's
                // extension field and the next two in the second side's. Flags 0x4 give 0 and 1 <<
                // 30, and 0xF gives 0xC0000000 on both sides. These ranges have no list, so the
                // rest of the field is 0.
                EXPECT_EQ(block.firstSide[i].extension, uint32_t{flags[i] & 3u} << 30);
                EXPECT_EQ(block.secondSide[i].extension, static_cast<uint32_t>(flags[i] >> 2) << 30);
                EXPECT_EQ(block.firstSide[i].first, 1u + 10u * static_cast<uint32_t>(i));
                EXPECT_EQ(block.firstSide[i].parity, 1);  // odd by its first number
                EXPECT_EQ(block.secondSide[i].parity, 3);
            }
        }
        LinkNumberBlock block;
        EXPECT_FALSE(card.table.ReadLinkNumbers(2, &block));
        ASSERT_TRUE(card.table.ReadLinkNumbers(3, &block));
        EXPECT_EQ(block.firstSide[0].form, 6);
        EXPECT_EQ(block.firstSide[0].first, 5u);
    }
}

// The format's own byte strings come out of the encoders as they stand.
TEST(HouseNumberCodec, EncodersWriteTheFormatsSamples) {
    HouseRangeSpec odd = Range(1, 1, 9);
    odd.parity = 1;
    HouseRangeSpec even = Range(1, 2, 6);
    even.parity = 2;
    // Set by hand, because the numbers 2 to 6 are small enough for size 1, and the sample uses the
    // longer coding.
    even.size = 2;
    EXPECT_EQ(cardbuilder::EncodeRangePair(odd, even, 1, 0), (Bytes{0x5A, 0x01, 0x09, 0x04, 0x02, 0x00}));
    HouseRangeSpec down = Range(1, 20, 16);
    down.parity = 1;
    down.size = 2;
    const HouseRangeSpec none = None();
    EXPECT_EQ(cardbuilder::EncodeRangePair(down, none, 4, 0), (Bytes{0x60, 0x04, 0x10, 0x80}));
    EXPECT_EQ(cardbuilder::EncodeRangePair(none, none, 4, 0), (Bytes{0x00}));
    EXPECT_EQ(cardbuilder::EncodeNumberText("5"), (Bytes{0x85}));
    EXPECT_EQ(cardbuilder::EncodeNumberText("12"), (Bytes{0x8C}));
    EXPECT_EQ(cardbuilder::EncodeNumberText("03"), (Bytes{0xE7}));
    EXPECT_EQ(cardbuilder::EncodeNumberText("A-/ 0"), (Bytes{0x00, 26, 27, 28, 0x80}));

    // And read back on a map of type 1: the next link's data begins after
    // the six bytes.
    LinkNumbersSpec sample;
    // Raw bytes go in as they are, so this half tests the reader without relying on the encoder
    // checked above.
    sample.raw = {0x5A, 0x01, 0x09, 0x04, 0x02, 0x00};
    LinkNumbersSpec next;
    next.raw = {0x50, 0x03, 0x05};
    NumberCard card(1, {sample, next});
    ASSERT_EQ(card.Open(), 2);
    LinkNumberBlock block;
    ASSERT_TRUE(card.table.ReadLinkNumbers(0, &block));
    EXPECT_EQ(block.firstSide[0].parity, 1);
    EXPECT_EQ(block.firstSide[0].first, 1u);
    EXPECT_EQ(block.firstSide[0].last, 9u);
    EXPECT_EQ(block.secondSide[0].parity, 2);
    EXPECT_EQ(block.secondSide[0].first, 2u);
    EXPECT_EQ(block.secondSide[0].last, 6u);
    // The second link has no position of its own to start from: were the sample taken as five or
    // seven bytes long, 3 and 5 would not come out here.
    ASSERT_TRUE(card.table.ReadLinkNumbers(1, &block));
    EXPECT_EQ(block.firstSide[0].first, 3u);
    EXPECT_EQ(block.firstSide[0].last, 5u);
    EXPECT_EQ(block.secondSide[0].form, 0);
}

// Random bytes as number data (the street's record is the section's last
// bytes): no read leaves the section, every position answered lies inside
// it, and whatever decodes prints within its room.
TEST(HouseNumberCodec, RandomNumberDataStaysInTheSection) {
    // The seed is fixed and values are drawn with plain remainders, not library distributions, so
    // each run sees the same data on any standard library. Adding or removing a draw changes all
    // the data after it.
    std::mt19937 rng(47);
    for (int round = 0; round < 500; ++round) {
        const int mapType = kMapTypes[round % 3];
        std::vector<std::optional<LinkNumbersSpec>> links;
        const int n = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) {
            // The last link's data ends the section.
            if (k + 1 < n && rng() % 4 == 0) {
                links.push_back(std::nullopt);
                continue;
            }
            LinkNumbersSpec link;
            // Just map type 2 gets the count byte, in about half of its links. Whether the random
            // bytes then form valid sets is left open.
            link.countByte = mapType == 2 && rng() % 2 == 0;
            const int size = 1 + static_cast<int>(rng() % 24);
            for (int b = 0; b < size; ++b) link.raw.push_back(static_cast<uint8_t>(rng()));
            links.push_back(std::move(link));
        }
        // With the section ending exactly at a container page, a read past its end cannot land in
        // padding behind it unnoticed.
        NumberCard card(mapType, links, true);
        ASSERT_EQ(card.sectionSize % 4096, 0u);
        ASSERT_EQ(card.Open(), n);
        for (int k = 0; k < n; ++k) {
            // A negative answer is allowed here, as for a link without data, so just the upper
            // bound is checked. A position equal to the section's size is accepted, being the end
            // of the data.
            const int64_t at = card.table.FindLinkNumbers(static_cast<uint32_t>(k));
            EXPECT_LE(at, static_cast<int64_t>(card.sectionSize));
            LinkNumberBlock block;
            // Random data may well be refused. That is a valid outcome, and the checks below apply
            // to what was accepted.
            if (!card.table.ReadLinkNumbers(static_cast<uint32_t>(k), &block)) continue;
            // Stops the test before the loop below could index past the block's arrays.
            ASSERT_LE(block.setCount, LinkNumberBlock::kMaxSets);
            for (int i = 0; i < block.setCount; ++i) {
                for (const HouseNumberRange* r : {&block.firstSide[i], &block.secondSide[i]}) {
                    EXPECT_LT(r->extensionPosition(), card.sectionSize);
                    char a[64], b[64];
                    r->Format(a, b, sizeof a);
                    EXPECT_LT(std::strlen(a), sizeof a);
                    EXPECT_LT(std::strlen(b), sizeof b);
                    // An item's form comes from the top five bits of a head byte, at most 255 >> 3
                    // = 31. Walking the list also sends the reader along positions and counts
                    // taken from random bytes.
                    for (const HouseNumberRange& item : Items(card.table, *r)) EXPECT_LE(item.form, 31);
                }
            }
        }
    }
}

}  // namespace
}  // namespace nav::search::codec_test
