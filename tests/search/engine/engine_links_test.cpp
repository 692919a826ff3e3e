// The links of a chosen street in the chosen city (which areas, which
// sides, in which order, how the street bits follow them), the street's
// position, and whether a street name stands for several streets under
// each country's rule.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "nav/text/text.h"
#include "nav/mapdb/road_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/address_card.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/userdata/recent_searches.h"

namespace nav::search {
namespace {

using test::AddressCard;
using test::AddressCardOptions;

constexpr uint16_t kLinkFirst = 0x4000;
constexpr uint16_t kLinkSecond = 0x8000;
constexpr uint16_t kLinkBoth = 0xC000;
constexpr uint32_t kLinksWholeRegion = 0xFFFFFFFFu;

// Reaches the state the region, city and street steps leave, and the
// street-link operations themselves.
class LinksEngine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;
    using SearchEngine::BuildAreaList;
    using SearchEngine::ChooseStreetPosition;
    using SearchEngine::CollectAllStreetLinks;
    using SearchEngine::CollectStreetLinks;
    using SearchEngine::KeepLinksOfPlace;
    using SearchEngine::LinksInSeveralPlaces;
    using SearchEngine::NarrowStreetBits;
    using SearchEngine::SplitsByCountry;
    using SearchEngine::StreetSplitsInArea;
    using SearchEngine::StreetSplitsInCity;

    void UseCity(uint8_t kind, int32_t id, uint8_t region = 0) {
        region_ = region;
        cityKind_ = kind;
        cityId_ = id;
        cityPartChosen_ = false;
        areaList_.clear();
    }
    void UseAreas(const std::vector<uint32_t>& areas) { areaList_ = areas; }
    void ChoosePart(uint32_t area) {
        areaList_.assign(1, area);
        cityPartChosen_ = true;
    }
    void UseStreet(int32_t nameId, uint8_t partFlag = 0, uint8_t areaType = 0, int32_t areaId = 0) {
        street_ = StreetRecord{};
        street_.nameId = nameId;
        street_.partFlag = partFlag;
        street_.areaType = areaType;
        street_.areaId = areaId;
    }
    void UseLinks(const std::vector<LinkRef>& links, const std::vector<uint32_t>& bits, uint32_t n) {
        streetLinks_ = links;
        streetBits_.SetRange(0, n - 1);
        for (uint32_t b : bits) streetBits_.Set(b);
        result_ = links.empty() ? LinkRef{} : links.front();
    }
    LinkRef result() const { return result_; }
};

// The set bits of the street bits, ascending.
std::vector<uint32_t> LinksSetBits(const BitSet& bits) {
    std::vector<uint32_t> out;
    if (!bits.HasRange()) return out;
    for (uint32_t j = bits.Low(); j <= bits.High(); ++j) {
        if (bits.Test(j)) out.push_back(j);
    }
    return out;
}

std::string LinksShow(const std::vector<LinkRef>& links) {
    std::string s;
    for (const LinkRef& l : links) {
        s += "(" + std::to_string(l.column) + "," + std::to_string(l.row) + "," + std::to_string(l.index()) + "," +
             std::to_string(l.direction() >> 14) + ")";
    }
    return s;
}

class StreetLinksTest : public ::testing::Test {
protected:
    void Make(uint16_t country = 276, uint8_t areaMode = 0) {
        engine_.reset();
        AddressCardOptions options;
        options.country = country;
        options.areaMode = areaMode;
        card_ = std::make_unique<AddressCard>(options);
        ASSERT_EQ(card_->Open(), 0);
        engine_ = std::make_unique<LinksEngine>(&store_);
        ASSERT_EQ(engine_->Init(0, 1, "eu", {1, 2, 3, 4, 5}, {1001, 10001, 0, 201}), 0);
        engine_->AttachAddressData(card_->Readers());
    }
    void TearDown() override { engine_.reset(); }

    // The street's k-th link with side bits.
    LinkRef L(std::u16string_view street, int k, uint16_t sides) const {
        LinkRef l = card_->Link(street, k);
        EXPECT_NE(l.word, 0xFFFF) << Utf16ToUtf8String(std::u16string(street)) << " " << k;
        l.word = static_cast<uint16_t>((l.word & kLinkIndexMask) | sides);
        return l;
    }
    // A link of tile (0,0) that no layer knows.
    static LinkRef Unknown(uint16_t sides) {
        LinkRef l;
        l.word = static_cast<uint16_t>(200 | sides);
        return l;
    }
    static bool Same(const std::vector<LinkRef>& a, const std::vector<LinkRef>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!LinkRefEqual(a[i], b[i])) return false;
        }
        return true;
    }

    RecentSearches store_{nullptr};
    std::unique_ptr<AddressCard> card_;
    std::unique_ptr<LinksEngine> engine_;
};

TEST_F(StreetLinksTest, AreaListIsTheCitysSameNamedAreasOrTheOneChosenPart) {
    Make();
    struct Case {
        const char* what;
        uint8_t kind;
        int32_t id;
        std::vector<uint32_t> areas;
    } cases[] = {
        {"Alton, two areas", 0, card_->City(u"Alton"), {0, 1}},
        {"Berwick, one area", 0, card_->City(u"Berwick"), {2}},
        {"a postcode city", 1, card_->Postcode(u"AL1 2BB"), {static_cast<uint32_t>(card_->Postcode(u"AL1 2BB"))}},
        {"no city", 0, -1, {kLinksWholeRegion}},
    };
    for (const Case& c : cases) {
        engine_->UseCity(c.kind, c.id);
        engine_->BuildAreaList();
        EXPECT_EQ(engine_->areaList(), c.areas) << c.what;
    }
    // A part the user chose stays the area list.
    engine_->UseCity(0, card_->City(u"Alton"));
    engine_->ChoosePart(1);
    engine_->BuildAreaList();
    EXPECT_EQ(engine_->areaList(), std::vector<uint32_t>{1});
}

TEST_F(StreetLinksTest, LinksOfSeveralAreasComeInTheStreetsOrderEachOnce) {
    Make();
    engine_->UseCity(0, card_->City(u"Alton"));
    struct Case {
        const char* what;
        std::u16string street;
        std::vector<uint32_t> areas;
        std::vector<LinkRef> links;
        std::vector<uint32_t> bits;
    } cases[] = {
        // Border Way lies between North End (first side) and South End:
        // the first area takes it, with its side.
        {"shared link, North End first", u"Border Way", {0, 1}, {L(u"Border Way", 0, kLinkFirst)}, {0}},
        {"shared link, South End first", u"Border Way", {1, 0}, {L(u"Border Way", 0, kLinkSecond)}, {0}},
        // South End's link is found first, yet the k-th link pairs with
        // the k-th set bit.
        {"areas in reverse", u"High Street", {1, 0}, {L(u"High Street", 0, kLinkBoth), L(u"High Street", 1, kLinkBoth)}, {0, 1}},
        {"Mill Lane in both districts", u"Mill Lane", {0, 1}, {L(u"Mill Lane", 0, kLinkBoth), L(u"Mill Lane", 1, kLinkBoth)}, {0, 1}},
        {"only in South End", u"Mill Lane", {1}, {L(u"Mill Lane", 1, kLinkBoth)}, {1}},
        {"not in Alton", u"Far Lane", {0, 1}, {}, {}},
    };
    for (const Case& c : cases) {
        engine_->UseAreas(c.areas);
        std::vector<LinkRef> links;
        EXPECT_EQ(engine_->CollectAllStreetLinks(0, card_->NameId(c.street), &links), static_cast<int>(c.links.size()))
            << c.what;
        EXPECT_TRUE(Same(links, c.links)) << c.what << ": " << LinksShow(links);
        EXPECT_EQ(LinksSetBits(engine_->streetBits()), c.bits) << c.what;
    }
}

TEST_F(StreetLinksTest, AnAreaOfTwoPlacesTakesALinkOnce) {
    Make();
    // Berwick's area holds Berwick and its district Old Town: Long Road's
    // second link lies in both.
    engine_->UseCity(0, card_->City(u"Berwick"));
    engine_->BuildAreaList();
    std::vector<LinkRef> links;
    EXPECT_EQ(engine_->CollectAllStreetLinks(0, card_->NameId(u"Long Road"), &links), 1);
    EXPECT_TRUE(Same(links, {L(u"Long Road", 1, kLinkBoth)})) << LinksShow(links);
    EXPECT_EQ(LinksSetBits(engine_->streetBits()), std::vector<uint32_t>{1});
}

TEST_F(StreetLinksTest, PostcodeCityTakesTheLinksWhosePostcodeSideNamesIt) {
    Make();
    struct Case {
        const char* code;
        std::vector<LinkRef> links;
        std::vector<uint32_t> bits;
    } cases[] = {
        // H1 has AL1 2BB on its first side only, AL1 1AA on its second.
        {"AL1 1AA", {L(u"High Street", 0, kLinkBoth), L(u"High Street", 1, kLinkSecond)}, {0, 1}},
        {"AL1 2BB", {L(u"High Street", 1, kLinkFirst)}, {1}},
        {"BW2 3CC", {}, {}},
    };
    for (const Case& c : cases) {
        engine_->UseCity(1, card_->Postcode(Utf8ToUtf16String(c.code)));
        engine_->BuildAreaList();
        std::vector<LinkRef> links;
        engine_->CollectAllStreetLinks(1, card_->NameId(u"High Street"), &links);
        EXPECT_TRUE(Same(links, c.links)) << c.code << ": " << LinksShow(links);
        EXPECT_EQ(LinksSetBits(engine_->streetBits()), c.bits) << c.code;
    }
}

TEST_F(StreetLinksTest, ANarrowedStreetKeepsTheLinksOfItsPartByTheCountrysRule) {
    struct Case {
        const char* what;
        uint16_t country;
        std::u16string street;
        uint8_t areaType;
        int32_t areaId;
        std::vector<LinkRef> links;  // the street links after
        std::vector<uint32_t> bits;
        uint8_t region = 0;
        uint8_t areaMode = 0;
        bool inAlton = false;
    };
    const Case cases[] = {
        // The whole region takes Border Way on both sides; its first side
        // is North End, its second South End.
        {"826, district on the other side", 826, u"Border Way", 0, test::kAddrSouthEnd, {{0, 0, 6 | kLinkBoth}}, {0}},
        {"826, district on the named side", 826, u"Border Way", 0, test::kAddrNorthEnd, {{0, 0, 6 | kLinkBoth}}, {0}},
        {"826, South End", 826, u"High Street", 0, test::kAddrSouthEnd, {{0, 0, 1 | kLinkBoth}}, {1}},
        {"36, another place entry keeps all", 36, u"High Street", 2, 7, {{0, 0, 0 | kLinkBoth}, {0, 0, 1 | kLinkBoth}}, {0, 1}},
        // A postcode part: the postcode on the first side of each link.
        {"826, postcode AL1 2BB", 826, u"High Street", 1, 2, {{0, 0, 1 | kLinkBoth}}, {1}},
        // Elsewhere a part is a place whatever its type: place 2 is North
        // End.
        {"276, place sides", 276, u"High Street", 1, 2, {{0, 0, 0 | kLinkBoth}}, {0}},
        {"no code, place sides", 0xFFFF, u"High Street", 0, test::kAddrSouthEnd, {{0, 0, 1 | kLinkBoth}}, {1}},
        {"840, the country", 840, u"High Street", 2, test::kAddrRuritania, {{0, 0, 0 | kLinkBoth}, {0, 0, 1 | kLinkBoth}}, {0, 1}},
        // The country without a chosen region is the city's, and in area
        // mode 1 the region's own.
        {"826 city, no region chosen", 826, u"High Street", 1, 2, {{0, 0, 1 | kLinkBoth}}, {1}, 0x80, 0, true},
        {"826, area mode 1", 826, u"High Street", 1, 2, {{0, 0, 1 | kLinkBoth}}, {1}, 0, 1},
    };
    for (const Case& c : cases) {
        Make(c.country, c.areaMode);
        engine_->UseCity(0, c.inAlton ? card_->City(u"Alton") : -1, c.region);
        engine_->BuildAreaList();
        engine_->UseStreet(card_->NameId(c.street), 1, c.areaType, c.areaId);
        ASSERT_EQ(engine_->CollectStreetLinks(), 0) << c.what;
        EXPECT_TRUE(Same(engine_->streetLinks(), c.links)) << c.what << ": " << LinksShow(engine_->streetLinks());
        EXPECT_EQ(LinksSetBits(engine_->streetBits()), c.bits) << c.what;
        EXPECT_TRUE(LinkRefEqual(engine_->result(), c.links.front())) << c.what;
        EXPECT_EQ(engine_->resultPercent(), 50);
        EXPECT_EQ(engine_->resultSide(), 3);
    }
}

TEST_F(StreetLinksTest, AStreetWithoutLinksInTheCityChangesNothing) {
    Make();
    const std::vector<LinkRef> before = {L(u"High Street", 0, kLinkBoth), L(u"High Street", 1, kLinkBoth)};
    struct Case {
        const char* what;
        std::u16string street;
        uint8_t partFlag;
        int32_t areaId;
    } cases[] = {
        {"Far Lane lies in Berwick", u"Far Lane", 0, 0},
        // Mill Lane lies in Alton, but its remembered part is Old Town.
        {"a part the street no longer reaches", u"Mill Lane", 1, test::kAddrOldTown},
    };
    for (const Case& c : cases) {
        engine_->UseCity(0, card_->City(u"Alton"));
        engine_->BuildAreaList();
        engine_->UseLinks(before, {0, 1}, 2);
        engine_->UseStreet(card_->NameId(c.street), c.partFlag, 0, c.areaId);
        EXPECT_EQ(engine_->CollectStreetLinks(), -1) << c.what;
        EXPECT_TRUE(Same(engine_->streetLinks(), before)) << c.what;
        EXPECT_TRUE(LinkRefEqual(engine_->result(), before.front())) << c.what;
        EXPECT_EQ(LinksSetBits(engine_->streetBits()), (std::vector<uint32_t>{0, 1})) << c.what;
    }
}

TEST_F(StreetLinksTest, NarrowingTheBitsComparesTileAndLinkOnly) {
    Make();
    engine_->UseLinks({L(u"High Street", 0, kLinkBoth), L(u"High Street", 1, kLinkBoth)}, {0, 1}, 2);
    engine_->NarrowStreetBits({L(u"High Street", 1, kLinkFirst)});
    EXPECT_EQ(LinksSetBits(engine_->streetBits()), std::vector<uint32_t>{1});

    // The k-th set bit goes with the k-th link: with bits 1 and 3 over
    // four, the second link is bit 3.
    engine_->UseLinks({L(u"High Street", 0, kLinkBoth), L(u"High Street", 1, kLinkBoth)}, {1, 3}, 4);
    engine_->NarrowStreetBits({L(u"High Street", 1, 0)});
    EXPECT_EQ(LinksSetBits(engine_->streetBits()), std::vector<uint32_t>{3});
}

TEST_F(StreetLinksTest, SplitRuleOfEachCountry) {
    Make();
    const LinkRef h0 = L(u"High Street", 0, kLinkFirst), h1 = L(u"High Street", 1, kLinkFirst);
    const LinkRef c0 = L(u"Cross Road", 0, kLinkFirst), c1 = L(u"Cross Road", 1, kLinkFirst);
    const LinkRef b0second = L(u"Border Way", 0, kLinkSecond);
    const LinkRef l0 = L(u"Long Road", 0, kLinkFirst), l1 = L(u"Long Road", 1, kLinkFirst);
    // Water Lane's first link lies in Berwick itself, which does not
    // qualify; all of Berwick is one postcode area.
    const LinkRef w0 = L(u"Water Lane", 0, kLinkFirst), w1 = L(u"Water Lane", 1, kLinkFirst);
    struct Case {
        const char* what;
        std::vector<LinkRef> links;
        // 36, 826, 840, 276 (every other code), no code
        std::array<int, 5> split;
    } cases[] = {
        {"one district", {c0, c1}, {0, 0, 0, 0, 0}},
        {"two districts of one city", {h0, h1}, {1, 1, 1, 1, 0}},
        // Border Way's second side is South End, its first North End.
        {"sides named by the direction", {b0second, h0}, {1, 1, 0, 1, 0}},
        {"two cities", {l0, l1}, {1, 1, 1, 1, 1}},
        // No place on any side: no run at all.
        {"no place", {Unknown(kLinkFirst)}, {0, 0, 0, 1, 0}},
        {"a link without places passed over", {c0, Unknown(kLinkFirst), c1}, {0, 0, 0, 0, 0}},
        // 826: a place that does not qualify hands over to the postcodes.
        {"partly outside a district, one postcode area", {w0, w1}, {1, 0, 1, 0, 0}},
        {"partly outside a district, two postcode areas", {w0, h1}, {1, 1, 1, 0, 1}},
    };
    const uint16_t countries[] = {36, 826, 840, 276, 0xFFFF};
    for (const Case& c : cases) {
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(engine_->SplitsByCountry(countries[k], c.links), c.split[k])
                << c.what << ", country " << countries[k];
        }
    }
}

// Berwick is divided into districts: there a street name may stand for
// several streets, and the country's rule tells.
TEST_F(StreetLinksTest, StreetsOfTheDividedCityByCountry) {
    struct Case {
        const char* what;
        const char16_t* street;
        // 36, 826, 840, 276 (every other code), no code
        std::array<int, 5> split;
    } cases[] = {
        // 36 wants an entry of another kind in the area, which Berwick's
        // has not; without a code the street lies in one top place.
        {"two districts", u"Station Road", {0, 1, 1, 1, 0}},
        // Berwick itself does not qualify: 826 asks the postcodes, which
        // are one; 840 counts the places as they come.
        {"Berwick and a district", u"Water Lane", {0, 0, 1, 0, 0}},
        {"one district", u"Far Lane", {0, 0, 0, 0, 0}},
    };
    const uint16_t countries[] = {36, 826, 840, 276, 0xFFFF};
    for (const Case& c : cases) {
        for (size_t k = 0; k < std::size(countries); ++k) {
            SCOPED_TRACE(std::string(c.what) + ", country " + std::to_string(countries[k]));
            Make(countries[k]);
            engine_->UseCity(0, card_->City(u"Berwick"));
            engine_->BuildAreaList();
            ASSERT_EQ(engine_->areaList(), std::vector<uint32_t>{2});
            std::vector<LinkRef> links = {L(u"High Street", 0, kLinkBoth)};
            EXPECT_EQ(engine_->StreetSplitsInCity(engine_->region(), card_->NameId(c.street), &links), c.split[k]);
            if (c.split[k] == 0) {
                EXPECT_TRUE(links.empty()) << LinksShow(links);
                continue;
            }
            EXPECT_TRUE(Same(links, {L(c.street, 0, kLinkBoth), L(c.street, 1, kLinkBoth)})) << LinksShow(links);
            EXPECT_EQ(LinksSetBits(engine_->streetBits()), (std::vector<uint32_t>{0, 1}));
        }
    }
}

TEST_F(StreetLinksTest, LinksInSeveralTopPlaces) {
    Make();
    struct Case {
        const char* what;
        std::vector<LinkRef> links;
        bool several;
    } cases[] = {
        {"Long Road, Alton and Berwick", {L(u"Long Road", 0, kLinkFirst), L(u"Long Road", 1, kLinkFirst)}, true},
        {"High Street, two districts of Alton", {L(u"High Street", 0, kLinkFirst), L(u"High Street", 1, kLinkFirst)}, false},
        {"Border Way, either side", {L(u"Border Way", 0, kLinkSecond), L(u"Border Way", 0, kLinkFirst)}, false},
        {"Far Lane and Long Road in Berwick", {L(u"Far Lane", 0, kLinkFirst), L(u"Long Road", 1, kLinkSecond)}, false},
        {"no link", {}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(engine_->LinksInSeveralPlaces(c.links), c.several) << c.what;
}

TEST_F(StreetLinksTest, ADistrictAreaHoldsOneStreetOfAName) {
    // Alton's areas are its districts: Mill Lane (one link in each) is
    // one street in each of them, whatever the country.
    for (uint16_t country : {36, 826, 840, 276, 0xFFFF}) {
        Make(country);
        engine_->UseCity(0, card_->City(u"Alton"));
        engine_->BuildAreaList();
        std::vector<LinkRef> links = {L(u"High Street", 0, kLinkBoth)};
        EXPECT_EQ(engine_->StreetSplitsInArea(engine_->region(), 0, card_->NameId(u"Mill Lane"), &links), 0)
            << country;
        EXPECT_TRUE(links.empty());
        EXPECT_EQ(engine_->StreetSplitsInCity(engine_->region(), card_->NameId(u"Mill Lane"), &links), 0);
        EXPECT_TRUE(links.empty());
    }
}

TEST_F(StreetLinksTest, CitySplitsOnlyWhenEveryAreaSplits) {
    Make();
    engine_->UseCity(0, -1);
    const int32_t longRoad = card_->NameId(u"Long Road");
    struct Case {
        const char* what;
        std::vector<uint32_t> areas;
        int split;
        std::vector<LinkRef> links;
        std::vector<uint32_t> bits;
    } cases[] = {
        {"the whole region", {kLinksWholeRegion}, 1, {L(u"Long Road", 0, kLinkBoth), L(u"Long Road", 1, kLinkBoth)}, {0, 1}},
        // The second area's links are those of the first: each once.
        {"two areas over the same links",
         {kLinksWholeRegion, kLinksWholeRegion},
         1,
         {L(u"Long Road", 0, kLinkBoth), L(u"Long Road", 1, kLinkBoth)},
         {0, 1}},
        {"splits only in the second area", {0, kLinksWholeRegion}, 0, {}, {}},
        {"splits only in the first area", {kLinksWholeRegion, 0}, 0, {}, {}},
        {"no area", {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        engine_->UseAreas(c.areas);
        std::vector<LinkRef> links = {L(u"High Street", 0, kLinkBoth)};
        EXPECT_EQ(engine_->StreetSplitsInCity(engine_->region(), longRoad, &links), c.split) << c.what;
        EXPECT_TRUE(Same(links, c.links)) << c.what << ": " << LinksShow(links);
        if (c.split == 1) {
            EXPECT_EQ(LinksSetBits(engine_->streetBits()), c.bits) << c.what;
        }
    }
}

TEST_F(StreetLinksTest, StreetSpansPlacesKeepsTheSelectedStreetsBits) {
    Make();
    engine_->UseCity(0, card_->City(u"Alton"));
    struct Case {
        std::u16string street;
        int spans;
    } cases[] = {{u"Long Road", 1}, {u"High Street", 0}, {u"Mill Lane", 0}};
    for (const Case& c : cases) {
        // The street narrowed to its second link.
        engine_->UseStreet(card_->NameId(c.street));
        engine_->UseLinks({L(c.street, 1, kLinkBoth)}, {1}, 2);
        EXPECT_EQ(engine_->StreetSpansPlaces(), c.spans) << Utf16ToUtf8String(c.street);
        EXPECT_EQ(LinksSetBits(engine_->streetBits()), std::vector<uint32_t>{1}) << Utf16ToUtf8String(c.street);
    }
}

// The position of a street passes over roundabouts and ramps.
TEST(StreetLinksPosition, PositionPassesOverLinksRuledOutByTheirAttributeByte) {
    test::OsmTextCardFile file;
    std::string error;
    ASSERT_TRUE(file.BuildAndOpen(test::DataPath("osm/position_links.osm"), "", false, &error)) << error;
    const LinkRef ring = file.At(45.0010000, 7.0010000);
    const LinkRef ramp = file.At(45.0100000, 7.0030000);
    const LinkRef plain = file.At(45.0200000, 7.0030000);
    ASSERT_EQ(file.readers.roads.LoadTileForLink(ring), 0);
    ASSERT_EQ(file.readers.roads.GetLinkAttrByte(ring.index()) & 0x0F, 1);
    ASSERT_EQ(file.readers.roads.LoadTileForLink(ramp), 0);
    ASSERT_NE(file.readers.roads.GetLinkAttrByte(ramp.index()) & 0x10, 0);

    RecentSearches store(nullptr);
    LinksEngine engine(&store);
    AddressReaders readers;
    readers.db = &file.db;
    readers.roads = &file.readers.roads;
    engine.AttachAddressData(readers);
    struct Case {
        const char* what;
        std::vector<LinkRef> links;
        LinkRef position;
    } cases[] = {
        {"the plain street after a roundabout and a ramp", {ring, ramp, plain}, plain},
        {"no link passes: the first", {ramp, ring}, ramp},
        {"no link", {}, LinkRef{}},
    };
    for (const Case& c : cases) {
        engine.UseLinks(c.links, {}, 1);
        EXPECT_TRUE(LinkRefEqual(engine.ChooseStreetPosition(), c.position)) << c.what;
    }
}


}  // namespace
}  // namespace nav::search
