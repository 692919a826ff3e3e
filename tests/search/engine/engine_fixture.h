// The three-region card of the engine tests, written with the card
// builder's writers, and an engine on it with a result view of real
// toolkit controls (child 0 short list, 1 full list, 2 field label).
//
// Places (each place is its own name entry):
//   0 Alberta  top, 124, abbreviation AB      region 0
//   1 Texas    top, 840, abbreviation TX      region 1 (qualifying place)
//   2 Txuri    top, 276                       region 2
//   3 Harris County   in Texas
//   4 Paris   in Texas (sort key 5)     5 Austin in Texas
//   6 Paris   in Alberta
//   7 Txuri   in Txuri (the parent's name)  8 Bergdorf in Txuri
//   9 Neustadt in Txuri, also called Altstadt (a class-3 name)
//  10 Paris   in Harris County (sort key 9)
// Cities (area entries, region by region): 0 Paris (6); 1 Austin (5),
// 2 Paris (4), 3 Paris (10); 4 Altstadt (9), 5 Bergdorf (8), 6 Txuri (7).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "nav/cardbuilder/search_writers.h"
#include "nav/cardbuilder/text_writers.h"
#include "nav/mapdb/link_places.h"
#include "nav/search/area_table.h"
#include "nav/search/code_page.h"
#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/search/name_table.h"
#include "nav/search/postcode_table.h"
#include "nav/test/text_card.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/ui/text_controls.h"
#include "nav/userdata/recent_searches.h"
#include "toolkit_fixture.h"

namespace nav::search::engine_test {

// Slot 137 in the numbering of the text cards.
inline constexpr uint32_t kSecAreaTable = 22;

enum Place : uint32_t {
    kAlberta, kTexas, kTxuri, kHarris, kParisTx, kAustin, kParisAb, kTxuriCity, kBergdorf, kNeustadt, kParisHarris
};
enum City : int32_t { kCityParisAb, kCityAustin, kCityParisTx, kCityParisHarris, kCityAltstadt, kCityBergdorf, kCityTxuri };

// Texts in alphabetical order (the region input sorts by text position).
inline const std::vector<std::u16string>& FixtureTexts() {
    static const std::vector<std::u16string> texts = {u"AB",       u"Alberta", u"Altstadt", u"Austin",
                                                      u"Bergdorf", u"Harris County", u"Neustadt", u"Paris",
                                                      u"Texas",    u"TX",      u"Txuri"};
    return texts;
}
inline uint32_t TextOf(std::u16string_view t) {
    const auto& all = FixtureTexts();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == t) return static_cast<uint32_t>(i);
    }
    ADD_FAILURE() << "no fixture text";
    return 0;
}

inline cardbuilder::NameTableSpec FixtureNames() {
    cardbuilder::NameTableSpec s;
    for (const auto& t : FixtureTexts()) {
        cardbuilder::NameTableText x;
        x.chars = test::FixtureCodes(t);
        x.length = static_cast<int>(t.size());
        s.texts.push_back(x);
    }
    auto v = [](uint8_t cls, std::u16string_view t) { return cardbuilder::NameTableVariant{cls, 0, TextOf(t)}; };
    s.names = {
        {v(0, u"Alberta"), v(1, u"AB")}, {v(0, u"Texas"), v(1, u"TX")}, {v(0, u"Txuri")}, {v(0, u"Harris County")},
        {v(0, u"Paris")},  {v(0, u"Austin")}, {v(0, u"Paris")}, {v(0, u"Txuri")}, {v(0, u"Bergdorf")},
        {v(0, u"Neustadt"), v(3, u"Altstadt")}, {v(0, u"Paris")},
    };
    return s;
}

inline cardbuilder::PlaceTableSpec FixturePlaces() {
    cardbuilder::PlaceTableSpec s;
    s.countries = {{124, 1, 0}, {840, 1, 0}, {276, 49, 0}};
    const uint32_t top = 0xFFFFFFFFu;
    s.parents = {top, top, top, kTexas, kTexas, kTexas, kAlberta, kTxuri, kTxuri, kTxuri, kHarris};
    s.placeBytes = {0, 0, 0, 1, 3, 3, 3, 3, 3, 3, 3};
    const size_t n = s.parents.size();
    for (uint32_t k = 0; k < n; ++k) {
        s.placeNames.push_back(k);
        s.groupIndex.push_back(k);
        s.groups.push_back(k);
    }
    s.nameFlags.assign(n, 0);
    s.nameFlags[kTexas] = 0x40;
    s.nameFlags[kNeustadt] = 0x20;
    s.withRelated = true;
    s.related = s.parents;
    s.withValues = true;
    s.values.assign(n, 0);
    s.values[kParisTx] = 5;
    s.values[kParisHarris] = 9;
    return s;
}

inline cardbuilder::NameTrieEntry Listed(std::u16string_view name, uint32_t entry) {
    cardbuilder::NameTrieEntry e;
    for (char16_t c : name) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c >= u'A' && c <= u'Z') e.labels.push_back(static_cast<uint16_t>(c - u'A'));
    }
    e.entry = entry;
    return e;
}

inline cardbuilder::AreaTableSpec FixtureAreas(uint8_t mode) {
    cardbuilder::AreaTableSpec s;
    s.mode = mode;
    s.regionKeys = {{kAlberta}, {kTexas}, {kTxuri}};
    const std::vector<std::pair<std::u16string, uint32_t>> cities = {
        {u"Paris", kParisAb},    {u"Austin", kAustin},     {u"Paris", kParisTx}, {u"Paris", kParisHarris},
        {u"Altstadt", kNeustadt}, {u"Bergdorf", kBergdorf}, {u"Txuri", kTxuriCity}};
    std::vector<cardbuilder::NameTrieEntry> all;
    s.tries.resize(4);
    const int regionOf[] = {0, 1, 1, 1, 2, 2, 2};
    s.regionLists.resize(3);
    for (uint32_t i = 0; i < cities.size(); ++i) {
        cardbuilder::AreaEntrySpec e;
        e.text = TextOf(cities[i].first);
        e.reference = i;
        s.entries.push_back(e);
        s.placeWords.push_back(cities[i].second);
        s.regionLists[static_cast<size_t>(regionOf[i])].push_back(i);
        s.tries[static_cast<size_t>(regionOf[i])].push_back(Listed(cities[i].first, i));
        s.tries[3].push_back(Listed(cities[i].first, i));
    }
    return s;
}

inline cardbuilder::CodePageSpec LetterTokens(int rows) {
    cardbuilder::CodePageSpec s = test::FixtureCodePage(4);
    s.decodeTables = true;
    std::vector<std::vector<uint8_t>> letters;
    for (char16_t c = u'A'; c <= u'Z'; ++c) letters.push_back({static_cast<uint8_t>(11 + (c - u'A'))});
    s.rowGroups.assign(static_cast<size_t>(rows), 0);
    s.tokens.assign(static_cast<size_t>(rows), letters);
    return s;
}

inline cardbuilder::PostcodeTableSpec FixturePostcodes() {
    cardbuilder::PostcodeTableSpec s;
    s.regions.resize(3);
    s.regions[0].flags = 0x01;
    s.regions[1].flags = 0x85;
    s.regions[2].flags = 0x00;
    for (auto& r : s.regions) {
        for (auto& set : r.sets) {
            set.numeric = true;
            set.digits1 = 5;
        }
    }
    s.regions[1].sets[0].codes = {"73301", "77001"};
    s.regions[1].sets[0].positions = {{1, 1}, {2, 2}};
    s.regions[1].sets[1].codes = {"73301", "77001"};
    return s;
}

// The card, its readers and the store.
struct EngineCard {
    test::TextCard card;
    CodePage page;
    NameTable names;
    AreaTable areas;
    PlaceTable places;
    PostcodeTable postcodes;
    RecentSearches store{nullptr};

    explicit EngineCard(uint8_t mode = 0, cardbuilder::PlaceTableSpec placeSpec = FixturePlaces(),
                        cardbuilder::AreaTableSpec areaSpec = {}) {
        if (areaSpec.regionKeys.empty()) areaSpec = FixtureAreas(mode);
        card.header.mapType = 4;
        card.header.codeProperties = {9, 0, 30, 34};
        card.SetSection(test::kSecCodePage,
                        cardbuilder::BuildCodePageSection(LetterTokens(static_cast<int>(areaSpec.regionKeys.size()) + 1)));
        card.AddTile(0, 0, 1);
        card.SetSection(test::kSecNameTable, cardbuilder::BuildNameTableSection(FixtureNames()));
        card.SetSection(test::kSecPlaceTable, cardbuilder::BuildPlaceTableSection(placeSpec));
        card.SetSection(test::kSecPostcodeTable, cardbuilder::BuildPostcodeTableSection(FixturePostcodes()));
        card.SetSection(kSecAreaTable, cardbuilder::BuildAreaTableSection(areaSpec));
    }
    int Open() {
        int err = card.Open();
        if (err == 0) err = page.Open(&card.db(), false);
        if (err == 0) err = names.Open(&card.db());
        if (err == 0) err = places.Open(&card.db());
        if (err == 0) err = postcodes.Open(&card.db());
        return err != 0 ? err : areas.Open(&card.db(), &page);
    }
    AddressReaders Readers() {
        AddressReaders r;
        r.db = &card.db();
        r.places = &places;
        r.names = &names;
        r.areas = &areas;
        r.postcodes = &postcodes;
        return r;
    }
};

// A label that draws nothing of its own.
class PlainLabel final : public Label {
public:
    PlainLabel() : Label(nullptr, 0, 0, 200, 30, "") {}
    void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
};

// A list that draws nothing of its own.
class PlainList final : public ListBox {
public:
    PlainList() : ListBox(nullptr, 0, 0, 300, 200, true) {}
    void DrawContent(int32_t, int32_t, int32_t, int32_t) override {}
};

inline constexpr std::array<uint32_t, 5> kColours = {0x0001, 0x0002, 0x0003, 0x0004, 0x0005};

class EngineTest : public test::ToolkitFixture {
protected:
    // mode: the area table's mode. Opens the card and makes an initialised
    // engine with a view attached.
    void Make(uint8_t mode = 0, const char* regionCode = "eu") {
        engine_.reset();  // before the readers it borrows
        card_ = std::make_unique<EngineCard>(mode);
        ASSERT_EQ(card_->Open(), 0);
        MakeEngine(regionCode);
    }
    void MakeEngine(const char* regionCode = "eu") {
        engine_ = std::make_unique<SearchEngine>(&card_->store);
        ASSERT_EQ(engine_->Init(0, 1, regionCode, kColours, {1001, 10001, 0, 201}), 0);
        engine_->AttachAddressData(card_->Readers());
        view_ = new ResultView();
        short_ = new PlainList();
        full_ = new PlainList();
        field_ = new PlainLabel();
        view_->AddChild(kResultList, short_);
        view_->AddChild(kResultList, full_);
        view_->AddChild(kResultLabel, field_);
        engine_->AttachView(view_);
    }
    void TearDown() override {
        engine_.reset();
        test::ToolkitFixture::TearDown();
    }

    // The rows of a list child as UTF-8 "text|subtext".
    std::vector<std::string> Rows(int child) {
        std::vector<std::string> out;
        for (int32_t r = 0; r < view_->GetRowCount(child); ++r) {
            ListItem* item = view_->Row(child, r);
            std::string row = Utf16ToUtf8String(item->textString());
            if (item->HasSubText()) row += "|" + Utf16ToUtf8String(item->subText);
            out.push_back(row);
        }
        return out;
    }
    std::string Field() {
        const char16_t* t = view_->GetChildText(2, 0);
        return t ? Utf16ToUtf8String(std::u16string(t, static_cast<size_t>(view_->GetChildTextLength(2, 0)))) : "";
    }

    std::unique_ptr<EngineCard> card_;
    std::unique_ptr<SearchEngine> engine_;
    ResultView* view_ = nullptr;
    PlainList* short_ = nullptr;
    PlainList* full_ = nullptr;
    Label* field_ = nullptr;
};

}  // namespace nav::search::engine_test
