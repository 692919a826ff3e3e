// The three-region card of the engine tests, read back through the search
// readers: what its header promises (regions, country codes, area modes,
// postcode flags, abbreviations, class-3 names, same-name runs, list
// positions apart from entry indexes) is what the readers see.
#include "nav/test/region_card.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav/platform/device_fs.h"
#include "nav/test/temp_dir.h"
#include "nav/text/text_table.h"

namespace nav::test::region_card_test {
namespace {

std::vector<uint32_t> Search(RegionCard& c, int region, int filter, std::u16string_view typed) {
    EXPECT_EQ(c.areas.SelectRegion(region), 0);
    std::vector<search::CodedChar> chars(typed.size());
    for (size_t k = 0; k < typed.size(); ++k) chars[k].ch = typed[k];
    std::vector<uint32_t> out(70);
    const int n = c.areas.SearchAreas(c.names, filter, static_cast<int>(chars.size()), chars.data(), 70, out.data());
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

std::u16string Variant(RegionCard& c, int32_t name, int nameClass) {
    std::u16string text;
    int code = 0;
    uint32_t first = 0;
    if (c.names.ReadVariantText(static_cast<uint32_t>(name), nameClass, 0, 256, &text, &code, &first) != 1) {
        return u"<none>";
    }
    return text;
}

// The first place of an area entry.
int32_t PlaceOf(RegionCard& c, uint32_t entry) {
    search::AreaTable::Area a;
    if (c.areas.GetAreaEntry(entry, &a) != 0) return -1;
    uint32_t index = 0;
    uint8_t kind = 0;
    if (c.areas.GetPlaces(a.reference, &index, &kind, 1) < 1 || kind != 0) return -1;
    return static_cast<int32_t>(index);
}

TEST(RegionCard, RegionsCodesModesAndPostcodeFlags) {
    struct Case {
        RegionCardOptions options;
        std::vector<uint16_t> codes;
        std::vector<uint8_t> postcodeFlags;
    };
    const Case cases[] = {
        {{0, 3, 0}, {840, 124, 276}, {0x01, 0x80, 0x85}},
        {{1, 3, 0}, {840, 124, 276}, {0x01, 0x80, 0x85}},
        {{0, 1, 0}, {840}, {0x01}},
        {{2, 3, 2}, {840, 124, 276, 752, 528}, {0x01, 0x80, 0x85, 0, 0}},
        {{1, 3, 19}, {}, {}},  // 22 regions
    };
    for (const Case& k : cases) {
        const int regions = k.options.regions + k.options.extraRegions;
        SCOPED_TRACE(testing::Message() << "mode " << int{k.options.areaMode} << ", " << regions << " regions");
        RegionCard c(k.options);
        ASSERT_EQ(c.Open(), 0);
        EXPECT_EQ(c.regionCount(), regions);
        EXPECT_EQ(c.areas.mode(), k.options.areaMode);
        EXPECT_EQ(c.areas.regionCount(), regions);
        EXPECT_EQ(c.places.countryCount(), regions);
        EXPECT_EQ(c.postcodes.regionCount(), regions);
        for (size_t r = 0; r < k.codes.size(); ++r) {
            EXPECT_EQ(c.places.CountryCode(static_cast<int>(r)), k.codes[r]) << r;
            EXPECT_EQ(c.postcodes.region(static_cast<int>(r)).flags, k.postcodeFlags[r]) << r;
        }
        for (int r = 0; r < regions; ++r) {
            // The region's key is its top place, and the character table
            // has a row for it.
            EXPECT_EQ(c.areas.GetAreaKey(r), static_cast<uint32_t>(r));
            EXPECT_EQ(c.places.GetParent(r), -1);
            EXPECT_EQ(c.areas.SelectRegion(r), 0) << r;
        }
        EXPECT_EQ(c.areas.SelectRegion(regions), -1);
        // Every city's top place is the region whose list holds it.
        for (int r = 0; r < regions; ++r) {
            ASSERT_EQ(c.areas.SelectRegion(r), 0);
            uint32_t first = 0, count = 0;
            c.areas.GetRegionRange(&first, &count);
            for (uint32_t p = first; p < first + count; ++p) {
                const int64_t entry = c.areas.GetEntryAt(p);
                ASSERT_GE(entry, 0);
                EXPECT_EQ(GetTopPlace(c.places, PlaceOf(c, static_cast<uint32_t>(entry))), r);
            }
        }
    }
}

TEST(RegionCard, NamesAbbreviationsAndClass3) {
    RegionCard c;
    ASSERT_EQ(c.Open(), 0);
    const int32_t texas = c.Place(u"Texas"), ontario = c.Place(u"Ontario"), germany = c.Place(u"Deutschland");
    EXPECT_EQ(Variant(c, texas, 0), u"Texas");
    EXPECT_EQ(Variant(c, texas, 1), u"TX");
    EXPECT_EQ(Variant(c, ontario, 1), u"ON");
    EXPECT_EQ(Variant(c, germany, 1), u"<none>");
    // Name texts lie in alphabetical order.
    uint32_t d = 0, o = 0, t = 0;
    c.names.GetTextRange(static_cast<uint32_t>(c.Text(u"Deutschland")), &d);
    c.names.GetTextRange(static_cast<uint32_t>(c.Text(u"Ontario")), &o);
    c.names.GetTextRange(static_cast<uint32_t>(c.Text(u"Texas")), &t);
    EXPECT_LT(d, o);
    EXPECT_LT(o, t);
    // Frankfurt is the class-3 name of Frankfurt am Main, which carries
    // name flag bit 5.
    const int32_t frankfurt = c.Place(u"Frankfurt am Main");
    int slot = -1;
    EXPECT_EQ(c.names.IsVariantClass3(static_cast<uint32_t>(c.Text(u"Frankfurt")), static_cast<uint32_t>(frankfurt),
                                      &slot),
              1);
    EXPECT_EQ(c.names.IsVariantClass3(static_cast<uint32_t>(c.Text(u"Frankfurt am Main")),
                                      static_cast<uint32_t>(frankfurt), &slot),
              0);
    EXPECT_EQ(c.places.GetValue16(frankfurt, nullptr) & 0x20, 0x20);
    // Bit 6 on states and provinces, none on the county between Houston
    // and Texas.
    EXPECT_EQ(c.places.GetValue16(texas, nullptr) & 0x40, 0x40);
    EXPECT_EQ(c.places.GetValue16(c.Place(u"Harris County"), nullptr) & 0x40, 0);
    EXPECT_EQ(c.places.GetParent(c.Place(u"Houston")), c.Place(u"Harris County"));
    // Berlin and its Land share one name text.
    const int32_t berlin = c.Place(u"Berlin", u"Berlin");
    ASSERT_GE(berlin, 0);
    EXPECT_EQ(c.places.GetValue32(c.places.GetParent(berlin)), c.Place(u"Berlin"));
    uint32_t a = 0, b = 0;
    ASSERT_EQ(c.names.ReadEntry(static_cast<uint32_t>(berlin), 0, &slot, &a), 6);
    ASSERT_EQ(c.names.ReadEntry(static_cast<uint32_t>(c.Place(u"Berlin")), 0, &slot, &b), 6);
    EXPECT_EQ(a, b);
}

TEST(RegionCard, SameNamesPartsAndListPositions) {
    RegionCard c;
    ASSERT_EQ(c.Open(), 0);
    // Neustadt: one name in three places of one region, a run of three.
    const std::vector<uint32_t> neustadt = c.Entries(u"Neustadt");
    ASSERT_EQ(neustadt.size(), 3u);
    EXPECT_EQ(Search(c, kRegionGermany, 1, u"neu"), neustadt);  // typed in any case
    std::vector<uint32_t> refs;
    EXPECT_EQ(c.areas.ListSameName(neustadt[0], &refs), 3);
    EXPECT_EQ(c.areas.ListSameName(neustadt[1], &refs), 2);
    EXPECT_EQ(c.places.GetOptionalB(PlaceOf(c, neustadt[0])), 10);
    EXPECT_EQ(c.places.GetOptionalB(PlaceOf(c, neustadt[1])), 30);
    EXPECT_EQ(c.places.GetOptionalA(PlaceOf(c, neustadt[1])), c.Place(u"Hessen"));
    // Paris: one name text in two regions; both found over all regions.
    const std::vector<uint32_t> paris = c.Entries(u"Paris");
    ASSERT_EQ(paris.size(), 2u);
    EXPECT_EQ(Search(c, 255, 1, u"PARIS"), paris);
    EXPECT_EQ(Search(c, kRegionTexas, 1, u"PAR"), std::vector<uint32_t>{static_cast<uint32_t>(c.Entry(u"Paris", u"Texas"))});
    // Over all regions they do not follow one another: no city of parts.
    ASSERT_EQ(c.areas.SelectRegion(255), 0);
    EXPECT_EQ(c.areas.ListSameName(paris[0], &refs), 1);
    EXPECT_EQ(c.areas.ListSameName(paris[1], &refs), 1);
    // Later words are entries of the second kind.
    const auto frankfurtAmMain = static_cast<uint32_t>(c.Entry(u"Frankfurt am Main"));
    EXPECT_EQ(Search(c, kRegionGermany, 2, u"MAIN"), std::vector<uint32_t>{frankfurtAmMain});
    EXPECT_EQ(Search(c, kRegionGermany, 1, u"MAIN"), std::vector<uint32_t>{});
    // The class-3 entry names the same city.
    const auto frankfurt = static_cast<uint32_t>(c.Entry(u"Frankfurt"));
    search::AreaTable::Area x, y;
    ASSERT_EQ(c.areas.GetAreaEntry(frankfurt, &x), 0);
    ASSERT_EQ(c.areas.GetAreaEntry(frankfurtAmMain, &y), 0);
    EXPECT_EQ(x.nameClass, 3);
    EXPECT_EQ(x.reference, y.reference);
    // Abbreviations are no city names.
    EXPECT_EQ(Search(c, 255, 0, u"TX"), std::vector<uint32_t>{});
    // Texas's list positions are not its entry indexes.
    ASSERT_EQ(c.areas.SelectRegion(kRegionTexas), 0);
    uint32_t first = 0, count = 0;
    c.areas.GetRegionRange(&first, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(c.areas.GetEntryAt(first), c.Entry(u"Houston"));
    EXPECT_NE(c.areas.GetEntryAt(first), static_cast<int64_t>(first));
}

// What the options add: named extra regions with abbreviations, a second
// entry of the class-3 name, a derived place of kind 2.
TEST(RegionCard, NamedExtraRegionsClass3TwiceAndADerivedPlace) {
    RegionCardOptions options;
    options.extraRegions = 3;
    options.extraNames = {{u"Txuri", u""}, {u"Yukon", u"YT"}};
    options.class3Twice = true;
    options.derivedSort = 21;
    RegionCard c(options);
    ASSERT_EQ(c.Open(), 0);
    ASSERT_EQ(c.regionCount(), 6);
    EXPECT_EQ(c.Place(u"Txuri"), 3);
    EXPECT_EQ(c.Place(u"Yukon"), 4);
    EXPECT_EQ(c.Place(u"Region 05"), 5);
    EXPECT_EQ(Variant(c, 4, 1), u"YT");
    EXPECT_EQ(Variant(c, 3, 1), u"<none>");
    EXPECT_EQ(c.areas.GetAreaKey(4), 4u);

    // Two entries of Frankfurt, each through a place word of its own, both
    // on the place of Frankfurt am Main.
    const std::vector<uint32_t> frankfurt = c.Entries(u"Frankfurt");
    ASSERT_EQ(frankfurt.size(), 2u);
    search::AreaTable::Area x, y;
    ASSERT_EQ(c.areas.GetAreaEntry(frankfurt[0], &x), 0);
    ASSERT_EQ(c.areas.GetAreaEntry(frankfurt[1], &y), 0);
    EXPECT_NE(x.reference, y.reference);
    EXPECT_EQ(PlaceOf(c, frankfurt[0]), c.Place(u"Frankfurt am Main"));
    EXPECT_EQ(PlaceOf(c, frankfurt[1]), c.Place(u"Frankfurt am Main"));

    // Yorkville: a place word of kind 2, no parent, sort 21 and the way
    // back to Toronto in its 16-bit value; listed in Ontario.
    const int32_t yorkville = c.Place(u"Yorkville");
    const int64_t entry = c.Entry(u"Yorkville");
    ASSERT_GE(entry, 0);
    search::AreaTable::Area a;
    ASSERT_EQ(c.areas.GetAreaEntry(static_cast<uint32_t>(entry), &a), 0);
    uint32_t index = 0;
    uint8_t kind = 0;
    ASSERT_EQ(c.areas.GetPlaces(a.reference, &index, &kind, 1), 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(static_cast<int32_t>(index), yorkville);
    EXPECT_EQ(c.places.GetParent(yorkville), -1);
    const uint16_t v = c.places.GetValue16(yorkville, nullptr);
    EXPECT_EQ(v & 0x1F, 21);
    EXPECT_EQ(yorkville - ((v >> 8) & 0xF), c.Place(u"Toronto"));
    EXPECT_EQ(Search(c, kRegionOntario, 1, u"YORK"), std::vector<uint32_t>{static_cast<uint32_t>(entry)});
}

class RegionCardTexts : public ::testing::Test {
protected:
    void TearDown() override {
        FreeTextTable();
        SetStringArchivePath("");
        platform::DeviceFs::ClearRoot();
    }
    TempDir root_;
};

// The text archive of the fixture's helper names each region's country in
// the user-interface language, as the region list shows it.
TEST_F(RegionCardTexts, NameTheRegionsCountries) {
    RegionCard c;
    ASSERT_EQ(c.Open(), 0);
    std::string error;
    ASSERT_TRUE(WriteCardTexts(root_.path() / "card" / "tavrin" / "app" / "string.arc", &error)) << error;
    ASSERT_TRUE(platform::DeviceFs::SetRoot(root_.path()));
    SetStringArchivePath("\\card\\tavrin\\app\\string.arc");
    const char* const names[][3] = {{"United States", "Canada", "Germany"},
                                    {"États-Unis", "Canada", "Allemagne"},
                                    {"Vereinigte Staaten", "Kanada", "Deutschland"}};
    for (int lang = 0; lang < 3; ++lang) {
        SetUiLanguage(lang);
        for (int r = 0; r < 3; ++r) {
            const char* name = GetCodedText(c.places.CountryCode(r));
            ASSERT_NE(name, nullptr) << lang << " " << r;
            EXPECT_STREQ(name, names[lang][r]);
        }
        EXPECT_STRNE(GetSearchTextA(), "");
    }
}

}  // namespace
}  // namespace nav::test::region_card_test
