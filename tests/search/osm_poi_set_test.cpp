// Point-of-interest sets written from an extract and read back as the
// program reads them: every object a set takes at its place (the set's
// tiles counted from its own origin, to either side of the map's), names
// in the code page that holds them and in name order, the detail texts,
// the search-key groups a typed letter finds, and the request syntax.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nav/cardbuilder/osm_poi_sets.h"
#include "nav/cardbuilder/osm_points.h"
#include "nav/mapdb/container_file.h"
#include "nav/mapdb/geodesy.h"
#include "nav/mapdump/poi_dump.h"
#include "nav/search/poi_files.h"
#include "nav/test/data_path.h"
#include "nav/test/osm_text_card.h"
#include "nav/test/run_command.h"
#include "nav/text/collation.h"
#include "nav/text/text.h"

namespace nav::osm_poi_set_test {
namespace {

using cardbuilder::OsmPoiSetRequest;

constexpr int32_t kTile = 4000;

OsmPoiSetRequest Request(const std::string& text) {
    OsmPoiSetRequest r;
    std::string error;
    EXPECT_TRUE(cardbuilder::ParsePoiSetRequest(text, &r, &error)) << error;
    return r;
}

std::u16string Chars(const std::array<char16_t, 64>& text) {
    size_t n = 0;
    while (n < text.size() && text[n] != 0) ++n;
    return std::u16string(text.data(), n);
}

std::u16string Name(const search::PoiRecord& r) {
    size_t n = 0;
    while (n < r.name.size() && r.name[n] != 0) ++n;
    return std::u16string(r.name.data(), n);
}

// The fixture's card with its two sets, Fuel (north-east of the map's
// origin tile) and Camp (one object south-west of it).
class OsmPoiSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string osm = test::DataPath("osm/poi_set_town.osm");
        std::string error;
        ASSERT_TRUE(card_.BuildAndOpen(osm, "de", false, &error)) << error;
        requests_ = {Request("Fuel:amenity=fuel"), Request("Camp:tourism=camp_site|tourism=caravan_site")};
        cardbuilder::OsmPointFilter filter;
        filter.keys = {"amenity", "tourism"};
        filter.keep = [this](const cardbuilder::TagList& tags) {
            return std::any_of(requests_.begin(), requests_.end(),
                               [&](const OsmPoiSetRequest& r) { return cardbuilder::PoiSetMatches(r, tags); });
        };
        ASSERT_TRUE(cardbuilder::ReadOsmPoints(osm, filter, &points_, &error)) << error;
        originLon_ = card_.file.header().lowerLeftLon;
        originLat_ = card_.file.header().lowerLeftLat;
        ASSERT_TRUE(cardbuilder::WriteOsmPoiSets(points_, requests_, originLon_, originLat_, card_.dir.path(),
                                                 &stats_, &error))
            << error;
    }
    void TearDown() override {
        Close();
        SetMapOrigin(0, 0);
    }

    void Open(const std::string& name) {
        Close();
        set_ = std::make_unique<ContainerFile>(1);
        ASSERT_EQ(set_->OpenHostFile(card_.dir / ("upidb/" + name + ".upi")), 0);
        ASSERT_EQ(card_.db.SetExtraFile(set_.get(), 1 << 20), 0);
        open_ = true;
        ASSERT_EQ(index_.Open(&card_.db, 0), 0);
        ASSERT_EQ(tiles_.Open(&index_, &card_.db, 0), 0);
        ASSERT_EQ(file_.Open(&card_.db, 0, &tiles_), 0);
        ASSERT_EQ(details_.Open(&card_.db, 0), 0);
    }
    void Close() {
        details_.Close();
        file_.Close();
        tiles_.Close();
        index_.Close();
        if (open_) card_.db.SetExtraFile(nullptr, 0);
        open_ = false;
    }

    // The objects of the extract that a set takes, by the name it lists
    // them under.
    std::map<std::u16string, cardbuilder::OsmPoint> Expected(const OsmPoiSetRequest& r) const {
        std::map<std::u16string, cardbuilder::OsmPoint> out;
        for (const auto& p : points_.points) {
            if (!cardbuilder::PoiSetMatches(r, p.tags)) continue;
            std::string name;
            for (const char* key : {"operator", "brand", "name"}) {
                for (const auto& [k, v] : p.tags) {
                    if (k == key) name = v;
                }
            }
            // A character beyond 16 bits is stored as one '?'.
            std::u16string listed;
            for (char16_t c : Utf8ToUtf16String(name)) {
                if (c >= 0xDC00 && c <= 0xDFFF) continue;
                listed.push_back(c >= 0xD800 && c <= 0xDBFF ? u'?' : c);
            }
            // A name holds 63 characters.
            EXPECT_TRUE(out.emplace(listed.substr(0, 63), p).second);
        }
        return out;
    }

    search::PoiRecord Record(uint32_t r) {
        search::PoiRecord rec;
        EXPECT_EQ(file_.ReadRecord(r, &rec), 1) << r;
        return rec;
    }
    // The record whose name is this.
    uint32_t Find(const std::u16string& name) {
        for (uint32_t r = 0; r < file_.count(); ++r) {
            if (Name(Record(r)) == name) return r;
        }
        ADD_FAILURE() << "no record " << Utf16ToUtf8String(name);
        return 0;
    }

    test::OsmTextCardFile card_;
    std::vector<OsmPoiSetRequest> requests_;
    cardbuilder::OsmPointSet points_;
    std::vector<cardbuilder::OsmPoiSetStats> stats_;
    int32_t originLon_ = 0, originLat_ = 0;
    std::unique_ptr<ContainerFile> set_;
    bool open_ = false;
    search::PoiTileIndex index_;
    search::PoiTileReader tiles_;
    search::PoiFile file_;
    search::PoiDetailFile details_;
};

TEST_F(OsmPoiSetTest, EveryObjectOfTheSetStandsAtItsPlace) {
    ASSERT_EQ(stats_.size(), 2u);
    struct Case {
        size_t request;
        int32_t offsetX, offsetY;  // the set's origin tile in the map's tiles
        std::string nearTo;        // a point mapdump finds nearby
        std::string nearName;
    };
    const Case cases[] = {{0, 1, 1, "48.0605,8.1005", "Aral Ost"}, {1, -1, -1, "47.99,7.985", "Camping Süd"}};
    for (const Case& c : cases) {
        const OsmPoiSetRequest& request = requests_[c.request];
        SCOPED_TRACE(request.name);
        const auto expected = Expected(request);
        EXPECT_EQ(stats_[c.request].name, request.name);
        EXPECT_EQ(stats_[c.request].points, expected.size());
        Open(request.name);
        int32_t offsetX = 0, offsetY = 0;
        card_.db.GetExtraFileOffset(0, &offsetX, &offsetY);
        EXPECT_EQ(offsetX, c.offsetX);
        EXPECT_EQ(offsetY, c.offsetY);
        ASSERT_EQ(file_.count(), expected.size());
        std::set<std::u16string> seen;
        int32_t lastRow = -1, lastColumn = -1;
        for (uint32_t r = 0; r < file_.count(); ++r) {
            const search::PoiRecord rec = Record(r);
            const auto it = expected.find(Name(rec));
            ASSERT_NE(it, expected.end()) << Utf16ToUtf8String(Name(rec));
            EXPECT_TRUE(seen.insert(it->first).second);
            const int64_t lon = int64_t{originLon_} + int64_t{rec.x} * kTile + rec.pointX;
            const int64_t lat = int64_t{originLat_} + int64_t{rec.y} * kTile + rec.pointY;
            EXPECT_LE(std::llabs(lon - it->second.lon), 1) << Utf16ToUtf8String(it->first);
            EXPECT_LE(std::llabs(lat - it->second.lat), 1) << Utf16ToUtf8String(it->first);
            // Records go tile by tile, rows from the south, then columns.
            int16_t tx = 0, ty = 0, px = 0, py = 0;
            ASSERT_EQ(file_.GetPosition(r, &tx, &ty, &px, &py), 0);
            EXPECT_TRUE(ty > lastRow || (ty == lastRow && tx >= lastColumn)) << r;
            lastRow = ty;
            lastColumn = tx;
        }
        // mapdump converts the set's tiles with the same offset.
        Close();
        int rc = -1;
        const std::string out = test::RunCommand(
            {"mapdump", card_.dir.path().string(), "--poi-set", request.name, "--near", c.nearTo, "--radius", "5"},
            [&](int argc, char** argv, std::FILE* f) { return mapdump::RunPoiDump(&card_.db, argc, argv, f); }, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(out.find("name=" + c.nearName + "\t"), std::string::npos) << out;
    }
    // The closed way stands at the centre of its outline.
    Open("Fuel");
    const search::PoiRecord aral = Record(Find(u"Aral Ost"));
    EXPECT_NEAR(originLon_ + aral.x * kTile + aral.pointX, 810050, 1);
    EXPECT_NEAR(originLat_ + aral.y * kTile + aral.pointY, 4806050, 1);
}

TEST_F(OsmPoiSetTest, NamesAreInTheirCodePageAndInNameOrder) {
    Open("Fuel");
    // A name comes back as written in the code page chosen for it.
    for (const char16_t* name : {u"Zentral Tankstelle", u"Čerpací stanice", u"Öltank", u"Заправка", u"Avia",
                                 u"Ostgarage", u"City Tank", u"Aral Ost"}) {
        const uint32_t r = Find(name);
        EXPECT_LT(file_.GetCodePage(r), kCodePageCount) << Utf16ToUtf8String(name);
    }
    EXPECT_EQ(file_.GetCodePage(Find(u"Zentral Tankstelle")), 0);
    EXPECT_EQ(file_.GetCodePage(Find(u"Öltank")), 0);
    EXPECT_EQ(file_.GetCodePage(Find(u"Заправка")), kNameLangCyrillic);
    // Page 0 has no Č: the Czech name takes a page that holds all of it.
    EXPECT_NE(file_.GetCodePage(Find(u"Čerpací stanice")), 0);
    Find(u"Autohof Lindenau Nord an der Bundesstrasse zwischen Hauptweg un");
    // No page holds the emoji: page 0 with '?'.
    EXPECT_EQ(file_.GetCodePage(Find(u"Tank ? Ost")), 0);
    // No name, brand or operator: listed without a name.
    const uint32_t nameless = Find(u"");
    uint8_t length = 99;
    std::array<char16_t, 65> text{};
    ASSERT_EQ(file_.GetNameRef(nameless, &length, text), 1);
    EXPECT_EQ(length, 0);

    std::vector<uint32_t> seen;
    std::u16string lastName;
    uint8_t lastPage = 0;
    for (uint32_t p = 0; p < file_.count(); ++p) {
        uint32_t r = 0;
        ASSERT_EQ(file_.GetListRecord(p, &r), 1);
        seen.push_back(r);
        const uint8_t page = file_.GetCodePage(r);
        ASSERT_EQ(file_.GetListName(p, &length, text, page), 1);
        const std::u16string name(text.data());
        EXPECT_EQ(name, Name(Record(r))) << p;
        if (p > 0) {
            EXPECT_LE(CompareNames(lastName, lastPage, name, page), 0)
                << Utf16ToUtf8String(lastName) << " before " << Utf16ToUtf8String(name);
        }
        lastName = name;
        lastPage = page;
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST_F(OsmPoiSetTest, DetailTextsComeFromTheirTags) {
    Open("Fuel");
    auto texts = [&](const std::u16string& name) {
        const search::PoiRecord rec = Record(Find(name));
        std::vector<std::u16string> out;
        for (const auto& t : rec.texts) out.push_back(Chars(t));
        return out;
    };
    // Opening hours are read as far as the reader keeps (15 characters).
    EXPECT_EQ(texts(u"Zentral Tankstelle"),
              (std::vector<std::u16string>{u"Hauptweg 12", u"79100", u"Lindenau", u"+49 761 1234",
                                           u"https://tank.example", u"Mo-Su 06:00-22:", u"Öl AG",
                                           u"info@tank.example"}));
    // The contact: keys stand in; opening hours longer than a text holds
    // are cut without shifting the texts after them.
    EXPECT_EQ(texts(u"Avia"), (std::vector<std::u16string>{u"", u"", u"", u"+49 30 555", u"https://avia.example",
                                                            u"Mo-Fr 08:00-18:", u"", u"avia@example.org"}));
    EXPECT_EQ(texts(u"Öltank"), std::vector<std::u16string>(8));
}

TEST_F(OsmPoiSetTest, TypedFirstLettersFindEveryWord) {
    Open("Fuel");
    auto groupFor = [&](const std::u16string& typed) {
        std::set<uint32_t> found;
        uint8_t keys[28];
        const size_t n = GetSearchKeys(typed, keys);
        for (size_t k = 0; k < n; ++k) {
            const bool own = (keys[k] & kSearchKeyOwnLetter) != 0;
            const uint32_t count = details_.FindGroup(keys[k] & kSearchKeyPrimaryMask, own ? 1 : 0);
            std::vector<uint32_t> words(count);
            uint32_t start = 0;
            const uint32_t got = details_.ReadGroupEntries(0, &start, count, words);
            EXPECT_EQ(got, count);
            std::set<uint32_t> inGroup;
            for (uint32_t i = 0; i < got; ++i) {
                const uint32_t w = words[i];
                const uint32_t p = w & 0xFFFFFF;
                EXPECT_TRUE(inGroup.insert(p).second) << "twice in one group: " << p;
                uint32_t r = 0;
                EXPECT_EQ(file_.GetListRecord(p, &r), 1);
                EXPECT_NE(w & (1u << 29), 0u);
                EXPECT_EQ((w >> 24) & 0x1F, file_.GetCodePage(r));
                const std::u16string name = Name(Record(r));
                EXPECT_EQ((w >> 31) != 0, name.find(u' ') != std::u16string::npos) << Utf16ToUtf8String(name);
                found.insert(r);
            }
        }
        return found;
    };
    std::set<uint32_t> everyGroup;
    for (uint32_t r = 0; r < file_.count(); ++r) {
        const std::u16string name = Name(Record(r));
        for (size_t start = 0; start < name.size(); ++start) {
            if (start > 0 && name[start - 1] != u' ') continue;
            const std::set<uint32_t> found = groupFor(name.substr(start));
            EXPECT_TRUE(found.count(r)) << Utf16ToUtf8String(name) << " at " << start;
            everyGroup.insert(found.begin(), found.end());
        }
    }
    // The nameless point is in no group.
    EXPECT_FALSE(everyGroup.count(Find(u"")));
    // Accented and plain first letters, and a later word's.
    EXPECT_TRUE(groupFor(u"Ö").count(Find(u"Öltank")));
    EXPECT_TRUE(groupFor(u"O").count(Find(u"Ostgarage")));
    EXPECT_TRUE(groupFor(u"Č").count(Find(u"Čerpací stanice")));
    EXPECT_TRUE(groupFor(u"C").count(Find(u"City Tank")));
    EXPECT_TRUE(groupFor(u"s").count(Find(u"Čerpací stanice")));
    EXPECT_TRUE(groupFor(u"X").empty());
    // Й is a letter of its own on the base of И: its names are in the
    // key's flagged group, which a typed И (the key's first group) does
    // not reach; digits are letters of their own too.
    EXPECT_EQ(groupFor(u"Й"), (std::set<uint32_t>{Find(u"Йод Сервис")}));
    EXPECT_EQ(groupFor(u"И"), (std::set<uint32_t>{Find(u"Иванов")}));
    EXPECT_TRUE(groupFor(u"2").count(Find(u"24 Auto")));
}

TEST(OsmPoiSetRequestTest, ParsesRequestsAndRefusesBadOnes) {
    OsmPoiSetRequest r;
    std::string error;
    ASSERT_TRUE(cardbuilder::ParsePoiSetRequest("Camp sites:tourism=camp_site|caravan=*", &r, &error)) << error;
    EXPECT_EQ(r.name, "Camp sites");
    ASSERT_EQ(r.rules.size(), 2u);
    EXPECT_EQ(r.rules[0].key, "tourism");
    EXPECT_EQ(r.rules[0].value, "camp_site");
    EXPECT_EQ(r.rules[1].key, "caravan");
    EXPECT_EQ(r.rules[1].value, "*");
    EXPECT_TRUE(cardbuilder::PoiSetMatches(r, {{"name", "X"}, {"tourism", "camp_site"}}));
    EXPECT_TRUE(cardbuilder::PoiSetMatches(r, {{"caravan", "yes"}}));
    EXPECT_FALSE(cardbuilder::PoiSetMatches(r, {{"caravan", "no"}}));
    EXPECT_FALSE(cardbuilder::PoiSetMatches(r, {{"tourism", "hotel"}, {"name", "camp_site"}}));

    for (const char* bad : {"Fuel", "Fuel:", "../x:amenity=fuel", "a/b:k=v", "F:k", ":k=v", "F:=v", "F:k=",
                            "F:k=v|", "..:k=v", "a\\b:k=v"}) {
        error.clear();
        EXPECT_FALSE(cardbuilder::ParsePoiSetRequest(bad, &r, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // Two sets of one name would write one file.
    error.clear();
    std::vector<cardbuilder::OsmPoiSetStats> stats;
    EXPECT_FALSE(cardbuilder::WriteOsmPoiSets({}, {Request("A:k=v"), Request("A:k=w")}, 0, 0, "/nonexistent",
                                              &stats, &error));
    EXPECT_NE(error.find("twice"), std::string::npos) << error;
}

}  // namespace
}  // namespace nav::osm_poi_set_test
