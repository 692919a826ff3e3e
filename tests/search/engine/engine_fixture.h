// An engine on the three-region card (nav/test/region_card.h) with a
// result view of real toolkit controls (child 0 short list, 1 full list,
// 2 field label) and an in-memory recent-search store.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nav/search/engine/city_lister.h"
#include "nav/search/engine/result_view.h"
#include "nav/search/engine/search_engine.h"
#include "nav/test/address_card.h"
#include "nav/test/region_card.h"
#include "nav/text/text.h"
#include "nav/ui/list_box.h"
#include "nav/ui/text_controls.h"
#include "nav/userdata/recent_searches.h"
#include "toolkit_fixture.h"

namespace nav::search::engine_test {

using test::kRegionGermany;
using test::kRegionOntario;
using test::kRegionTexas;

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

// The engine with the point searches' state set as the screens leave it:
// a city's areas as a city choice leaves them, the feature set, the
// category.
class PointEngine final : public SearchEngine {
public:
    using SearchEngine::SearchEngine;
    void ChooseAreas(int32_t city, std::vector<uint32_t> areas) {
        cityId_ = city;
        cityKind_ = 0;
        areaList_ = std::move(areas);
        cityPartChosen_ = true;
    }
    void UseSetB(bool on) { setB_ = on ? 1 : 0; }
    void SetCategory(uint16_t key) { categoryKey_ = key; }
    const std::vector<int32_t>& NameAreas() const { return nameAreas_; }
};

// Makes *engine an engine of type E (SearchEngine or a test's subclass of
// it) on the store, initialised as the tests run it and given the readers.
template <typename E>
void MakeTestEngine(std::unique_ptr<E>* engine, RecentSearches* store, const AddressReaders& readers,
                    const char* regionCode = "eu", const std::array<uint32_t, 5>& colours = kColours) {
    *engine = std::make_unique<E>(store);
    ASSERT_EQ((*engine)->Init(0, 1, regionCode, colours, {1001, 10001, 0, 201}), 0);
    (*engine)->AttachAddressData(readers);
}

// Attaches to the engine a result view of plain controls, one per kind in
// order (kResultList a list, kResultLabel a label): the view, which the
// engine owns with its controls.
inline ResultView* AttachPlainView(SearchEngine& engine, std::initializer_list<int32_t> kinds) {
    auto* view = new ResultView();
    for (int32_t kind : kinds) {
        if (kind == kResultLabel) {
            view->AddChild(kind, new PlainLabel());
        } else {
            view->AddChild(kind, new PlainList());
        }
    }
    engine.AttachView(view);
    return view;
}

// An engine of type E on the address card (nav/test/address_card.h) with
// an in-memory recent-search store; the test attaches the view it needs
// (AttachPlainView) to view_.
template <typename E = SearchEngine>
class AddressEngineTest : public test::ToolkitFixture {
protected:
    // Opens the card with a fresh store and makes an initialised engine on
    // its readers.
    void MakeOnAddressCard(const test::AddressCardOptions& options = {}, const char* regionCode = "eu",
                           const std::array<uint32_t, 5>& colours = kColours) {
        engine_.reset();  // before the readers it borrows
        card_ = std::make_unique<test::AddressCard>(options);
        ASSERT_EQ(card_->Open(), 0);
        store_ = std::make_unique<RecentSearches>(nullptr);
        MakeTestEngine(&engine_, store_.get(), card_->Readers(), regionCode, colours);
    }
    void TearDown() override {
        // The engine may post into the window manager: it goes first.
        engine_.reset();
        card_.reset();
        test::ToolkitFixture::TearDown();
    }

    std::unique_ptr<test::AddressCard> card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<E> engine_;
    ResultView* view_ = nullptr;
};

// The rows of a list child as UTF-8 "text|highlighted letters".
inline std::vector<std::string> LitRows(ResultView& view, int child) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < view.GetRowCount(child); ++r) {
        const ListItem* item = view.Row(child, r);
        std::u16string lit;
        for (int32_t i = 0; i < item->length(); ++i) {
            if (item->highlight.HasRange() && item->highlight.Test(static_cast<uint32_t>(i))) lit += item->text()[i];
        }
        out.push_back(Utf16ToUtf8String(item->textString()) + "|" + Utf16ToUtf8String(lit));
    }
    return out;
}

class EngineTest : public test::ToolkitFixture {
protected:
    // Opens the card (area mode, or the whole options) with a fresh store
    // and makes an initialised engine with a view attached.
    void Make(uint8_t mode = 0, const char* regionCode = "eu") {
        test::RegionCardOptions options;
        options.areaMode = mode;
        Make(options, regionCode);
    }
    void Make(const test::RegionCardOptions& options, const char* regionCode = "eu") {
        engine_.reset();  // before the readers it borrows
        card_ = std::make_unique<test::RegionCard>(options);
        store_ = std::make_unique<RecentSearches>(nullptr);
        ASSERT_EQ(card_->Open(), 0);
        MakeEngine(regionCode);
    }
    void MakeEngine(const char* regionCode = "eu") { MakeEngine(Readers(), regionCode); }
    void MakeEngine(const AddressReaders& readers, const char* regionCode = "eu") {
        MakeTestEngine(&engine_, store_.get(), readers, regionCode);
        view_ = new ResultView();
        short_ = new PlainList();
        full_ = new PlainList();
        field_ = new PlainLabel();
        view_->AddChild(kResultList, short_);
        view_->AddChild(kResultList, full_);
        view_->AddChild(kResultLabel, field_);
        engine_->AttachView(view_);
    }
    AddressReaders Readers() {
        AddressReaders r;
        r.db = &card_->db();
        r.places = &card_->places;
        r.names = &card_->names;
        r.areas = &card_->areas;
        r.postcodes = &card_->postcodes;
        return r;
    }
    void TearDown() override {
        engine_.reset();
        test::ToolkitFixture::TearDown();
    }

    // The city (area entry) of a name under a parent ("" the first).
    int32_t City(std::u16string_view name, std::u16string_view parent = u"") {
        const int64_t e = card_->Entry(name, parent);
        EXPECT_GE(e, 0) << Utf16ToUtf8String(std::u16string(name));
        return static_cast<int32_t>(e);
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

    std::unique_ptr<test::RegionCard> card_;
    std::unique_ptr<RecentSearches> store_;
    std::unique_ptr<SearchEngine> engine_;
    ResultView* view_ = nullptr;
    PlainList* short_ = nullptr;
    PlainList* full_ = nullptr;
    Label* field_ = nullptr;
};

}  // namespace nav::search::engine_test
