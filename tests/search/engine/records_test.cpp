// What the detail screens read about a chosen point: the guide points'
// summary, detail and attribute records of each guide type (the type-5
// texts in the language slot of the engine's language), the summary alone
// on a table of another type, nothing without a selection, and the POI
// records of a POI set by list position and by nearby row.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "nav/cardbuilder/container_writer.h"
#include "nav/cardbuilder/poi_file_writers.h"
#include "nav/mapdb/container_file.h"
#include "nav/search/feature_table.h"
#include "nav/search/poi_files.h"
#include "nav/test/guide_card.h"
#include "nav/test/nearby_card.h"
#include "nav/test/text_card.h"
#include "nav/text/text.h"

namespace nav::search::engine_test::records_test {
namespace {

// An engine whose selections a test sets as the list and nearby pages do.
class RecordsEngine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;
    void Choose(int32_t id) { selectedRowId_ = id; }
    void ChooseNearby(std::vector<NearbyRow> rows, int32_t row) {
        nearbyRows_ = std::move(rows);
        selectedNearbyRow_ = row;
    }
};

NearbyRow RowOf(int32_t id, int32_t item) {
    NearbyRow r;
    r.id = id;
    r.item = item;
    return r;
}

std::u16string U16(const std::string& s) { return Utf8ToUtf16String(s); }
std::u16string NameOf(const ShortFeatureRecord& s) { return std::u16string(s.name.data(), s.nameLength); }

class GuideRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(card_.Open(), 0); }
    // An engine in the language, on guide type t.
    void Make(uint8_t language, int type) {
        engine_ = std::make_unique<RecordsEngine>(nullptr);
        ASSERT_EQ(engine_->Init(language, 1, "eu", kColours, {1001, 10001, 0, 201}), 0);
        card_.Attach(*engine_, type);
    }
    test::GuideCard card_;
    std::unique_ptr<RecordsEngine> engine_;
};

// The attribute record of a feature as its type stores it.
std::vector<uint8_t> WordBytes(int feature, size_t size) {
    std::vector<uint8_t> out;
    for (uint32_t w : test::kGuideWords[static_cast<size_t>(feature)]) {
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(w >> (8 * b)));
    }
    out.resize(size);
    return out;
}

TEST_F(GuideRecordsTest, Type5TextsComeInTheSlotOfTheEngineLanguage) {
    struct Case {
        uint8_t language;
        int slot;
    };
    for (const Case c : {Case{7, 2}, Case{6, 0}, Case{5, 4}, Case{9, 1}, Case{11, 3}, Case{0, 0}, Case{8, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.language));
        Make(c.language, 5);
        engine_->Choose(2);  // Berghof
        ShortFeatureRecord summary;
        Type5Detail detail;
        std::array<uint8_t, 8> fields{};
        ASSERT_EQ(engine_->GetPoiInfo3(&summary, &detail, fields.data()), 0);
        EXPECT_EQ(NameOf(summary), u"Berghof");
        EXPECT_EQ(detail.language, c.slot);
        // Text 2 of Berghof: its third variant crosses a page edge.
        EXPECT_EQ(detail.texts[1], U16(test::GuideText(5, 2, 2, c.slot)));
        EXPECT_EQ(detail.texts[20], U16(test::GuideText(5, 2, 21)));
        EXPECT_EQ(std::vector<uint8_t>(fields.begin(), fields.end()), WordBytes(2, 8));
    }
}

// Each info on its own guide type: the summary of the chosen placement,
// the detail and the attribute record of its feature, for the list row
// and for the nearby row alike.
TEST_F(GuideRecordsTest, EachInfoReadsItsGuideTypeForListAndNearbyRows) {
    struct Case {
        int type;
        size_t fieldBytes;
        // Reads info (type) for the list row or the nearby row: the result,
        // the first detail text and the fields.
        std::function<int(RecordsEngine&, bool, ShortFeatureRecord*, std::u16string*, uint8_t*)> read;
    };
    const Case cases[] = {
        {2, 12,
         [](RecordsEngine& e, bool nearby, ShortFeatureRecord* s, std::u16string* t, uint8_t* f) {
             Type2Detail d;
             const int r = nearby ? e.GetNearbyPoiInfo1(s, &d, f) : e.GetPoiInfo1(s, &d, f);
             *t = std::u16string(d.texts[0].view());
             return r;
         }},
        {3, 8,
         [](RecordsEngine& e, bool nearby, ShortFeatureRecord* s, std::u16string* t, uint8_t* f) {
             Type3Detail d;
             const int r = nearby ? e.GetNearbyPoiInfo2(s, &d, f) : e.GetPoiInfo2(s, &d, f);
             *t = std::u16string(d.texts[0].view());
             return r;
         }},
        {5, 8,
         [](RecordsEngine& e, bool nearby, ShortFeatureRecord* s, std::u16string* t, uint8_t* f) {
             Type5Detail d;
             const int r = nearby ? e.GetNearbyPoiInfo3(s, &d, f) : e.GetPoiInfo3(s, &d, f);
             *t = d.texts[0];
             return r;
         }},
        {6, 1,
         [](RecordsEngine& e, bool nearby, ShortFeatureRecord* s, std::u16string* t, uint8_t* f) {
             Type6Detail d;
             const int r = nearby ? e.GetNearbyPoiInfo4(s, &d, f) : e.GetPoiInfo4(s, &d, f);
             *t = std::u16string(d.texts[0].view());
             return r;
         }},
        {7, 4,
         [](RecordsEngine& e, bool nearby, ShortFeatureRecord* s, std::u16string* t, uint8_t* f) {
             auto d = std::make_unique<Type7Detail>();
             const int r = nearby ? e.GetNearbyPoiInfo5(s, d.get(), f) : e.GetPoiInfo5(s, d.get(), f);
             *t = std::u16string(d->texts[0].view());
             return r;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Make(0, c.type);
        // The list row: entry 4, the alternative name of feature 3.
        engine_->Choose(4);
        ShortFeatureRecord s;
        std::u16string text;
        std::array<uint8_t, 12> fields{};
        ASSERT_EQ(c.read(*engine_, false, &s, &text, fields.data()), 0);
        EXPECT_EQ(NameOf(s), u"Lakeview");
        EXPECT_EQ(s.tileX, 5);
        EXPECT_EQ(s.tileY, 6);
        EXPECT_EQ(s.pointX, 50);
        EXPECT_EQ(s.pointY, 60);
        EXPECT_EQ(s.side, 3);
        EXPECT_EQ(text, U16(test::GuideText(c.type, 3, 1)));
        EXPECT_EQ(std::vector<uint8_t>(fields.begin(), fields.begin() + static_cast<long>(c.fieldBytes)),
                  WordBytes(3, c.fieldBytes));
        // The nearby row: its id is the entry (0, Alpenblick).
        engine_->Choose(-1);
        engine_->ChooseNearby({RowOf(2, 2), RowOf(0, 0)}, 1);
        fields.fill(0);
        ASSERT_EQ(c.read(*engine_, true, &s, &text, fields.data()), 0);
        EXPECT_EQ(NameOf(s), u"Alpenblick");
        EXPECT_EQ(text, U16(test::GuideText(c.type, 0, 1)));
        EXPECT_EQ(std::vector<uint8_t>(fields.begin(), fields.begin() + static_cast<long>(c.fieldBytes)),
                  WordBytes(0, c.fieldBytes));
        // Without a selection, or with a row the nearby list does not
        // hold: -1 and nothing written.
        s = ShortFeatureRecord{};
        EXPECT_EQ(c.read(*engine_, false, &s, &text, fields.data()), -1);
        engine_->ChooseNearby({RowOf(0, 0)}, 1);
        EXPECT_EQ(c.read(*engine_, true, &s, &text, fields.data()), -1);
        engine_->ChooseNearby({}, -1);
        EXPECT_EQ(c.read(*engine_, true, &s, &text, fields.data()), -1);
        EXPECT_EQ(s.nameLength, 0);
    }
}

TEST_F(GuideRecordsTest, AReadOfAnotherTypeFillsTheSummaryAlone) {
    Make(0, 2);
    engine_->Choose(3);  // Seeblick
    ShortFeatureRecord summary;
    Type3Detail detail;
    detail.zero = 0x5A;
    detail.texts[0].length = 7;
    std::array<uint8_t, 8> fields;
    fields.fill(0xEE);
    ASSERT_EQ(engine_->GetPoiInfo2(&summary, &detail, fields.data()), 0);
    EXPECT_EQ(NameOf(summary), u"Seeblick");
    EXPECT_EQ(summary.pointX, 50);
    EXPECT_EQ(summary.side, 3);
    EXPECT_EQ(detail.zero, 0x5A);
    EXPECT_EQ(detail.texts[0].length, 7);
    for (uint8_t b : fields) EXPECT_EQ(b, 0xEE);
    // Type 2's own read fills all three.
    Type2Detail own;
    std::array<uint8_t, 12> words{};
    ASSERT_EQ(engine_->GetPoiInfo1(&summary, &own, words.data()), 0);
    EXPECT_EQ(own.first, 13);
    EXPECT_EQ(own.word12, 1003);
    EXPECT_EQ(std::vector<uint8_t>(words.begin(), words.end()), WordBytes(3, 12));
}

// ---- POI records of a POI set ----

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Records 0 "Alpha" and 1 "Zeta" in tile 0, 2 "Mitte" in tile 1; the
// name list in the order Mitte, Alpha, Zeta.
cardbuilder::PoiSetSpec PoiSample() {
    cardbuilder::PoiSetSpec s;
    s.identifier = "food";
    s.tiles = {{0, 0, true, 0, {{10, 20}, {30, 40}}, 0}, {1, 0, true, 2, {{5, 6}}, 0}};
    cardbuilder::PoiSetRecord a;
    a.tile = 0;
    a.entry = 0;
    a.name = Bytes("Alpha");
    a.texts[1] = Bytes("9490");
    cardbuilder::PoiSetRecord z;
    z.tile = 0;
    z.entry = 1;
    z.name = Bytes("Zeta");
    cardbuilder::PoiSetRecord m;
    m.tile = 1;
    m.entry = 0;
    m.name = Bytes("Mitte");
    m.texts[3] = Bytes("+423 555");
    s.records = {a, z, m};
    s.list = {{2, Bytes("mitte")}, {0, Bytes("alpha")}, {1, Bytes("zeta")}};
    return s;
}

class PoiRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        card_.AddTile(0, 0, 1);
        ASSERT_EQ(card_.Open(), 0);
        auto set = std::make_unique<ContainerFile>(1);
        ASSERT_EQ(set->OpenMemory(cardbuilder::BuildPoiSetContainer(PoiSample()), "food.upi"), 0);
        ASSERT_EQ(card_.db().SetExtraFile(set.get(), 1 << 20), 0);
        set_ = std::move(set);
        ASSERT_EQ(index_.Open(&card_.db(), 0), 0);
        ASSERT_EQ(tiles_.Open(&index_, &card_.db(), 0), 0);
        ASSERT_EQ(file_.Open(&card_.db(), 0, &tiles_), 0);
        ASSERT_EQ(details_.Open(&card_.db(), 0), 0);
        engine_ = std::make_unique<RecordsEngine>(nullptr);
        ASSERT_EQ(engine_->Init(0, 1, "eu", kColours, {1001, 10001, 0, 201}), 0);
        PoiReaders poi;
        poi.details = &details_;
        poi.file = &file_;
        poi.tiles = &tiles_;
        engine_->AttachPoiData(&card_.db(), poi, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        engine_.reset();
        details_.Close();
        file_.Close();
        tiles_.Close();
        index_.Close();
        card_.db().SetExtraFile(nullptr, 0);
    }

    test::TextCard card_;
    std::unique_ptr<ContainerFile> set_;
    PoiTileIndex index_;
    PoiTileReader tiles_;
    PoiFile file_;
    PoiDetailFile details_;
    std::unique_ptr<RecordsEngine> engine_;
};

std::u16string NameOf(const PoiRecord& r) { return std::u16string(r.name.data()); }

TEST_F(PoiRecordsTest, ByListPositionAndByNearbyRow) {
    PoiRecord r;
    // Nothing selected: -1, the record untouched.
    r.nameLength = 99;
    EXPECT_EQ(engine_->ReadPoiRecord(&r), -1);
    EXPECT_EQ(engine_->ReadNearbyPoiRecord(&r), -1);
    EXPECT_EQ(r.nameLength, 99);

    // List position 0 is record 2.
    engine_->Choose(0);
    ASSERT_EQ(engine_->ReadPoiRecord(&r), 0);
    EXPECT_EQ(NameOf(r), u"Mitte");
    EXPECT_EQ(r.pointX, 5);
    EXPECT_EQ(std::u16string(r.texts[3].data()), u"+423 555");
    engine_->Choose(1);
    ASSERT_EQ(engine_->ReadPoiRecord(&r), 0);
    EXPECT_EQ(NameOf(r), u"Alpha");
    EXPECT_EQ(std::u16string(r.texts[1].data()), u"9490");

    // A nearby row's item is the record number.
    engine_->ChooseNearby({RowOf(0, 2), RowOf(0, 1)}, 1);
    ASSERT_EQ(engine_->ReadNearbyPoiRecord(&r), 0);
    EXPECT_EQ(NameOf(r), u"Zeta");
    EXPECT_EQ(r.pointX, 30);
    // A row the nearby list does not hold is no selection.
    engine_->ChooseNearby({RowOf(0, 2)}, 1);
    EXPECT_EQ(engine_->ReadNearbyPoiRecord(&r), -1);
}


// Through the nearby search itself: the rows of the POI set's one pass
// (each name once at its nearest) read their own records.
class NearbyPoiRecordsTest : public test::ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ASSERT_EQ(card_.Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        AddressReaders readers;
        readers.db = &card_.db();
        MakeTestEngine(&engine_, store_.get(), readers);
        ASSERT_TRUE(engine_);
        engine_->AttachPoiData(&card_.db(), PoiReaders{&card_.poiDetails, &card_.poiFile, &card_.poiTiles}, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
        AttachPlainView(*engine_, {kResultList, kResultList, kResultLabel});
    }
    void TearDown() override {
        engine_.reset();
        ToolkitFixture::TearDown();
    }
    test::NearbyCard card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<SearchEngine> engine_;
};

TEST_F(NearbyPoiRecordsTest, EachRowReadsItsNearestRecord) {
    PoiRecord r;
    EXPECT_EQ(engine_->ReadNearbyPoiRecord(&r), -1);
    ASSERT_EQ(engine_->SearchNearby(1, 7, 210, 10, false, test::kNearbyCentre, CentreTile{0, 0, 0}, nullptr, 0, 0, 0),
              3);
    struct Expected {
        const char16_t* name;
        int16_t pointX, pointY;
    };
    // ALPHA's nearest of three records, then BETA and GAMMA.
    const Expected rows[] = {{u"ALPHA", 2200, 2000}, {u"BETA", 2000, 2400}, {u"GAMMA", 500, 2000}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(engine_->SelectNearbyRow(i), 0);
        r = PoiRecord{};
        ASSERT_EQ(engine_->ReadNearbyPoiRecord(&r), 0);
        EXPECT_EQ(NameOf(r), rows[i].name);
        EXPECT_EQ(r.pointX, rows[i].pointX);
        EXPECT_EQ(r.pointY, rows[i].pointY);
    }
    // A new search with fewer rows leaves no selection behind it.
    ASSERT_EQ(engine_->SearchNearby(1, 7, 210, 2, false, test::kNearbyCentre, CentreTile{0, 0, 0}, nullptr, 0, 0, 0),
              2);
    EXPECT_EQ(engine_->ReadNearbyPoiRecord(&r), -1);
}

}  // namespace
}  // namespace nav::search::engine_test::records_test
